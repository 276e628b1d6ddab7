// The changes of a TextRows and their undo: where the bytes of each change go, and how rows are made of them.
#include "text_rows.h"

#include "core/line_cutter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

namespace vessa::ui {

namespace {

// Returns text with CR LF and CR as LF.
std::string withLfBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    LineCutter<LineBreaks::All, AfterLastBreak::EmptyLine> cut(text);
    bool first = true;
    for (std::string_view piece; cut.next(piece);) {
        // The LF goes before each piece but the first, so "a\r\nb\r", cut into "a", "b" and an
        // empty piece, becomes "a\nb\n" and keeps its last break.
        if (!std::exchange(first, false)) {
            out += '\n';
        }
        out += piece;
    }
    return out;
}

} // namespace

// Without a break the column moves on: "ab" put in at row 2, column 3 ends at column 5. With one,
// the column counts from the last break: "x\nyz" put in there ends at row 3, column 2.
RowPos endOf(RowPos from, std::string_view text) {
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) {
        return {from.row, from.column + text.size()};
    }
    return {from.row + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
            text.size() - lastBreak - 1};
}

std::size_t TextRows::keptBytes() const {
    return appended_.bytes() + edited_.bytes() + running_.capacity() + history_.capacity() * sizeof(Change);
}

bool TextRows::inOneBlock(std::string_view bytes) const {
    // std::less orders pointers into unrelated blocks too, which the built-in < does not promise;
    // the bytes may lie in the file or anywhere else.
    const std::less<const char*> before;
    const bool inFile =
        !before(bytes.data(), loaded_.data()) && !before(loaded_.data() + loaded_.size(), bytes.data() + bytes.size());
    return inFile || appended_.holds(bytes);
}

// Takes at most three parts, the size of the pieces array below. Empty parts decide nothing about
// whether a view will do.
std::string_view TextRows::joined(std::initializer_list<Part> parts) {
    std::string_view whole;
    std::size_t count = 0;
    bool lasting = true;
    bool contiguous = true;
    for (const Part& part : parts) {
        if (part.bytes.empty()) {
            continue;
        }
        contiguous = contiguous && (count == 0 || whole.data() + whole.size() == part.bytes.data());
        // The view grows by each part's length even over a gap, so whole means the joined text
        // only while contiguous holds.
        whole = count == 0 ? part.bytes : std::string_view(whole.data(), whole.size() + part.bytes.size());
        lasting = lasting && part.lasting;
        ++count;
    }
    // A single lasting part is returned as it is, without asking which block it lies in; a part
    // that does not last always goes to a buffer.
    if (count <= 1 && lasting) {
        return count == 0 ? std::string_view() : whole;
    }
    // A row split and joined again, by an undone Enter say, is the view it was.
    if (lasting && contiguous && inOneBlock(whole)) {
        return whole;
    }
    std::string_view pieces[3];
    std::size_t n = 0;
    for (const Part& part : parts) {
        pieces[n++] = part.bytes;
    }
    return edited_.make(std::span(pieces, n));
}

// Expects from not to be after to, and has to run before apply(), which changes the rows and the
// buffers read here.
std::string_view TextRows::lastingText(RowPos from, RowPos to) {
    if (from == to) {
        return {};
    }
    const std::string_view first = rows_[from.row];
    if (from.row == to.row) {
        const std::string_view taken = first.substr(from.column, to.column - from.column);
        // An edited row's buffer may change in place later, which would alter the history, so its
        // bytes are copied; other rows give a view.
        return edited_.owns(first) ? appended_.keep(taken) : taken;
    }
    // Rows that follow one another with a line break between them, in a block of what lasts, are that text already.
    std::string_view whole = first.substr(from.column);
    bool lies = true;
    for (std::size_t r = from.row + 1; lies && r <= to.row; ++r) {
        const std::string_view row = r == to.row ? rows_[r].substr(0, to.column) : rows_[r];
        // The next row has to start exactly one byte after the text so far. Rows cut at CR LF lie
        // two bytes apart, so they fail this test and are copied. The addresses are compared as
        // integers because the rows may be in different blocks.
        lies = reinterpret_cast<std::uintptr_t>(row.data()) ==
               reinterpret_cast<std::uintptr_t>(whole.data()) + whole.size() + 1;
        whole = std::string_view(whole.data(), whole.size() + 1 + row.size());
    }
    // Being in one block is settled before the bytes between the rows are read, since only then do
    // those bytes belong to the same storage.
    if (lies && !whole.empty() && inOneBlock(whole)) {
        bool breaks = true;
        for (std::size_t r = from.row; breaks && r < to.row; ++r) {
            // A lone CR also leaves a gap of one byte, but the history holds text with LF breaks,
            // so such rows need the copy.
            breaks = rows_[r].data()[rows_[r].size()] == '\n';
        }
        if (breaks) {
            return whole;
        }
    }
    std::size_t size = first.size() - from.column + to.column;
    for (std::size_t r = from.row + 1; r < to.row; ++r) {
        size += rows_[r].size();
    }
    // Adds one byte for each break. Taking "bc", "de" and "fg" out of rows "abc", "de" and "fgh"
    // needs 6 + 2 = 8 bytes, which the loop below fills exactly.
    size += to.row - from.row;
    char* copy = appended_.append(size);
    char* at = std::copy(first.begin() + static_cast<std::ptrdiff_t>(from.column), first.end(), copy);
    for (std::size_t r = from.row + 1; r <= to.row; ++r) {
        *at++ = '\n';
        const std::string_view row = r == to.row ? rows_[r].substr(0, to.column) : rows_[r];
        at = std::copy(row.begin(), row.end(), at);
    }
    return {copy, size};
}

// Puts text in place of the range for typing, erasing, undo and redo alike, without touching the
// history. The places must be in order and the breaks in text must be LF. Text with a break must
// last as long as the history, because rows become views into it whatever lasting says.
RowPos TextRows::apply(RowPos from, RowPos to, std::string_view text, bool lasting) {
    const std::size_t firstBreak = text.find('\n');
    const std::size_t added = firstBreak == std::string_view::npos
                                  ? 1
                                  : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const std::string_view firstPiece = text.substr(0, firstBreak);
    const std::string_view lastPiece = added == 1 ? text : text.substr(text.rfind('\n') + 1);
    const RowPos end = endOf(from, text);

    const std::string_view first = rows_[from.row];
    const std::string_view last = rows_[to.row];
    const std::string_view prefix = first.substr(0, from.column);
    const std::string_view suffix = last.substr(to.column);
    const bool firstOwned = edited_.owns(first);
    // False when both places are in one row, so that a single buffer is not handled twice.
    const bool lastOwned = to.row != from.row && edited_.owns(last);
    bool lastReused = false;
    // An edited row is changed in place; the rest are views where they can be.
    std::string_view head;
    std::string_view tail;
    if (added == 1) {
        if (firstOwned) {
            // With a range over several rows, the first row's buffer also takes in the suffix of
            // the last, whose own buffer is then released further down.
            head = from.row == to.row ? edited_.splice(first, from.column, to.column - from.column, {text})
                                      : edited_.rewrite(first, from.column, {text, suffix});
        } else if (lastOwned) {
            // Here the last row's buffer becomes the joined row: its start up to the column gives
            // way to the prefix and the text. Marking it reused keeps it from being released.
            head = edited_.splice(last, 0, to.column, {prefix, text});
            lastReused = true;
        } else {
            head = joined({{prefix}, {text, lasting}, {suffix}});
        }
    } else if (firstOwned && from.row == to.row) {
        // A row split in two: the longer part keeps the buffer, the shorter is copied, before the buffer changes.
        if (prefix.size() >= suffix.size()) {
            // The suffix lies in the buffer that the next line overwrites. Marking it as not
            // lasting forces the copy, and swapping the two lines would copy changed bytes.
            tail = joined({{lastPiece}, {suffix, false}});
            head = edited_.rewrite(first, from.column, {firstPiece});
        } else {
            // The same the other way round: the prefix is copied out before the splice removes it
            // from the front of the buffer.
            head = joined({{prefix, false}, {firstPiece}});
            tail = edited_.splice(first, 0, to.column, {lastPiece});
        }
    } else {
        // Either the range spans rows or its one row is not edited. Splitting a row of the file
        // with Enter comes here and makes two views, with no bytes copied.
        head = firstOwned ? edited_.rewrite(first, from.column, {firstPiece}) : joined({{prefix}, {firstPiece}});
        tail = lastOwned ? edited_.splice(last, 0, to.column, {lastPiece}) : joined({{lastPiece}, {suffix}});
        lastReused = lastOwned;
    }
    // The buffers of the rows taken out go; most rows point into the file, which has none.
    if (!edited_.empty()) {
        const std::less<const char*> before;
        for (std::size_t r = from.row + 1; r < to.row; ++r) {
            const std::string_view row = rows_[r];
            if (before(row.data(), loaded_.data()) || before(loaded_.data() + loaded_.size(), row.data())) {
                edited_.release(row);
            }
        }
        // Happens when the text has no break and both end rows were edited: the suffix has been
        // copied into the first row's buffer by now, so the last row's can go.
        if (lastOwned && !lastReused) {
            edited_.release(last);
        }
    }

    const auto firstRow = rows_.begin() + static_cast<std::ptrdiff_t>(from.row);
    const std::size_t replaced = to.row - from.row + 1;
    if (added > replaced) {
        // Only the difference is inserted or erased. Splitting one row in two inserts one row;
        // joining three into one erases two. The rows in the range are then overwritten below.
        rows_.insert(firstRow + static_cast<std::ptrdiff_t>(replaced), added - replaced, std::string_view());
    } else if (added < replaced) {
        rows_.erase(firstRow + static_cast<std::ptrdiff_t>(added), firstRow + static_cast<std::ptrdiff_t>(replaced));
    }
    rows_[from.row] = head;
    if (added > 1) {
        // The rows between the first and the last are views into the text, which lasts.
        LineCutter<LineBreaks::LfOnly, AfterLastBreak::EmptyLine> cut(text.substr(firstBreak + 1));
        std::string_view piece;
        // Stops short of the last row, which takes tail instead: for "a\nb\nc" the loop sets one
        // row, "b".
        for (std::size_t r = from.row + 1; r + 1 < from.row + added && cut.next(piece); ++r) {
            rows_[r] = piece;
        }
        rows_[from.row + added - 1] = tail;
    }
    if (utf16_) {
        // Comes after the rows are in place, because the span passed reads the new ones.
        utf16_->replace(from.row, replaced, std::span(rows_).subspan(from.row, added));
    }
    forgetFile();
    return end;
}

// While a run is open, its entry in the history lacks the text gathered so far. Whatever reads
// that entry's text or adds another entry has to call this first.
void TextRows::settle() {
    if (run_ == Run::None) {
        return;
    }
    Change& last = history_.back();
    (run_ == Run::Typing ? last.inserted : last.removed) = appended_.keep(running_);
    run_ = Run::None;
    // A long run, a large text pasted on one row say, leaves no room behind it.
    if (running_.capacity() > 4096) {
        running_ = std::string();
    } else {
        running_.clear();
    }
}

void TextRows::startChange() {
    settle();
    // The undone changes are at the end of the history, so cutting it shorter removes exactly
    // those, and nothing is left to redo.
    history_.resize(history_.size() - undone_);
    undone_ = 0;
}

RowPos TextRows::replace(RowPos from, RowPos to, std::string_view with) {
    if (to < from) {
        std::swap(from, to);
    }
    std::string converted;
    const std::string_view put = with.find('\r') == std::string_view::npos ? with : (converted = withLfBreaks(with));
    // A call that changes nothing leaves the history, the changes that can be redone and an open
    // run as they were.
    if (from == to && put.empty()) {
        return from;
    }
    // Characters typed one after another come back out together.
    const bool typing = from == to && put.find('\n') == std::string_view::npos;
    // Both flags are needed: closeChange() clears merging_ but leaves the run open until the next
    // settle(). The place must also be where the run ends: a run begun at column 2 that holds
    // "abc" goes on only at column 5.
    if (typing && merging_ && run_ == Run::Typing && endOf(history_.back().from, running_) == from) {
        running_ += put;
        // The typed bytes belong to the caller, so the row must copy them. The history entry is
        // not touched here; settle() fills it in later.
        const RowPos end = apply(from, to, put, false);
        if (changed_) {
            changed_(from, {}, put);
        }
        return end;
    }
    startChange();
    // The text taken out is secured before apply() runs, while the rows still hold it.
    Change change{from, lastingText(from, to), {}};
    if (typing) {
        running_.assign(put);
        run_ = Run::Typing;
    } else {
        change.inserted = appended_.keep(put);
    }
    history_.push_back(change);
    merging_ = typing;
    // Text that is not typing is already kept in appended_, so rows may view it there.
    const RowPos end = typing ? apply(from, to, put, false) : apply(from, to, change.inserted, true);
    if (changed_) {
        changed_(from, change.removed, put);
    }
    return end;
}

RowPos TextRows::erase(RowPos from, RowPos to) {
    if (to < from) {
        std::swap(from, to);
    }
    if (from == to) {
        return from;
    }
    const bool lineBreak = from.row != to.row;
    // Left empty when the range crosses a break, as that case takes its text from lastingText()
    // instead.
    const std::string_view taken = rows_[from.row].substr(from.column, lineBreak ? 0 : to.column - from.column);
    if (!lineBreak && merging_ && run_ == Run::Erasing &&
        (to == history_.back().from || from == history_.back().from)) {
        // A Backspace puts what it takes out before the run's text, a Delete after it.
        Change& last = history_.back();
        // With a run at column 5, Backspace takes out 4 to 5 and its byte goes to the front, while
        // Delete takes out 5 to 6 and its byte goes to the back. Both tests cannot hold at once,
        // since from is before to.
        const std::size_t at = to == last.from ? 0 : running_.size();
        // Copied before apply(), which may change the row's buffer in place; for the same reason
        // the listener is given the copy in running_.
        running_.insert(at, taken);
        // Moves the run's start back after a Backspace, so that undo puts the text in at the right
        // place; after a Delete it is the same place.
        last.from = from;
        apply(from, to, {}, true);
        if (changed_) {
            changed_(from, std::string_view(running_).substr(at, taken.size()), {});
        }
        return from;
    }
    startChange();
    Change change{from, {}, {}};
    if (lineBreak) {
        // A range with a break opens no run: its text goes straight into the history, and the next
        // key starts a change of its own.
        change.removed = lastingText(from, to);
    } else {
        running_.assign(taken);
        run_ = Run::Erasing;
    }
    history_.push_back(change);
    merging_ = !lineBreak;
    apply(from, to, {}, true);
    if (changed_) {
        changed_(from, lineBreak ? change.removed : std::string_view(running_), {});
    }
    return from;
}

std::optional<RowPos> TextRows::undo() {
    // An open run has to be written into its entry first, or undo would work with an empty text.
    settle();
    if (!canUndo()) {
        return std::nullopt;
    }
    // Counts back over the changes already undone: with 5 in the history and 1 undone, this is
    // index 3.
    const Change& change = history_[history_.size() - 1 - undone_];
    // The text put in now occupies the range from the start to endOf() of it; replacing that range
    // by the removed text restores the rows.
    apply(change.from, endOf(change.from, change.inserted), change.removed, true);
    ++undone_;
    merging_ = false;
    if (changed_) {
        changed_(change.from, change.inserted, change.removed);
    }
    return endOf(change.from, change.removed);
}

std::optional<RowPos> TextRows::redo() {
    settle();
    if (!canRedo()) {
        return std::nullopt;
    }
    // The change undone last is the first of those at the end: with 5 in the history and 2 undone,
    // index 3. An open run means nothing is undone, so redo has returned before this point.
    const Change& change = history_[history_.size() - undone_];
    apply(change.from, endOf(change.from, change.removed), change.inserted, true);
    --undone_;
    merging_ = false;
    if (changed_) {
        changed_(change.from, change.removed, change.inserted);
    }
    return endOf(change.from, change.inserted);
}

} // namespace vessa::ui
