#include "memory_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethod>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

RowPos MemoryTextEdit::nearestWordEnd(RowPos at, int x) const {
    const QString shown = shownRow(at.row);
    const int column = shownColumn(at.row, at.column);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(column);
    // The place is the one nearest the mouse, so a boundary there is nearer than either end of a word beside it.
    if (words.isAtBoundary()) {
        return at;
    }
    const auto start = static_cast<int>(words.toPreviousBoundary());
    words.setPosition(column);
    const auto end = static_cast<int>(words.toNextBoundary());
    const auto layout = layoutText(shown);
    const QTextLine line = layout->lineAt(0);
    const qreal mouse = x - kMargin + horizontalScrollBar()->value();
    // Distances either way round: in a row that runs right to left the word's start is at its right.
    const bool toStart = std::abs(mouse - line.cursorToX(start)) < std::abs(line.cursorToX(end) - mouse);
    return {at.row, byteColumn(at.row, toStart ? start : end)};
}

void MemoryTextEdit::selectTo(QPoint point) {
    const RowPos at = placeAt(point);
    const bool inUnit = at >= unitStart_ && at <= unitEnd_;
    switch (selecting_) {
    case Selecting::Words:
    case Selecting::Rows:
        // The word or row the clicks chose stays selected, and the selection grows from its far side by whole units,
        // as in Qt's own text boxes.
        if (inUnit) {
            anchor_ = unitStart_;
            caret_ = unitEnd_;
        } else if (selecting_ == Selecting::Words) {
            anchor_ = at < unitStart_ ? unitEnd_ : unitStart_;
            caret_ = nearestWordEnd(at, point.x());
        } else if (at < unitStart_) {
            anchor_ = unitEnd_;
            caret_ = {at.row, 0};
        } else {
            anchor_ = unitStart_;
            caret_ = at.row + 1 < text_.rows() ? RowPos{at.row + 1, 0} : RowPos{at.row, text_.row(at.row).size()};
        }
        break;
    case Selecting::Characters:
    case Selecting::None:
        caret_ = at;
        break;
    }
    viewport()->update();
    reportCaret();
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
            unitStart_ = anchor_;
            unitEnd_ = caret_;
            selecting_ = Selecting::Rows;
            return;
        }
        sinceDoubleClick_.invalidate();
        preferredX_ = -1;
        moveCaret(placeAt(at), (event->modifiers() & Qt::ShiftModifier) != 0 ? Move::Select : Move::Keep);
        selecting_ = Selecting::Characters;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString selection = QGuiApplication::clipboard()->text(QClipboard::Selection);
        moveCaret(placeAt(at), Move::Keep);
        typeText(selection);
    }
}

void MemoryTextEdit::mouseMoveEvent(QMouseEvent* event) {
    if (selecting_ == Selecting::None || (event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    dragAt_ = event->position().toPoint();
    selectTo(dragAt_);
    if (viewport()->rect().contains(dragAt_)) {
        dragScroll_.stop();
    } else if (!dragScroll_.isActive()) {
        dragScroll_.start(50, this);
    }
}

void MemoryTextEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_ != Selecting::None) {
        selecting_ = Selecting::None;
        dragScroll_.stop();
        copyTo(QClipboard::Selection);
    }
}

void MemoryTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint at = event->position().toPoint();
    selectWordAt(placeAt(at));
    unitStart_ = anchor_;
    unitEnd_ = caret_;
    selecting_ = Selecting::Words;
    sinceDoubleClick_.start();
    doubleClickAt_ = at;
}

} // namespace vessa::ui
