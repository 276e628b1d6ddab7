#pragma once

#include "core/page_allocator.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::ui {

/// The memory editor's text area: a plain text box that takes a whole memory file at once. A large memory is held
/// in a few thousand text blocks of many rows each, joined inside a block by line separators, so that filling it
/// costs little more than reading the file; the user sees, scrolls and edits one row per line as in any text box.
class MemoryTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoryTextEdit(QWidget* parent = nullptr);

    /// Calls its argument with each line in turn.
    using ForEachLine = std::function<void(const std::function<void(std::string_view)>&)>;

    /// A text made ready for the text area and not shown yet.
    struct Prepared {
        std::unique_ptr<QTextDocument> document;
        std::vector<int> rowsPerBlock;
        bool packed = false;
        // What utf8Text() returns for the document as filled, when that could be told from the rows.
        LargeString text;
        bool textKnown = false;
    };

    /// Replaces the whole text, undo history included, by the lines of text (UTF-8, cut at CR LF, LF and CR), each
    /// followed by a line break, so that the caret can stand on an empty row after the last line.
    void setLines(std::string_view text);
    /// The same for the lines of text from byte start on, keeping text until the user changes the text area: the
    /// lines() and utf8Text() made from it cost a fraction of those made from the document.
    void setLines(LargeString text, std::size_t start);
    /// Makes lines ready to be shown as setLines would show them, leaving the text area as it is.
    Prepared prepareRows(const std::vector<std::string_view>& lines) const;
    /// Replaces the whole text, undo history included, by a prepared one.
    void showPrepared(Prepared text);
    /// Returns the text in UTF-8 with every line break as LF; valid until the text changes or another is shown.
    std::string_view utf8Text() const;
    /// Returns a function that sets its argument to each line of utf8Text() in turn, without its LF, and returns true,
    /// then returns false (a break at the very end adds no line). While the text area holds just the file it was
    /// filled from, the lines are read from that file, which spares making the text. Valid as utf8Text() is; the
    /// function may be called on another thread.
    std::function<bool(std::string_view&)> lines() const;
    /// Returns the text as a memory file holds it in UTF-8, CR LF after each line, when the text area holds just the
    /// file it was filled from and that file already is exactly that; otherwise returns nothing. Valid as lines() is.
    std::optional<std::string_view> fileText() const;
    /// Returns the text with every line break as LF and one character for each position of the text cursor.
    QString searchText() const;
    /// Returns where needle first occurs in searchText() at or after position from, or -1, reading the document a
    /// block at a time from the block that holds from rather than making the whole text.
    qsizetype find(const QString& needle, qsizetype from) const;
    /// Reports whether the rows are packed into shared blocks (then every line separator is a line break).
    bool packed() const { return packed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // size: about as many bytes as the lines and their line breaks take. With withText, forEachLine is also called
    // from another thread, to make the text that utf8Text() will give.
    Prepared prepare(std::size_t size, const ForEachLine& forEachLine, bool withText) const;
    // Shows a prepared text in place of the document; a kept file stays kept.
    void showDocument(Prepared text);
    void unpack();
    void forgetText();
    // The kept file from its first line on, while sourceKnown_.
    std::string_view source() const;
    // What a look through the kept file found out, waiting for it if it has not finished.
    struct SourceShape {
        // The file's lines are the document's rows character for character.
        bool shownAsIs = false;
        // Every line of the file, the last included, ends in CR LF, and no CR or LF stands alone.
        bool crlfAfterEachLine = false;
    };
    const SourceShape& sourceShape() const;
    // Lets go of the kept file, once the look through it is over.
    void dropSource() const;

    // While set, no character typed or pasted by the user has been a line separator, so all of them are ours.
    bool packed_ = false;
    // The text in UTF-8 as utf8Text() returns it, while textKnown_: kept from the filling of the document, or from
    // the last call, until the user changes the text. Saving a memory that was only looked at then costs no
    // conversion of the whole document.
    mutable LargeString text_;
    mutable bool textKnown_ = false;
    // What setLines filled the document from, while it is all that the document holds, from byte sourceStart_ on.
    mutable LargeString source_;
    std::size_t sourceStart_ = 0;
    mutable bool sourceKnown_ = false;
    // The look through the kept file, which runs while the document is filled. Declared after the file, so that it
    // ends before the file goes.
    mutable std::shared_future<SourceShape> sourceLook_;
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickAt_;
};

} // namespace vessa::ui
