/*
 * Turns key presses, input-method events, the clipboard, timers and the context menu into caret
 * moves and edits of text_. A key is first claimed in event() as a shortcut override, then arrives
 * in keyPressEvent, which tries the standard keys, then Backspace, then plain text. Moves work out
 * a new place from caret_ and preferredX_ and hand it to moveCaret, while edits act on the range
 * between anchor_ and caret_ or pass the place where the text changed to afterTextChanged. Places
 * in the text are a row and a byte column, but layouts and input methods count UTF-16 units, so
 * columns go through shownColumn and byteColumn on the way out and back.
 */
#include "memory_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace vessa::ui {

namespace {

// The keys that move the caret, and the same with Shift, which select as they move.
enum class Motion {
    // Next and previous mean storage order, not right and left on screen; handleStandardKey swaps
    // them where a row runs right to left.
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    LineStart,
    LineEnd,
    NextRow,
    PreviousRow,
    NextPage,
    PreviousPage,
    Start,
    End
};
struct MotionKey {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    Motion motion;
};
// The table is searched from the top and the first match wins. A row is laid out as one line, so
// the start and end of a line and of a block come to the same motion.
constexpr MotionKey kMotionKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextChar},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousChar},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::NextWord},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::PreviousWord},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::LineStart},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::LineEnd},
    {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Motion::LineStart},
    {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, Motion::LineEnd},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::NextRow},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::PreviousRow},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::NextPage},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PreviousPage},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::Start},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::End},
};

// The keys this text box takes for itself before any shortcut of its window.
constexpr QKeySequence::StandardKey kEditKeys[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Cut,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
};

// Left and Right, with Ctrl or not, in a row that runs right to left: Qt's text boxes move by storage order, not on
// screen through mixed text, and forward in such a row is leftward, so the two keys change places.
Motion mirrored(Motion motion) {
    // Motions without a left or right come back unchanged, and handleStandardKey relies on that to
    // tell the four horizontal ones from the rest.
    switch (motion) {
    case Motion::NextChar:
        return Motion::PreviousChar;
    case Motion::PreviousChar:
        return Motion::NextChar;
    case Motion::NextWord:
        return Motion::PreviousWord;
    case Motion::PreviousWord:
        return Motion::NextWord;
    default:
        return motion;
    }
}

// Tells whether the key puts text in the box. Shift may be held, but Ctrl, Alt or Meta rules the
// key out even if it carries text. One control character other than a tab is enough to refuse it,
// so Escape is not typed, and Enter has to be caught earlier, in handleStandardKey.
bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c == u'\t'; });
}

} // namespace

// Works out where a motion would take the caret without moving it, so the same rules serve both
// moving and deleting. The motion is taken as given, in storage order. At either end of the text
// the place returned is the caret's own, which makes a deletion there an empty range.
RowPos MemoryTextEdit::caretMovedBy(int motion) const {
    const RowPos at = caret_;
    const std::size_t size = text_.row(at.row).size();
    // The layout steps in UTF-16 units, so the byte column is converted before the step and the
    // result converted back. In "aéb", with é stored as two bytes, a step from byte 1 goes from
    // shown column 1 to 2, which is byte 3.
    const auto within = [&](QTextLayout::CursorMode mode, bool forward) {
        const auto layout = layoutRow(at.row);
        const int shown = shownColumn(at.row, at.column);
        return RowPos{at.row, byteColumn(at.row, forward ? layout->nextCursorPosition(shown, mode)
                                                         : layout->previousCursorPosition(shown, mode))};
    };
    // Needs preferredX_ to be set already, which handleStandardKey sees to for the vertical keys.
    // The target is held inside the text: in 10 rows, 5 down from row 7 gives row 9, not 12.
    const auto rowsAway = [&](qsizetype rows) {
        const auto target = static_cast<std::size_t>(
            std::clamp<qsizetype>(static_cast<qsizetype>(at.row) + rows, 0, static_cast<qsizetype>(text_.rows()) - 1));
        // Up in the first row or Down in the last leaves the caret where it is, rather than moving
        // it sideways to preferredX_.
        if (target == at.row) {
            return at;
        }
        const auto layout = layoutRow(target);
        return RowPos{target, byteColumn(target, layout->lineAt(0).xToCursor(preferredX_))};
    };
    // Past a row's end the caret goes on to the next row, and back from its start to the end of the one before.
    const auto forward = [&](QTextLayout::CursorMode mode) {
        return at.column < size ? within(mode, true) : at.row + 1 < text_.rows() ? RowPos{at.row + 1, 0} : at;
    };
    const auto backward = [&](QTextLayout::CursorMode mode) {
        return at.column > 0 ? within(mode, false) : at.row > 0 ? RowPos{at.row - 1, text_.row(at.row - 1).size()} : at;
    };
    switch (static_cast<Motion>(motion)) {
    case Motion::NextChar:
        return forward(QTextLayout::SkipCharacters);
    case Motion::PreviousChar:
        return backward(QTextLayout::SkipCharacters);
    case Motion::NextWord:
        return forward(QTextLayout::SkipWords);
    case Motion::PreviousWord:
        return backward(QTextLayout::SkipWords);
    case Motion::LineStart:
        return {at.row, 0};
    case Motion::LineEnd:
        return {at.row, size};
    case Motion::NextRow:
        return rowsAway(1);
    case Motion::PreviousRow:
        return rowsAway(-1);
    case Motion::NextPage:
        return rowsAway(visibleRows());
    case Motion::PreviousPage:
        return rowsAway(-visibleRows());
    case Motion::Start:
        return {};
    case Motion::End:
        return text_.end();
    }
    return at;
}

// The first character with a strong direction decides for the whole row. Digits, spaces and
// punctuation are passed over, so "12 " followed by a Hebrew word runs right to left. An empty
// row, or one without letters, counts as left to right.
bool MemoryTextEdit::rightToLeft(std::size_t row) const {
    const QString shown = shownRow(row);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        char32_t c = shown[i].unicode();
        // Half of a surrogate pair does not have the direction of its character, so the pair is
        // joined before it is looked up, and the second half is skipped.
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return false;
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Returns true when the key was one of the standard ones, even if it changed nothing, such as Undo
// with nothing to undo. The caller then stops looking at it.
bool MemoryTextEdit::handleStandardKey(QKeyEvent* event) {
    for (const MotionKey& key : kMotionKeys) {
        const bool move = event->matches(key.move);
        if (!move && !event->matches(key.select)) {
            continue;
        }
        const bool vertical = key.motion == Motion::NextRow || key.motion == Motion::PreviousRow ||
                              key.motion == Motion::NextPage || key.motion == Motion::PreviousPage;
        // A negative preferredX_ means that no position is remembered. The first vertical key
        // stores the caret's x and the following ones reuse it, so a caret at x 300 that passes
        // through a row 80 wide returns to 300 in the next long row.
        if (vertical && preferredX_ < 0) {
            const auto layout = layoutRow(caret_.row);
            preferredX_ = static_cast<int>(layout->lineAt(0).cursorToX(shownColumn(caret_.row, caret_.column)));
        }
        const Motion motion =
            mirrored(key.motion) != key.motion && rightToLeft(caret_.row) ? mirrored(key.motion) : key.motion;
        const RowPos to = caretMovedBy(static_cast<int>(motion));
        // The view scrolls by as many rows as the caret moves, so the caret stays at about the
        // same height on screen. The scroll bar itself stops at its ends.
        if (motion == Motion::NextPage || motion == Motion::PreviousPage) {
            const int page = motion == Motion::NextPage ? visibleRows() : -visibleRows();
            verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        }
        // Held over the call to moveCaret, so the remembered x survives a run of vertical keys
        // whatever that call does to it. Any other motion forgets it.
        const int keptX = preferredX_;
        if (move && hasSelection() && (motion == Motion::NextChar || motion == Motion::PreviousChar)) {
            // An arrow ends a selection at the side it points to, in storage order.
            moveCaret(motion == Motion::NextChar ? std::max(caret_, anchor_) : std::min(caret_, anchor_), Move::Keep);
        } else {
            moveCaret(to, move ? Move::Keep : Move::Select);
        }
        preferredX_ = vertical ? keptX : -1;
        return true;
    }
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        replaceSelection("\n");
    } else if (event->matches(QKeySequence::Delete) && !hasSelection()) {
        // At the end of a row the next place is the start of the row below, so this erases the
        // line break and joins the two rows. Deleting goes by storage order and is not mirrored.
        afterTextChanged(text_.erase(caret_, caretMovedBy(static_cast<int>(Motion::NextChar))));
    } else if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection()) {
            caret_ = caretMovedBy(
                static_cast<int>(event->matches(QKeySequence::Delete) ? Motion::NextChar : Motion::NextWord));
        }
        replaceSelection({});
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // Moving caret_ while anchor_ stays behind turns the stretch up to the word's start into a
        // selection, which replaceSelection then removes. An existing selection is removed as it
        // is.
        if (!hasSelection()) {
            caret_ = caretMovedBy(static_cast<int>(Motion::PreviousWord));
        }
        replaceSelection({});
    } else {
        return false;
    }
    return true;
}

bool MemoryTextEdit::event(QEvent* event) {
    // Qt asks with this event before it runs a shortcut. Accepting it makes the key arrive as an
    // ordinary key press, so typing a letter or pressing Undo here does not set off a window
    // action bound to the same key.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool ours = typesText(*key) || key->key() == Qt::Key_Backspace ||
                          std::any_of(std::begin(kEditKeys), std::end(kEditKeys),
                                      [key](QKeySequence::StandardKey k) { return key->matches(k); }) ||
                          std::any_of(std::begin(kMotionKeys), std::end(kMotionKeys), [key](const MotionKey& k) {
                              return key->matches(k.move) || key->matches(k.select);
                          });
        if (ours) {
            event->accept();
            return true;
        }
    }
    // The base class would use Tab and Backtab to move the focus before keyPressEvent saw them, so
    // they are passed on directly when the box keeps tabs for itself.
    if (event->type() == QEvent::KeyPress && !tabChangesFocus_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// The order matters: standard keys come first, so key combinations the platform gives a meaning
// never reach the Backspace or typing steps. A key nobody here wants is ignored, which lets the
// parent widget have it.
void MemoryTextEdit::keyPressEvent(QKeyEvent* event) {
    if (handleStandardKey(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        if (hasSelection()) {
            replaceSelection({});
        } else {
            // Back by one character, not by what is drawn as one: an accent typed after its letter goes alone.
            RowPos back = caret_;
            if (back.column > 0) {
                const std::string_view row = text_.row(back.row);
                // Steps back over UTF-8 continuation bytes, whose top two bits are 10, to the
                // first byte of the character. For é stored as C3 A9 the column goes from 2 to 1,
                // sees A9 and goes on to 0. For e followed by a combining accent, CC 81, it goes
                // from 3 to 1 and the e stays.
                do {
                    --back.column;
                } while (back.column > 0 && (static_cast<unsigned char>(row[back.column]) & 0xC0) == 0x80);
            } else if (back.row > 0) {
                // At the start of a row the range covers the line break before it, so the row
                // joins the one above. In the first row, back still equals caret_ and the range is
                // empty.
                back = {back.row - 1, text_.row(back.row - 1).size()};
            }
            afterTextChanged(text_.erase(back, caret_));
        }
        event->accept();
        return;
    }
    if (typesText(*event) && (event->text() != u"\t" || !tabChangesFocus_)) {
        typeText(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

void MemoryTextEdit::undo() {
    // The result is empty when there is nothing to undo; otherwise it is the place handed to
    // afterTextChanged.
    if (const auto at = text_.undo()) {
        afterTextChanged(*at);
    }
}

void MemoryTextEdit::redo() {
    if (const auto at = text_.redo()) {
        afterTextChanged(*at);
    }
}

void MemoryTextEdit::copyTo(int mode) const {
    const auto where = static_cast<QClipboard::Mode>(mode);
    // Without a selection the clipboard keeps what it had. The mouse selection is written only on
    // platforms that have one.
    if (hasSelection() && (where != QClipboard::Selection || QGuiApplication::clipboard()->supportsSelection())) {
        QGuiApplication::clipboard()->setText(selectedText(), where);
    }
}

void MemoryTextEdit::copy() const {
    copyTo(QClipboard::Clipboard);
}

void MemoryTextEdit::cut() {
    if (hasSelection()) {
        // Copying must come first, since the selected text is gone after the replacement.
        copy();
        replaceSelection({});
    }
}

void MemoryTextEdit::paste() {
    // Pasted text takes the same route as typed keys and input-method commits.
    typeText(QGuiApplication::clipboard()->text());
}

void MemoryTextEdit::selectAll() {
    setSelection({}, text_.end());
    // Also offers the text for a middle-click paste, as selecting with the mouse does.
    copyTo(QClipboard::Selection);
}

void MemoryTextEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        // Repaints just the caret with two pixels on either side, not the whole view, at each
        // blink.
        viewport()->update(caretRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == dragScroll_.timerId()) {
        // A drag past the edge scrolls on while the mouse stays out there.
        QScrollBar* rows = verticalScrollBar();
        if (dragAt_.y() < 0) {
            rows->setValue(rows->value() - 1);
        } else if (dragAt_.y() > viewport()->height()) {
            rows->setValue(rows->value() + 1);
        }
        QScrollBar* columns = horizontalScrollBar();
        if (dragAt_.x() < 0) {
            columns->setValue(columns->value() - columns->singleStep());
        } else if (dragAt_.x() > viewport()->width()) {
            columns->setValue(columns->value() + columns->singleStep());
        }
        // Comes after the scrolling, so that the resting mouse point is matched with the text now
        // under it and the selection grows at each tick.
        selectTo(dragAt_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void MemoryTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The menu lives on the stack and exec returns only once it is closed. Which items are enabled
    // is settled as it opens.
    QMenu menu(this);
    const auto add = [&](const QString& label, QKeySequence::StandardKey key, bool enabled, auto&& action) {
        QAction* item = menu.addAction(label, this, action);
        item->setShortcut(key);
        item->setEnabled(enabled);
    };
    const bool selected = hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, text_.canUndo(), [this] { undo(); });
    add(tr("&Redo"), QKeySequence::Redo, text_.canRedo(), [this] { redo(); });
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, selected, [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add(tr("Delete"), QKeySequence::Delete, selected, [this] { replaceSelection({}); });
    menu.addSeparator();
    // An empty text ends at row 0, column 0, the default RowPos, and so has nothing to select.
    add(tr("Select All"), QKeySequence::SelectAll, text_.end() != RowPos{}, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void MemoryTextEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void MemoryTextEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    // Without this, a caret caught in the visible half of its blink would stay drawn after the
    // focus has gone.
    caretShown_ = false;
    viewport()->update();
}

// One event can both commit text and go on composing, so the commit enters the text first and the
// composed string is replaced afterwards. An empty composed string ends the composition.
void MemoryTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The commit takes the place of the text around the caret that the input method names, in UTF-16 units of
        // the caret's row (the surrounding text it was given), as in Qt's own text boxes: any selection goes first,
        // and the caret keeps its place in the text around the replaced part, or ends after the commit.
        const QString commit = event->commitString();
        const int start = event->replacementStart();
        if (start == 0 && event->replacementLength() == 0) {
            typeText(commit);
        } else {
            if (hasSelection()) {
                replaceSelection({});
            }
            const RowPos caret = caret_;
            const int column = shownColumn(caret.row, caret.column);
            const int length = static_cast<int>(shownRow(caret.row).size());
            // Both ends are held within the caret's row, so a replacement cannot reach over a line
            // break. With the caret at column 5, a start of -3 and a length of 3 give 2 to 5.
            const int from = std::clamp(column + start, 0, length);
            const int to = std::clamp(from + event->replacementLength(), from, length);
            // The part to be replaced is made the selection, and typeText then puts the commit in
            // its place.
            anchor_ = {caret.row, byteColumn(caret.row, from)};
            caret_ = {caret.row, byteColumn(caret.row, to)};
            const auto added = static_cast<int>(commit.size());
            // A caret before the part stays, one inside it or at its edge goes to the end of the
            // commit, and one beyond it shifts by the difference in length. With 2 to 5 replaced
            // by 4 units, a caret at 8 ends at 8 - 3 + 4 = 9.
            const int kept = column < from ? column : column <= to ? from + added : column - (to - from) + added;
            typeText(commit);
            // A line break in the commit moves the text after it to another row, where a column
            // counted in this row means nothing, so the caret is then left where typeText put it.
            if (kept != from + added && !commit.contains(u'\n') && !commit.contains(u'\r')) {
                const RowPos at{caret.row, byteColumn(caret.row, kept)};
                setSelection(at, at);
            }
        }
    }
    preedit_ = event->preeditString();
    viewport()->update();
    event->accept();
}

// The positions and the surrounding text must use the same measure, UTF-16 units within the
// caret's row, because inputMethodEvent reads the replacement range that comes back in those
// terms.
QVariant MemoryTextEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return shownColumn(caret_.row, caret_.column);
    case Qt::ImAnchorPosition:
        // An anchor in another row has no column in the surrounding text, so the caret's own
        // column stands in for it.
        return anchor_.row == caret_.row ? shownColumn(anchor_.row, anchor_.column)
                                         : shownColumn(caret_.row, caret_.column);
    case Qt::ImSurroundingText:
        return shownRow(caret_.row);
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace vessa::ui
