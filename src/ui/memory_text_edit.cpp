#include "memory_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vessa::ui {

namespace {

// The space around the text, and the distance between tab stops, as Qt's own text boxes have them.
constexpr int kMargin = 4;
constexpr qreal kTabStop = 80;

std::string_view utf8(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The keys that move the caret, and the same with Shift, which select as they move.
enum class Motion {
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

bool typesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty() || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c == u'\t'; });
}

} // namespace

MemoryTextEdit::MemoryTextEdit(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    updateScrollBars();
}

MemoryTextEdit::~MemoryTextEdit() = default;

void MemoryTextEdit::setLines(LargeString text, std::size_t start) {
    text_.load(std::move(text), start);
    showFromTheTop();
}

void MemoryTextEdit::showLines(LargeVector<std::string_view> lines, std::shared_ptr<const void> keep) {
    text_.loadLines(std::move(lines), std::move(keep));
    showFromTheTop();
}

void MemoryTextEdit::showFromTheTop() {
    caret_ = anchor_ = {};
    preferredX_ = -1;
    widest_ = 0;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

QString MemoryTextEdit::toPlainText() const {
    return QString::fromStdString(text_.text({}, text_.end()));
}

void MemoryTextEdit::setPlainText(const QString& text) {
    text_.replace({}, text_.end(), utf8(text.toUtf8()));
    text_.closeChange();
    afterTextChanged({});
}

qsizetype MemoryTextEdit::find(const QString& needle, qsizetype from) const {
    const std::optional<std::uint64_t> found =
        text_.find(utf8(needle.toUtf8()), static_cast<std::uint64_t>(std::max<qsizetype>(from, 0)));
    return found ? static_cast<qsizetype>(*found) : -1;
}

void MemoryTextEdit::select(qsizetype from, qsizetype length) {
    setSelection(text_.place(static_cast<std::uint64_t>(std::max<qsizetype>(from, 0))),
                 text_.place(static_cast<std::uint64_t>(std::max<qsizetype>(from + length, 0))));
}

void MemoryTextEdit::setSelection(RowPos anchor, RowPos caret) {
    anchor_ = anchor;
    caret_ = caret;
    text_.closeChange();
    preferredX_ = -1;
    restartBlink();
}

void MemoryTextEdit::moveCaretToEnd() {
    moveCaret(text_.end(), Move::Keep);
}

QString MemoryTextEdit::selectedText() const {
    return QString::fromStdString(text_.text(anchor_, caret_));
}

qsizetype MemoryTextEdit::selectionStart() const {
    return static_cast<qsizetype>(text_.offset(std::min(anchor_, caret_)));
}

qsizetype MemoryTextEdit::caretPosition() const {
    return static_cast<qsizetype>(text_.offset(caret_));
}

QString MemoryTextEdit::shownRow(std::size_t row) const {
    const std::string_view bytes = text_.row(row);
    QString shown = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // A separator would end the row in the layout; it is shown as a return symbol instead.
    shown.replace(QChar::LineSeparator, QChar(0x21B5));
    shown.replace(QChar::ParagraphSeparator, QChar(0x21B5));
    return shown;
}

std::unique_ptr<QTextLayout> MemoryTextEdit::layoutRow(std::size_t row) const {
    return layoutText(shownRow(row));
}

std::unique_ptr<QTextLayout> MemoryTextEdit::layoutText(const QString& text) const {
    auto layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabStop);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(std::max(viewport()->width(), 1));
    layout->endLayout();
    return layout;
}

int MemoryTextEdit::shownColumn(std::size_t row, std::size_t column) const {
    const std::string_view bytes = text_.row(row).substr(0, column);
    return static_cast<int>(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).size());
}

std::size_t MemoryTextEdit::byteColumn(std::size_t row, int shown) const {
    const std::string_view bytes = text_.row(row);
    return static_cast<std::size_t>(
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).left(shown).toUtf8().size());
}

int MemoryTextEdit::lineHeight() const {
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

int MemoryTextEdit::visibleRows() const {
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

std::size_t MemoryTextEdit::firstRow() const {
    return static_cast<std::size_t>(std::max(verticalScrollBar()->value(), 0));
}

void MemoryTextEdit::updateScrollBars() {
    const auto rows = static_cast<qsizetype>(text_.rows());
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qsizetype>(rows - visibleRows(), 0, INT32_MAX)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
}

void MemoryTextEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int x = kMargin - horizontalScrollBar()->value();
    const RowPos from = std::min(anchor_, caret_);
    const RowPos to = std::max(anchor_, caret_);
    const QPalette& colours = palette();
    const int widestBefore = widest_;
    // Only the rows in the part to be painted are laid out: the caret's blinking repaints its own row alone.
    const QRect area = event->rect();
    int y = kMargin;
    for (std::size_t row = firstRow(); row < text_.rows() && y < area.bottom() + 1; ++row, y += height) {
        if (y + height <= area.top()) {
            continue;
        }
        auto layout = layoutRow(row);
        QList<QTextLayout::FormatRange> formats;
        int caretAt = row == caret_.row ? shownColumn(row, caret_.column) : -1;
        if (row == caret_.row && !preedit_.isEmpty()) {
            // What an input method composes is shown underlined at the caret until it is committed.
            QString shown = layout->text();
            shown.insert(caretAt, preedit_);
            layout = layoutText(shown);
            QTextLayout::FormatRange underline;
            underline.start = caretAt;
            underline.length = static_cast<int>(preedit_.size());
            underline.format.setFontUnderline(true);
            formats.append(underline);
            caretAt += static_cast<int>(preedit_.size());
        } else if (from != to && row >= from.row && row <= to.row) {
            QTextLayout::FormatRange selected;
            selected.start = row == from.row ? shownColumn(row, from.column) : 0;
            selected.length = (row == to.row ? shownColumn(row, to.column) : static_cast<int>(layout->text().size())) -
                              selected.start;
            selected.format.setBackground(colours.brush(QPalette::Highlight));
            selected.format.setForeground(colours.brush(QPalette::HighlightedText));
            formats.append(selected);
            if (row < to.row) {
                // The line break is selected too: a narrow mark after the row's end, as text boxes show it.
                const qreal end = x + layout->lineAt(0).naturalTextWidth();
                painter.fillRect(QRectF(end, y, QFontMetricsF(font()).averageCharWidth(), height),
                                 colours.brush(QPalette::Highlight));
            }
        }
        layout->draw(&painter, QPointF(x, y), formats);
        widest_ = std::max(widest_, static_cast<int>(std::ceil(layout->lineAt(0).naturalTextWidth())));
        if (caretAt >= 0 && caretShown_ && hasFocus()) {
            layout->drawCursor(&painter, QPointF(x, y), caretAt, 1);
        }
    }
    if (widest_ != widestBefore) {
        updateScrollBars();
    }
}

void MemoryTextEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void MemoryTextEdit::scrollContentsBy(int, int) {
    viewport()->update();
}

void MemoryTextEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        widest_ = 0;
        updateScrollBars();
        viewport()->update();
    }
}

QRect MemoryTextEdit::caretRect() const {
    const auto layout = layoutRow(caret_.row);
    const qreal x = layout->lineAt(0).cursorToX(shownColumn(caret_.row, caret_.column));
    const auto rowsDown = static_cast<qsizetype>(caret_.row) - static_cast<qsizetype>(firstRow());
    return QRect(kMargin - horizontalScrollBar()->value() + static_cast<int>(x),
                 kMargin + static_cast<int>(rowsDown) * lineHeight(), 1, lineHeight());
}

void MemoryTextEdit::ensureCaretVisible() {
    // The scroll bars first take in the rows as they are now and the caret's row, so that both can reach the caret.
    const auto layout = layoutRow(caret_.row);
    widest_ = std::max(widest_, static_cast<int>(std::ceil(layout->lineAt(0).naturalTextWidth())));
    updateScrollBars();
    const auto row = static_cast<qsizetype>(caret_.row);
    const qsizetype first = static_cast<qsizetype>(firstRow());
    if (row < first) {
        verticalScrollBar()->setValue(static_cast<int>(row));
    } else if (row >= first + visibleRows()) {
        verticalScrollBar()->setValue(static_cast<int>(row - visibleRows() + 1));
    }
    const int x = static_cast<int>(layout->lineAt(0).cursorToX(shownColumn(caret_.row, caret_.column)));
    const int left = horizontalScrollBar()->value();
    const int room = viewport()->width() - 2 * kMargin;
    if (x < left) {
        horizontalScrollBar()->setValue(x);
    } else if (x > left + room) {
        horizontalScrollBar()->setValue(x - room);
    }
    viewport()->update();
}

void MemoryTextEdit::restartBlink() {
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
    viewport()->update();
}

void MemoryTextEdit::moveCaret(RowPos to, Move how) {
    caret_ = to;
    if (how == Move::Keep) {
        anchor_ = to;
    }
    text_.closeChange();
    restartBlink();
    ensureCaretVisible();
}

void MemoryTextEdit::afterTextChanged(RowPos caret) {
    caret_ = anchor_ = caret;
    preferredX_ = -1;
    restartBlink();
    ensureCaretVisible(); // which also fits the scroll bars to the changed rows
}

void MemoryTextEdit::replaceSelection(std::string_view text) {
    afterTextChanged(text_.replace(anchor_, caret_, text));
}

RowPos MemoryTextEdit::caretMovedBy(int motion) const {
    const RowPos at = caret_;
    const std::size_t size = text_.row(at.row).size();
    const auto within = [&](QTextLayout::CursorMode mode, bool forward) {
        const auto layout = layoutRow(at.row);
        const int shown = shownColumn(at.row, at.column);
        return RowPos{at.row, byteColumn(at.row, forward ? layout->nextCursorPosition(shown, mode)
                                                         : layout->previousCursorPosition(shown, mode))};
    };
    const auto rowsAway = [&](qsizetype rows) {
        const auto target = static_cast<std::size_t>(
            std::clamp<qsizetype>(static_cast<qsizetype>(at.row) + rows, 0, static_cast<qsizetype>(text_.rows()) - 1));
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

bool MemoryTextEdit::handleStandardKey(QKeyEvent* event) {
    for (const MotionKey& key : kMotionKeys) {
        const bool move = event->matches(key.move);
        if (!move && !event->matches(key.select)) {
            continue;
        }
        const bool vertical = key.motion == Motion::NextRow || key.motion == Motion::PreviousRow ||
                              key.motion == Motion::NextPage || key.motion == Motion::PreviousPage;
        if (vertical && preferredX_ < 0) {
            const auto layout = layoutRow(caret_.row);
            preferredX_ = static_cast<int>(layout->lineAt(0).cursorToX(shownColumn(caret_.row, caret_.column)));
        }
        const RowPos to = caretMovedBy(static_cast<int>(key.motion));
        if (key.motion == Motion::NextPage || key.motion == Motion::PreviousPage) {
            const int page = key.motion == Motion::NextPage ? visibleRows() : -visibleRows();
            verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        }
        const int keptX = preferredX_;
        if (move && hasSelection() && (key.motion == Motion::NextChar || key.motion == Motion::PreviousChar)) {
            // An arrow ends a selection at the side it points to.
            moveCaret(key.motion == Motion::NextChar ? std::max(caret_, anchor_) : std::min(caret_, anchor_),
                      Move::Keep);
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
    } else if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection()) {
            caret_ = caretMovedBy(
                static_cast<int>(event->matches(QKeySequence::Delete) ? Motion::NextChar : Motion::NextWord));
        }
        replaceSelection({});
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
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

void MemoryTextEdit::keyPressEvent(QKeyEvent* event) {
    if (handleStandardKey(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        if (!hasSelection() && caret_ != RowPos{}) {
            // Back by one character, not by what is drawn as one: an accent typed after its letter goes alone.
            const std::string_view row = text_.row(caret_.row);
            std::size_t column = caret_.column;
            if (column == 0) {
                caret_ = {caret_.row - 1, text_.row(caret_.row - 1).size()};
            } else {
                do {
                    --column;
                } while (column > 0 && (static_cast<unsigned char>(row[column]) & 0xC0) == 0x80);
                caret_.column = column;
            }
        }
        replaceSelection({});
        event->accept();
        return;
    }
    if (typesText(*event) && (event->text() != u"\t" || !tabChangesFocus_)) {
        replaceSelection(utf8(event->text().toUtf8()));
        event->accept();
        return;
    }
    event->ignore();
}

void MemoryTextEdit::undo() {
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
    if (hasSelection() && (where != QClipboard::Selection || QGuiApplication::clipboard()->supportsSelection())) {
        QGuiApplication::clipboard()->setText(selectedText(), where);
    }
}

void MemoryTextEdit::copy() const {
    copyTo(QClipboard::Clipboard);
}

void MemoryTextEdit::cut() {
    if (hasSelection()) {
        copy();
        replaceSelection({});
    }
}

void MemoryTextEdit::paste() {
    replaceSelection(utf8(QGuiApplication::clipboard()->text().toUtf8()));
}

void MemoryTextEdit::selectAll() {
    setSelection({}, text_.end());
    copyTo(QClipboard::Selection);
}

RowPos MemoryTextEdit::placeAt(QPoint point) const {
    const int rowsDown =
        static_cast<int>(std::floor(static_cast<double>(point.y() - kMargin) / static_cast<double>(lineHeight())));
    const auto row = static_cast<std::size_t>(std::clamp<qsizetype>(static_cast<qsizetype>(firstRow()) + rowsDown, 0,
                                                                    static_cast<qsizetype>(text_.rows()) - 1));
    const auto layout = layoutRow(row);
    const int shown = layout->lineAt(0).xToCursor(point.x() - kMargin + horizontalScrollBar()->value());
    return {row, byteColumn(row, shown)};
}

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
        replaceSelection(utf8(selection.toUtf8()));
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

void MemoryTextEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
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
        caret_ = placeAt(dragAt_);
        viewport()->update();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void MemoryTextEdit::contextMenuEvent(QContextMenuEvent* event) {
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
    caretShown_ = false;
    viewport()->update();
}

void MemoryTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        replaceSelection(utf8(event->commitString().toUtf8()));
    }
    preedit_ = event->preeditString();
    viewport()->update();
    event->accept();
}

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
