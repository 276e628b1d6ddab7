#pragma once

#include "core/page_allocator.h"
#include "ui/row_widths.h"
#include "ui/text_rows.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QDrag;
class QTextLayout;

namespace vessa::ui {

/// The memory editor's text area: a plain text box without line wrapping that shows a whole memory file at once. It
/// lays out only the rows in view and keeps the text as rows that point into the file read, so that a memory of a
/// million lines opens and saves in about the time it takes to read it. Positions in its text count bytes of UTF-8,
/// with LF between rows.
class MemoryTextEdit : public QAbstractScrollArea {
    Q_OBJECT
    friend class MemoryTextAccessible;

    Q_PROPERTY(bool tabChangesFocus READ tabChangesFocus WRITE setTabChangesFocus)
public:
    explicit MemoryTextEdit(QWidget* parent = nullptr);
    ~MemoryTextEdit() override;

    /// Replaces the whole text, undo history included, by the lines of text from byte start on (UTF-8, cut at CR LF,
    /// LF and CR), each followed by a line break, so that the caret can stand on an empty row after the last line.
    void setLines(LargeString text, std::size_t start = 0);
    /// The same for lines that point into this text area's own text or into keep, which is kept while they are shown.
    void showLines(LargeVector<std::string_view> lines, std::shared_ptr<const void> keep = {});
    /// Returns a function that sets its argument to each line of the text in turn, without its line break, and
    /// returns true, then returns false (a break at the very end adds no line). Valid until the text changes; it may
    /// be called on another thread.
    std::function<bool(std::string_view&)> lines() const { return text_.lines(); }
    /// Returns the text as a memory file holds it in UTF-8, CR LF after each line, when the text area holds just the
    /// file it was filled from and that file already is exactly that; otherwise returns nothing. Valid as lines() is.
    std::optional<std::string_view> fileText() const { return text_.fileText(); }

    /// Returns the whole text, rows joined by LF.
    QString toPlainText() const;
    /// Replaces the whole text as a user's edit would, one that can be undone.
    void setPlainText(const QString& text);
    /// Returns where needle (in UTF-8) first occurs in the text at or after position from, or -1.
    qsizetype find(const QString& needle, qsizetype from) const;
    /// Selects length positions from position from, the caret at their end.
    void select(qsizetype from, qsizetype length);
    /// Puts the caret at the end of the text, with nothing selected.
    void moveCaretToEnd();
    /// Scrolls the caret into view.
    void ensureCaretVisible();

    /// Returns the selected text with LF between rows.
    QString selectedText() const;
    /// Returns whether anything is selected, the position of its start and the caret's position.
    bool hasSelection() const { return caret_ != anchor_; }
    qsizetype selectionStart() const;
    qsizetype caretPosition() const;
    /// Returns the caret's rectangle in the viewport.
    QRect caretRect() const { return characterRect(caret_, true); }

    bool tabChangesFocus() const { return tabChangesFocus_; }
    void setTabChangesFocus(bool changes) { tabChangesFocus_ = changes; }

    /// The edits of a text box.
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void selectAll();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    // Carries the selection dragged out of this text area until it is dropped, and returns what the drop did. The
    // platform's drag loop blocks until then; a test puts its own drop in its place.
    virtual Qt::DropAction runDrag(QDrag& drag);

private:
    // The space around the text, as Qt's own text boxes have it.
    static constexpr int kMargin = 4;
    enum class Move { Keep, Select };
    // What a drag of the left button selects: characters after a click, words after a double click, rows after a
    // triple click.
    enum class Selecting { None, Characters, Words, Rows };
    // The row as shown: characters that would break it are drawn as a symbol of the same length.
    QString shownRow(std::size_t row) const;
    std::unique_ptr<QTextLayout> layoutRow(std::size_t row) const;
    std::unique_ptr<QTextLayout> layoutText(const QString& text) const;
    // Between a byte of a row and the UTF-16 position of the same place in its shown text.
    int shownColumn(std::size_t row, std::size_t column) const;
    std::size_t byteColumn(std::size_t row, int shown) const;
    int lineHeight() const;
    int visibleRows() const;
    std::size_t firstRow() const;
    RowPos placeAt(QPoint point) const;
    void moveCaret(RowPos to, Move how);
    // Selects from anchor to caret, which ends the change that typing extends.
    void setSelection(RowPos anchor, RowPos caret);
    void replaceSelection(std::string_view text);
    // Puts text typed, pasted or composed in place of the selection.
    void typeText(const QString& text);
    void afterTextChanged(RowPos caret);
    void updateScrollBars();
    // The rectangle in the viewport of the character after a place, or of the caret standing there.
    QRect characterRect(RowPos at, bool caret = false) const;
    void ensureVisible(RowPos at);
    // After a new text: the caret at its start, which is in view; unitsBefore is what unitsShown() gave before it.
    void showFromTheTop(std::optional<std::uint64_t> unitsBefore);
    // What a screen reader is told (each does nothing while none listens). Before a new text: the UTF-16 units of
    // the text it replaces, while a screen reader listens.
    std::optional<std::uint64_t> unitsShown();
    void reportTextChange(RowPos from, std::string_view removed, std::string_view inserted);
    // After the caret or the selection may have moved, or the text changed under them.
    void reportCaret(bool textChanged = false);
    // Where a place lies in UTF-16 units over the whole text, and the reverse, as screen readers count.
    std::uint64_t utf16Offset(RowPos at);
    RowPos utf16Place(qsizetype offset);
    // Replaces the text between two places as a screen reader asks; the caret and anchor keep their places around it.
    void editRange(RowPos from, RowPos to, std::string_view text);
    void restartBlink();
    void selectWordAt(RowPos at);
    void selectRow(std::size_t row);
    // Extends the selection to the place under the mouse at a point, by the unit the button's clicks chose.
    void selectTo(QPoint point);
    // Where the word around a place ends nearest the mouse's x in the viewport: the place itself between two words.
    RowPos nearestWordEnd(RowPos at, int x) const;
    // Whether a point lies on selected text, where a press may start a drag of it.
    bool onSelection(QPoint point) const;
    void startDrag();
    // Puts text dropped at a place; a move of this text area's own selection takes it from where it was. Either is
    // one change to undo.
    void dropText(RowPos at, const QString& text, bool moveSelection);
    // Whether a row runs right to left, as Qt's text boxes decide it: by its first character of a strong direction.
    bool rightToLeft(std::size_t row) const;
    void copyTo(int mode) const;
    // Where a motion of the caret (a Motion of the key tables) takes it.
    RowPos caretMovedBy(int motion) const;
    bool handleStandardKey(QKeyEvent* event);

    TextRows text_;
    RowPos caret_;
    RowPos anchor_;
    // Where the caret and the anchor were when a screen reader was last told.
    RowPos reportedCaret_;
    RowPos reportedAnchor_;
    // What a screen reader is told of a new text: the text, and the one it replaced as spaces; kept from one new text
    // to the next while one listens.
    LargeVector<char16_t> newText_;
    LargeVector<char16_t> oldSpaces_;
    int preferredX_ = -1;    // the caret's x kept through moves up and down
    RowWidths widths_;       // the rows laid out, for the width the horizontal scroll bar spans
    int viewportHeight_ = 0; // at the last resize
    QString preedit_;        // what an input method is composing at the caret
    bool tabChangesFocus_ = false;
    bool caretShown_ = false;
    Selecting selecting_ = Selecting::None; // the left button is down and drags a selection
    // The word or row that the double or triple click chose, which a drag after it keeps selected.
    RowPos unitStart_;
    RowPos unitEnd_;
    bool mightDrag_ = false;       // the left button went down on the selection: a move drags it, a release clicks
    bool dragging_ = false;        // a drag of the selection is under way
    bool droppedHere_ = false;     // and it was dropped in this text area
    std::optional<RowPos> dropAt_; // where text dragged over the text area would go
    QBasicTimer blink_;
    QBasicTimer dragScroll_;
    QPoint dragAt_;
    QPoint pressAt_;
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickAt_;
};

} // namespace vessa::ui
