#include "memory_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vessa::ui {

void MemoryTextEdit::selectWordAt(RowPos at) {
    const QString shown = shownRow(at.row);
    const int column = shownColumn(at.row, at.column);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(column);
    const int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                          ? column
                          : std::max<qsizetype>(words.toPreviousBoundary(), 0);
    words.setPosition(column);
    const qsizetype next = words.toNextBoundary();
    const int end = next < 0 ? static_cast<int>(shown.size()) : static_cast<int>(next);
    setSelection({at.row, byteColumn(at.row, start)}, {at.row, byteColumn(at.row, end)});
    copyTo(QClipboard::Selection);
}

void MemoryTextEdit::selectRow(std::size_t row) {
    setSelection({row, 0}, row + 1 < text_.rows() ? RowPos{row + 1, 0} : RowPos{row, text_.row(row).size()});
    copyTo(QClipboard::Selection);
}

void MemoryTextEdit::mousePressEvent(QMouseEvent* event) {
    if (!preedit_.isEmpty()) {
        // A click ends what an input method is composing where it stands, as in Qt's own text boxes.
        QGuiApplication::inputMethod()->commit();
    }
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A third click soon after a double click, where it was, selects the row and its line break.
        if (sinceDoubleClick_.isValid() &&
            sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
            (at - doubleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
            sinceDoubleClick_.invalidate();
            selectRow(placeAt(at).row);
            return;
        }
        sinceDoubleClick_.invalidate();
        preferredX_ = -1;
        moveCaret(placeAt(at), (event->modifiers() & Qt::ShiftModifier) != 0 ? Move::Select : Move::Keep);
        selecting_ = true;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString selection = QGuiApplication::clipboard()->text(QClipboard::Selection);
        moveCaret(placeAt(at), Move::Keep);
        typeText(selection);
    }
}

void MemoryTextEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || (event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    dragAt_ = event->position().toPoint();
    caret_ = placeAt(dragAt_);
    if (viewport()->rect().contains(dragAt_)) {
        dragScroll_.stop();
    } else if (!dragScroll_.isActive()) {
        dragScroll_.start(50, this);
    }
    viewport()->update();
    reportCaret();
}

void MemoryTextEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        dragScroll_.stop();
        copyTo(QClipboard::Selection);
    }
}

void MemoryTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    selecting_ = false;
    selectWordAt(placeAt(at));
    sinceDoubleClick_.start();
    doubleClickAt_ = at;
}

} // namespace vessa::ui
