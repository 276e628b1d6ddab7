#pragma once

#include "core/page_allocator.h"
#include "ui/text_storage.h"
#include "ui/utf16_offsets.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::ui {

/// A place in the text: a row and a byte of it, between two characters.
struct RowPos {
    std::size_t row = 0;
    std::size_t column = 0;
    friend auto operator<=>(const RowPos&, const RowPos&) = default;
};

/// Returns the place where text (rows broken by LF) ends when put in at from.
RowPos endOf(RowPos from, std::string_view text);

/// The memory editor's text as rows of UTF-8, each a view into the file read, into the text of the changes since or
/// into a buffer of its own once edited, so that a memory of a million lines is shown without a copy of it and a change
/// keeps memory for what it changed, not for its rows. A row has no line break; the text is the rows joined by LF.
/// Every change can be undone.
class TextRows {
public:
    /// Makes a text of one empty row.
    TextRows();

    /// Replaces everything, undo history included, by the lines of bytes from byte start on (cut at CR LF, LF and
    /// CR), each followed by a line break, so that the last row is empty. Bytes that are not UTF-8 become U+FFFD.
    void load(LargeString bytes, std::size_t start);
    /// The same for lines that are views into this text's own storage or into keep, which is kept as long as they
    /// are shown: a sorted memory needs no copy of its lines.
    void loadLines(LargeVector<std::string_view> lines, std::shared_ptr<const void> keep = {});

    /// Returns the number of rows (at least one).
    std::size_t rows() const { return rows_.size(); }
    /// Returns row i without its line break.
    std::string_view row(std::size_t i) const { return rows_[i]; }
    /// Returns the place after the last character.
    RowPos end() const { return {rows_.size() - 1, rows_.back().size()}; }

    /// Replaces the text between two places (in either order) by text, in which LF breaks rows (CR LF and CR are
    /// taken as LF); returns the place after the text put in. Typing that goes on where the last change ended is
    /// undone with it.
    RowPos replace(RowPos from, RowPos to, std::string_view text);
    /// Takes out the text between two places (in either order) as Backspace and Delete do; returns where it was. Such
    /// keys one after another are undone together, each taking out what is just before or just after what the last
    /// took out, until one takes out a line break, which is undone on its own.
    RowPos erase(RowPos from, RowPos to);
    /// Reports whether a change can be undone or redone.
    bool canUndo() const { return undone_ < history_.size(); }
    bool canRedo() const { return undone_ > 0; }
    /// Undoes the last change not undone, or redoes the last undone; returns the place after the text it puts back,
    /// or nothing when there was none.
    std::optional<RowPos> undo();
    std::optional<RowPos> redo();
    /// Ends the change that typing or erasing extends, so that the next is undone on its own.
    void closeChange() { merging_ = false; }
    /// Returns the bytes this text keeps beside the files and lines it was given: the rows edited, the text of its
    /// changes and its undo history.
    std::size_t keptBytes() const;

    /// Returns the text between two places (in either order), rows joined by LF.
    std::string text(RowPos from, RowPos to) const;
    /// Returns the byte of the whole text (rows joined by LF) at which a place lies, and the reverse; an offset past
    /// the end gives the end.
    std::uint64_t offset(RowPos at) const;
    RowPos place(std::uint64_t offset) const;
    /// Starts or stops keeping where each row starts in UTF-16 units, through every change from then on; a text no
    /// screen reader reads has no need of it.
    void trackUtf16(bool on);
    /// Starts keeping them anew, each row's units given by unitsOf, called for each row in turn: one pass that also
    /// decodes the text.
    void trackUtf16(const std::function<std::size_t(std::string_view)>& unitsOf);
    /// Leaves the offsets of the next text loaded to a trackUtf16(unitsOf) right after it, which keeps their memory.
    void deferUtf16() { utf16Deferred_ = utf16_ != nullptr; }
    bool tracksUtf16() const { return utf16_ != nullptr; }
    /// Returns the UTF-16 unit of the whole text at which a place lies, and the reverse (a place inside a character
    /// past U+FFFF gives its start, past the end the end). Only while tracked.
    std::uint64_t utf16Offset(RowPos at) const;
    RowPos utf16Place(std::uint64_t offset) const;
    /// Returns the UTF-16 units of the whole text, counted anew when not tracked.
    std::uint64_t utf16Size() const;
    /// Calls listener after each change from replace(), undo() and redo() with where it starts, the text it took out
    /// and the text it put in.
    void onChange(std::function<void(RowPos, std::string_view, std::string_view)> listener) {
        changed_ = std::move(listener);
    }

    /// Returns the offset of the first occurrence of needle in the whole text at or after offset from, or nothing.
    std::optional<std::uint64_t> find(std::string_view needle, std::uint64_t from) const;

    /// Returns a function that sets its argument to each line of the text in turn and returns true, then returns
    /// false: the rows, less the last when it is empty (a break at the very end adds no line). The views stay valid
    /// while this text lasts unchanged.
    std::function<bool(std::string_view&)> lines() const;
    /// Returns the file this text was loaded from, from its first line on, when nothing has changed since and the
    /// file is exactly what lines() written in UTF-8 with CR LF after each would give; otherwise returns nothing.
    std::optional<std::string_view> fileText() const;

private:
    struct Change {
        RowPos from;               // where the change starts
        std::string_view removed;  // the text it took out and the text it put in, in what lasts as long as the
        std::string_view inserted; // history: the files, the lines given, appended_
    };
    // What the last change gathers, in running_, while keys go on with it.
    enum class Run { None, Typing, Erasing };
    // A part of a row being made, and whether it stays as it is as long as the text does: only a row's own buffer
    // changes in place, and text being typed is the caller's.
    struct Part {
        std::string_view bytes;
        bool lasting = true;
    };
    RowPos apply(RowPos from, RowPos to, std::string_view text, bool lasting);
    // Returns a row of the parts joined: a view when they lie one after the other in what lasts, else a new buffer.
    std::string_view joined(std::initializer_list<Part> parts);
    // Returns the text between two places in what lasts as long as the history: where it lies, or a copy.
    std::string_view lastingText(RowPos from, RowPos to);
    // Whether the bytes lie in one block of what lasts: the file loaded or appended_.
    bool inOneBlock(std::string_view bytes) const;
    // Ends the run of the last change, and drops the changes undone: a new change follows.
    void startChange();
    // Puts what the last change has gathered in appended_, where the history keeps it.
    void settle();
    void forgetFile();
    // Drops the undo history, as a new text does.
    void startAfresh();
    // The offsets of the rows' starts, made again after a change.
    const std::vector<std::uint64_t>& rowStarts() const;

    LargeVector<std::string_view> rows_;
    // What the rows and the history point into: the files loaded and what was given with lines, kept while any row
    // may point there; the text of every change; and the rows edited.
    std::vector<std::shared_ptr<const void>> kept_;
    std::string_view loaded_; // the text of the last file loaded
    AppendBuffer appended_;
    RowBuffers edited_;
    std::vector<Change> history_;
    std::size_t undone_ = 0; // changes at the end of history_ that are undone
    bool merging_ = false;
    Run run_ = Run::None;
    std::string running_; // the text the last change has gathered so far, while run_ says it gathers
    // The file loaded, while the rows are exactly its lines in CR LF.
    std::optional<std::string_view> file_;
    // What rowStarts() gives, made when asked for and dropped at every change.
    mutable std::vector<std::uint64_t> starts_;
    std::unique_ptr<Utf16Offsets> utf16_;
    bool utf16Deferred_ = false;
    std::function<void(RowPos, std::string_view, std::string_view)> changed_;
};

} // namespace vessa::ui
