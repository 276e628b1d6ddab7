#include "memory_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QInputMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vessa::ui {

namespace {

bool carriesText(const QMimeData* data) {
    return data != nullptr && data->hasText() && !data->text().isEmpty();
}

} // namespace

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

bool MemoryTextEdit::onSelection(QPoint point) const {
    if (!hasSelection()) {
        return false;
    }
    const RowPos at = placeAt(point);
    if (at < std::min(anchor_, caret_) || at > std::max(anchor_, caret_)) {
        return false;
    }
    // On the text itself, not past the end of its row nor below the last row, as Qt's own text boxes take it.
    const qsizetype rowsDown = static_cast<qsizetype>(
        std::floor(static_cast<double>(point.y() - kMargin) / static_cast<double>(lineHeight())));
    const auto layout = layoutRow(at.row);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return static_cast<qsizetype>(firstRow()) + rowsDown == static_cast<qsizetype>(at.row) && x >= 0 &&
           x <= layout->lineAt(0).naturalTextWidth();
}

void MemoryTextEdit::mousePressEvent(QMouseEvent* event) {
    if (!preedit_.isEmpty()) {
        // A click ends what an input method is composing where it stands, as in Qt's own text boxes.
        QGuiApplication::inputMethod()->commit();
    }
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        mightDrag_ = false;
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
        const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
        if (!extend && onSelection(at)) {
            // Moving on drags the selection; a release without moving is a click.
            mightDrag_ = true;
            pressAt_ = at;
            return;
        }
        moveCaret(placeAt(at), extend ? Move::Select : Move::Keep);
        selecting_ = Selecting::Characters;
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        const QString selection = QGuiApplication::clipboard()->text(QClipboard::Selection);
        moveCaret(placeAt(at), Move::Keep);
        typeText(selection);
    }
}

void MemoryTextEdit::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    const QPoint at = event->position().toPoint();
    if (mightDrag_) {
        if ((at - pressAt_).manhattanLength() > QApplication::startDragDistance()) {
            mightDrag_ = false;
            startDrag();
        }
        return;
    }
    if (selecting_ == Selecting::None) {
        return;
    }
    dragAt_ = at;
    selectTo(dragAt_);
    if (viewport()->rect().contains(dragAt_)) {
        dragScroll_.stop();
    } else if (!dragScroll_.isActive()) {
        dragScroll_.start(50, this);
    }
}

void MemoryTextEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (std::exchange(mightDrag_, false)) {
        moveCaret(placeAt(event->position().toPoint()), Move::Keep);
    } else if (selecting_ != Selecting::None) {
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
    mightDrag_ = false;
    selectWordAt(placeAt(at));
    unitStart_ = anchor_;
    unitEnd_ = caret_;
    selecting_ = Selecting::Words;
    sinceDoubleClick_.start();
    doubleClickAt_ = at;
}

Qt::DropAction MemoryTextEdit::runDrag(QDrag& drag) {
    return drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void MemoryTextEdit::startDrag() {
    selecting_ = Selecting::None;
    auto* mime = new QMimeData;
    mime->setText(selectedText());
    const QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPointer<MemoryTextEdit> self(this);
    dragging_ = true;
    droppedHere_ = false;
    const Qt::DropAction action = runDrag(*drag);
    if (self == nullptr) {
        return;
    }
    dragging_ = false;
    if (drag != nullptr) {
        drag->deleteLater();
    }
    // Moved somewhere else: the text leaves this one, a change of its own to undo.
    if (action == Qt::MoveAction && !droppedHere_ && hasSelection()) {
        text_.closeChange();
        replaceSelection({});
        text_.closeChange();
    }
}

void MemoryTextEdit::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void MemoryTextEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    const RowPos at = placeAt(event->position().toPoint());
    if (dropAt_ != at) {
        dropAt_ = at;
        viewport()->update();
    }
    event->acceptProposedAction();
}

void MemoryTextEdit::dragLeaveEvent(QDragLeaveEvent*) {
    dropAt_.reset();
    viewport()->update();
}

void MemoryTextEdit::dropEvent(QDropEvent* event) {
    dropAt_.reset();
    viewport()->update();
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = event->dropAction();
    dropText(placeAt(event->position().toPoint()), event->mimeData()->text(), dragging_ && action == Qt::MoveAction);
    droppedHere_ = dragging_;
    event->setDropAction(action);
    event->accept();
}

void MemoryTextEdit::dropText(RowPos at, const QString& text, bool moveSelection) {
    const auto [from, to] = std::minmax(anchor_, caret_);
    if (moveSelection && at >= from && at <= to) {
        return; // onto itself: nothing moves
    }
    // Typing just before does not take the drop in with it, nor typing after.
    text_.closeChange();
    RowPos end;
    if (!moveSelection) {
        end = text_.replace(at, at, text.toStdString());
    } else {
        // The selection and the text between it and the drop change places: one change, undone at once.
        const std::string moved = text_.text(from, to);
        if (at > to) {
            end = text_.replace(from, at, text_.text(to, at) + moved);
        } else {
            text_.replace(at, to, moved + text_.text(at, from));
            end = endOf(at, moved);
        }
    }
    text_.closeChange();
    afterTextChanged(end);
}

} // namespace vessa::ui
