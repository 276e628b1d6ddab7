/*
 * Fills the rows of a text from a file or from given lines, and answers questions about places,
 * offsets and searches in it. Both ways of loading set the rows first, then drop undo history and
 * cached offsets through startAfresh(), then rebuild the UTF-16 offsets if they are tracked. Byte
 * offsets come from a table of row starts built on first use, which place(), offset() and find()
 * share. Code that changes the rows has to call forgetFile(), or that table and the file text
 * would go stale.
 */
#include "text_rows.h"

#include "core/text_file.h"

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vessa::ui {

namespace {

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
        // The rows must point into the converted copy, so file and text both move on to it; the
        // bytes read are released, since no row views them yet.
        file = std::make_shared<LargeString>(shown.constData(), static_cast<std::size_t>(shown.size()));
        text = *file;
    }
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    rows_.clear();
    // One row for each LF, one for a last line without a break, and the empty row at the end.
    // Breaks that are a lone CR are not counted, so such a file makes the vector grow.
    rows_.reserve(breaks + 2);
    // Every line of a file in CR LF is followed by CR LF, the last one included.
    bool crlfAfterEachLine = true;
    scan_lines(text, [&](const char* begin, const char* end) {
        rows_.emplace_back(begin, static_cast<std::size_t>(end - begin));
        const char* const after = text.data() + text.size();
        // Bounds are tested before the bytes are read: a last line without a break ends at after,
        // where there is nothing to look at.
        crlfAfterEachLine = crlfAfterEachLine && end + 1 < after && end[0] == '\r' && end[1] == '\n';
    });
    rows_.emplace_back();
    // Drops what earlier texts kept alive; this is possible because the rows were already replaced
    // and the history, the other user of those bytes, is cleared just below.
    kept_.assign(1, file);
    loaded_ = text;
    startAfresh();
    appended_.clear();
    edited_.clear();
    // The exchange uses up the deferral, so it spares one load only; the next one assigns the
    // offsets here again.
    if (utf16_ && !std::exchange(utf16Deferred_, false)) {
        utf16_->assign(rows_);
    }
    // Set after startAfresh(), which resets file_. Converted text is ruled out because it differs
    // from the bytes of the file.
    if (valid && crlfAfterEachLine) {
        file_ = text;
    }
}

void TextRows::loadLines(LargeVector<std::string_view> lines, std::shared_ptr<const void> keep) {
    rows_ = std::move(lines);
    rows_.emplace_back();
    if (keep) {
        // Added to what is kept rather than replacing it, since the new lines may still view the
        // file loaded before or an earlier keep.
        kept_.push_back(std::move(keep));
    }
    // The lines may point into the rows edited, more than one into the same: those stay as they are from now on.
    edited_.freeze();
    startAfresh();
    if (utf16_ && !std::exchange(utf16Deferred_, false)) {
        utf16_->assign(rows_);
    }
}

void TextRows::startAfresh() {
    history_.clear();
    undone_ = 0;
    merging_ = false;
    run_ = Run::None;
    running_ = std::string();
    forgetFile();
}

void TextRows::forgetFile() {
    starts_.clear();
    file_.reset();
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
    // The size alone tells whether the table is current: there is at least one row, and
    // forgetFile() empties the table on a change, even one that leaves the number of rows the
    // same.
    if (starts_.size() != rows_.size()) {
        starts_.resize(rows_.size());
        std::uint64_t next = 0;
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            starts_[r] = next;
            // The one added is the LF that joins a row to the next: rows "ab" and "cde" start at 0
            // and 3.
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
    // The last row that starts at or before the offset. The first start is 0, so the subtraction
    // cannot go below row 0. With starts 0 and 3, offset 2 gives row 0, column 2, just before its
    // break; offset 9 gives row 1, cut to its length.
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
    // Assigns even when offsets already exist, because a load after deferUtf16() has left them
    // describing the previous text.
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
    // Needs utf16_ to exist: it is used here without a test. Only the part of the row before the
    // place is measured.
    return utf16_->rowStart(at.row) + utf16Length(rows_[at.row].substr(0, at.column));
}

RowPos TextRows::utf16Place(std::uint64_t offset) const {
    const std::size_t row = utf16_->rowAt(offset);
    const std::uint64_t within = offset - std::min(offset, utf16_->rowStart(row));
    return {row, utf8Column(rows_[row], static_cast<std::size_t>(within))};
}

std::optional<std::uint64_t> TextRows::find(std::string_view needle, std::uint64_t from) const {
    // An offset equal to the end passes this test and finds nothing; one beyond it must stop here,
    // as place() would move it back to the end.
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
    // A needle with n breaks spans n + 1 rows, so "a\nb" gives two pieces and a span of 1, and the
    // loop stops while row r + 1 still exists.
    const std::size_t spanned = pieces.size() - 1;
    for (std::size_t r = start.row; r + spanned < rows_.size(); ++r) {
        const std::string_view row = rows_[r];
        // The ends_with test comes first so that the subtraction cannot wrap. In the starting row,
        // a match that begins before the starting column is passed over.
        if (!row.ends_with(pieces.front()) || (r == start.row && row.size() - pieces.front().size() < start.column)) {
            continue;
        }
        // The first piece must end its row and the last begin its row; the pieces between must
        // equal whole rows.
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
    // Taken once, when the function is made. A text of one empty row gives 0 lines.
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
