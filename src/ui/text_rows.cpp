#include "text_rows.h"

#include "core/text_file.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vessa::ui {

namespace {

// Returns where the text would end if put in at `from`.
RowPos endOf(RowPos from, std::string_view text) {
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) {
        return {from.row, from.column + text.size()};
    }
    return {from.row + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
            text.size() - lastBreak - 1};
}

// Returns the pieces of text between its LFs: one more than it has LFs. A CR stays a character, as in a needle,
// where no row holds one.
std::vector<std::string_view> piecesBetweenBreaks(std::string_view text) {
    std::vector<std::string_view> pieces;
    LineCutter<LineBreaks::LfOnly, AfterLastBreak::EmptyLine> cut(text);
    for (std::string_view piece; cut.next(piece);) {
        pieces.push_back(piece);
    }
    return pieces;
}

// Returns text with CR LF and CR as LF.
std::string withLfBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    LineCutter<LineBreaks::All, AfterLastBreak::EmptyLine> cut(text);
    bool first = true;
    for (std::string_view piece; cut.next(piece);) {
        if (!std::exchange(first, false)) {
            out += '\n';
        }
        out += piece;
    }
    return out;
}

} // namespace

TextRows::TextRows() {
    rows_.emplace_back();
}

void TextRows::load(LargeString bytes, std::size_t start) {
    auto file = std::make_shared<LargeString>(std::move(bytes));
    std::string_view text = std::string_view(*file).substr(std::min(start, file->size()));
    const bool valid = QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
    if (!valid) {
        // As a text box shows them: each byte that begins no character becomes U+FFFD.
        const QByteArray shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        file = std::make_shared<LargeString>(shown.constData(), static_cast<std::size_t>(shown.size()));
        text = *file;
    }
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    rows_.clear();
    rows_.reserve(breaks + 2);
    // Every line of a file in CR LF is followed by CR LF, the last one included.
    bool crlfAfterEachLine = true;
    scan_lines(text, [&](const char* begin, const char* end) {
        rows_.emplace_back(begin, static_cast<std::size_t>(end - begin));
        const char* const after = text.data() + text.size();
        crlfAfterEachLine = crlfAfterEachLine && end + 1 < after && end[0] == '\r' && end[1] == '\n';
    });
    rows_.emplace_back();
    kept_.assign(1, file);
    typed_.clear();
    startAfresh();
    if (utf16_ && !std::exchange(utf16Deferred_, false)) {
        utf16_->assign(rows_);
    }
    if (valid && crlfAfterEachLine) {
        file_ = text;
    }
}

void TextRows::loadLines(LargeVector<std::string_view> lines, std::shared_ptr<const void> keep) {
    rows_ = std::move(lines);
    rows_.emplace_back();
    if (keep) {
        kept_.push_back(std::move(keep));
    }
    startAfresh();
    if (utf16_ && !std::exchange(utf16Deferred_, false)) {
        utf16_->assign(rows_);
    }
}

void TextRows::startAfresh() {
    history_.clear();
    undone_ = 0;
    merging_ = false;
    forgetFile();
}

void TextRows::forgetFile() {
    starts_.clear();
    file_.reset();
}

std::string_view TextRows::keepText(std::string text) {
    return typed_.emplace_back(std::move(text));
}

RowPos TextRows::apply(RowPos from, RowPos to, std::string_view text) {
    const std::string_view prefix = rows_[from.row].substr(0, from.column);
    const std::string_view suffix = rows_[to.row].substr(to.column);
    std::vector<std::string_view> pieces = piecesBetweenBreaks(text);
    // The rows between the first and the last piece are views into one kept copy of the text.
    if (pieces.size() > 2) {
        const std::string_view kept = keepText(std::string(text));
        for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
            pieces[i] = kept.substr(static_cast<std::size_t>(pieces[i].data() - text.data()), pieces[i].size());
        }
    }
    const RowPos end = endOf(from, text);
    if (pieces.size() == 1) {
        pieces.front() = keepText(std::string(prefix) + std::string(pieces.front()) + std::string(suffix));
    } else {
        pieces.front() = keepText(std::string(prefix) + std::string(pieces.front()));
        pieces.back() = keepText(std::string(pieces.back()) + std::string(suffix));
    }
    const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(from.row);
    const std::size_t replaced = to.row - from.row + 1;
    const std::size_t common = std::min(replaced, pieces.size());
    std::copy_n(pieces.begin(), common, first);
    if (pieces.size() > replaced) {
        rows_.insert(first + static_cast<std::ptrdiff_t>(common), pieces.begin() + static_cast<std::ptrdiff_t>(common),
                     pieces.end());
    } else {
        rows_.erase(first + static_cast<std::ptrdiff_t>(common), first + static_cast<std::ptrdiff_t>(replaced));
    }
    if (utf16_) {
        utf16_->replace(from.row, replaced, std::span(rows_).subspan(from.row, pieces.size()));
    }
    forgetFile();
    return end;
}

RowPos TextRows::replace(RowPos from, RowPos to, std::string_view with) {
    if (to < from) {
        std::swap(from, to);
    }
    const std::string put = with.find('\r') == std::string_view::npos ? std::string(with) : withLfBreaks(with);
    if (from == to && put.empty()) {
        return from;
    }
    history_.resize(history_.size() - undone_);
    undone_ = 0;
    // Characters typed one after another come back out together.
    const bool typing = from == to && put.find('\n') == std::string::npos;
    if (typing && merging_ && !history_.empty() && history_.back().removed.empty() &&
        endOf(history_.back().from, history_.back().inserted) == from) {
        history_.back().inserted += put;
    } else {
        history_.push_back({from, text(from, to), put});
    }
    merging_ = typing;
    const RowPos end = apply(from, to, put);
    if (changed_) {
        changed_(from, history_.back().removed, put);
    }
    return end;
}

std::optional<RowPos> TextRows::undo() {
    if (!canUndo()) {
        return std::nullopt;
    }
    const Change& change = history_[history_.size() - 1 - undone_];
    apply(change.from, endOf(change.from, change.inserted), change.removed);
    ++undone_;
    merging_ = false;
    if (changed_) {
        changed_(change.from, change.inserted, change.removed);
    }
    return endOf(change.from, change.removed);
}

std::optional<RowPos> TextRows::redo() {
    if (!canRedo()) {
        return std::nullopt;
    }
    const Change& change = history_[history_.size() - undone_];
    apply(change.from, endOf(change.from, change.removed), change.inserted);
    --undone_;
    merging_ = false;
    if (changed_) {
        changed_(change.from, change.removed, change.inserted);
    }
    return endOf(change.from, change.inserted);
}

std::string TextRows::text(RowPos from, RowPos to) const {
    if (to < from) {
        std::swap(from, to);
    }
    if (from.row == to.row) {
        return std::string(rows_[from.row].substr(from.column, to.column - from.column));
    }
    std::string out(rows_[from.row].substr(from.column));
    for (std::size_t r = from.row + 1; r < to.row; ++r) {
        out += '\n';
        out += rows_[r];
    }
    out += '\n';
    out += rows_[to.row].substr(0, to.column);
    return out;
}

const std::vector<std::uint64_t>& TextRows::rowStarts() const {
    if (starts_.size() != rows_.size()) {
        starts_.resize(rows_.size());
        std::uint64_t next = 0;
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            starts_[r] = next;
            next += rows_[r].size() + 1;
        }
    }
    return starts_;
}

std::uint64_t TextRows::offset(RowPos at) const {
    return rowStarts()[at.row] + at.column;
}

RowPos TextRows::place(std::uint64_t at) const {
    const std::vector<std::uint64_t>& starts = rowStarts();
    const auto row = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    return {row, std::min<std::size_t>(static_cast<std::size_t>(at - starts[row]), rows_[row].size())};
}

void TextRows::trackUtf16(bool on) {
    utf16Deferred_ = false;
    if (!on) {
        utf16_.reset();
    } else if (!utf16_) {
        utf16_ = std::make_unique<Utf16Offsets>();
        utf16_->assign(rows_);
    }
}

void TextRows::trackUtf16(const std::function<std::size_t(std::string_view)>& unitsOf) {
    utf16Deferred_ = false;
    if (!utf16_) {
        utf16_ = std::make_unique<Utf16Offsets>();
    }
    utf16_->assign(rows_, unitsOf);
}

std::uint64_t TextRows::utf16Size() const {
    if (utf16_) {
        return utf16_->size();
    }
    std::uint64_t units = rows_.size() - 1; // the line breaks
    for (const std::string_view row : rows_) {
        units += utf16Length(row);
    }
    return units;
}

std::uint64_t TextRows::utf16Offset(RowPos at) const {
    return utf16_->rowStart(at.row) + utf16Length(rows_[at.row].substr(0, at.column));
}

RowPos TextRows::utf16Place(std::uint64_t offset) const {
    const std::size_t row = utf16_->rowAt(offset);
    const std::uint64_t within = offset - std::min(offset, utf16_->rowStart(row));
    return {row, utf8Column(rows_[row], static_cast<std::size_t>(within))};
}

std::optional<std::uint64_t> TextRows::find(std::string_view needle, std::uint64_t from) const {
    if (needle.empty() || from > offset(end())) {
        return std::nullopt;
    }
    const RowPos start = place(from);
    const std::vector<std::uint64_t>& starts = rowStarts();
    const std::size_t lf = needle.find('\n');
    if (lf == std::string_view::npos) {
        for (std::size_t r = start.row; r < rows_.size(); ++r) {
            const std::size_t at = rows_[r].find(needle, r == start.row ? start.column : 0);
            if (at != std::string_view::npos) {
                return starts[r] + at;
            }
        }
        return std::nullopt;
    }
    // A needle with line breaks ends one row and begins the next: each row holds at most one start of it.
    const std::vector<std::string_view> pieces = piecesBetweenBreaks(needle);
    const std::size_t spanned = pieces.size() - 1;
    for (std::size_t r = start.row; r + spanned < rows_.size(); ++r) {
        const std::string_view row = rows_[r];
        if (!row.ends_with(pieces.front()) || (r == start.row && row.size() - pieces.front().size() < start.column)) {
            continue;
        }
        bool whole = rows_[r + spanned].starts_with(pieces.back());
        for (std::size_t k = 1; whole && k < spanned; ++k) {
            whole = rows_[r + k] == pieces[k];
        }
        if (whole) {
            return starts[r] + (row.size() - pieces.front().size());
        }
    }
    return std::nullopt;
}

std::function<bool(std::string_view&)> TextRows::lines() const {
    const std::size_t count = rows_.back().empty() ? rows_.size() - 1 : rows_.size();
    return [this, count, next = std::size_t{0}](std::string_view& line) mutable {
        if (next == count) {
            return false;
        }
        line = rows_[next++];
        return true;
    };
}

std::optional<std::string_view> TextRows::fileText() const {
    return file_;
}

} // namespace vessa::ui
