/*
 * Draws and edits a text kept as rows, laying out a row only when it is painted, measured or hit
 * by a point; each such layout is built afresh and dropped after use. Places in the text are a row
 * and a byte column, and become UTF-16 columns only where they meet a layout. The vertical scroll
 * bar counts rows, while the horizontal one counts pixels and takes its range from the row widths
 * measured so far. Edits go to the row store first and then through afterTextChanged, which places
 * the caret, scrolls and reports; a newly loaded text goes through showFromTheTop instead.
 */
#include "memory_text_edit.h"

#include "ui/memory_text_accessible.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vessa::ui {

namespace {

// The distance between tab stops, as Qt's own text boxes have it.
constexpr qreal kTabStop = 80;

// The view points into bytes, so it lasts only as long as they do: a temporary passed in lives to
// the end of the full expression, which is enough for a call's argument but not for a stored view.
std::string_view utf8(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

MemoryTextEdit::MemoryTextEdit(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The vertical bar's value is a row index, so a step of 1 is one row; the horizontal bar's is
    // in pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    // The widths are set up before the scroll bars, whose horizontal range is read from them.
    widths_.reset(text_.rows());
    updateScrollBars();
    MemoryTextAccessible::install();
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    text_.onChange([this](RowPos from, std::string_view removed, std::string_view inserted) {
        const auto breaks = [](std::string_view text) {
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        };
        // Counting line breaks tells how many rows went and came after from.row: replacing "a\nb"
        // by "c" passes 1 and 0.
        widths_.replaced(from.row, breaks(removed), breaks(inserted));
        reportTextChange(from, removed, inserted);
    });
}

MemoryTextEdit::~MemoryTextEdit() = default;

void MemoryTextEdit::setLines(LargeString text, std::size_t start) {
    // The old text's length has to be taken before the load replaces that text.
    const std::optional<std::uint64_t> unitsBefore = unitsShown();
    text_.load(std::move(text), start);
    showFromTheTop(unitsBefore);
}

void MemoryTextEdit::showLines(LargeVector<std::string_view> lines, std::shared_ptr<const void> keep) {
    const std::optional<std::uint64_t> unitsBefore = unitsShown();
    text_.loadLines(std::move(lines), std::move(keep));
    showFromTheTop(unitsBefore);
}

void MemoryTextEdit::showFromTheTop(std::optional<std::uint64_t> unitsBefore) {
    // Caret and anchor may name rows the new text lacks, so they go back to the start before
    // anything uses them to lay out a row.
    caret_ = anchor_ = {};
    preferredX_ = -1;
    widths_.reset(text_.rows());
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (unitsBefore) {
        MemoryTextAccessible::reportNewText(this, *unitsBefore);
    }
    reportCaret(true);
}

QString MemoryTextEdit::toPlainText() const {
    return QString::fromStdString(text_.text({}, text_.end()));
}

void MemoryTextEdit::setPlainText(const QString& text) {
    text_.replace({}, text_.end(), utf8(text.toUtf8()));
    // Ends the change here, so that typing afterwards does not extend it and is undone apart from
    // it.
    text_.closeChange();
    afterTextChanged({});
}

// Positions are bytes of UTF-8, not QString indexes: in "éa" the needle "a" is found at 2, though
// its index in a QString is 1. A negative from searches from the start.
qsizetype MemoryTextEdit::find(const QString& needle, qsizetype from) const {
    const std::optional<std::uint64_t> found =
        text_.find(utf8(needle.toUtf8()), static_cast<std::uint64_t>(std::max<qsizetype>(from, 0)));
    return found ? static_cast<qsizetype>(*found) : -1;
}

void MemoryTextEdit::select(qsizetype from, qsizetype length) {
    setSelection(text_.place(static_cast<std::uint64_t>(std::max<qsizetype>(from, 0))),
                 text_.place(static_cast<std::uint64_t>(std::max<qsizetype>(from + length, 0))));
}

// Unlike moveCaret, this does not scroll; a caller that wants the caret in view calls
// ensureCaretVisible afterwards.
void MemoryTextEdit::setSelection(RowPos anchor, RowPos caret) {
    anchor_ = anchor;
    caret_ = caret;
    text_.closeChange();
    preferredX_ = -1;
    restartBlink();
    reportCaret();
}

void MemoryTextEdit::moveCaretToEnd() {
    moveCaret(text_.end(), Move::Keep);
}

QString MemoryTextEdit::selectedText() const {
    return QString::fromStdString(text_.text(anchor_, caret_));
}

// The anchor lies after the caret when the selection was made backwards, so the smaller of the two
// is its start.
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
    // Each replacement is one UTF-16 unit for one, so columns counted in the row's own text also
    // hold in the shown text.
    shown.replace(QChar::ParagraphSeparator, QChar(0x21B5));
    return shown;
}

std::unique_ptr<QTextLayout> MemoryTextEdit::layoutRow(std::size_t row) const {
    return layoutText(shownRow(row));
}

// Without wrapping, the single createLine takes in the whole text, and an empty text gets a line
// as well; that is why callers can use lineAt(0) unchecked.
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

// Decodes the bytes before column and counts their UTF-16 units. In "é😀x" byte column 6 gives 3: é
// is 2 bytes and 1 unit, the emoji 4 bytes and 2 units. The column must lie between two
// characters, since the part before it is decoded by itself.
int MemoryTextEdit::shownColumn(std::size_t row, std::size_t column) const {
    const std::string_view bytes = text_.row(row).substr(0, column);
    return static_cast<int>(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).size());
}

// The reverse of shownColumn: it encodes the first `shown` units again and counts the bytes, so 3
// in "é😀x" gives 6. A position past the row's end gives the whole row's length.
std::size_t MemoryTextEdit::byteColumn(std::size_t row, int shown) const {
    const std::string_view bytes = text_.row(row);
    return static_cast<std::size_t>(
        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).left(shown).toUtf8().size());
}

// Rounded up to whole pixels, so that rows lie at exact multiples of it, and at least 1, because
// other methods divide by it.
int MemoryTextEdit::lineHeight() const {
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())));
}

// Counts only rows that fit in full: with lines of 16 pixels, a viewport 110 high gives (110 - 4)
// / 16 = 6. At least 1 is returned, however low the viewport is.
int MemoryTextEdit::visibleRows() const {
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

std::size_t MemoryTextEdit::firstRow() const {
    return static_cast<std::size_t>(std::max(verticalScrollBar()->value(), 0));
}

void MemoryTextEdit::updateScrollBars() {
    const auto rows = static_cast<qsizetype>(text_.rows());
    verticalScrollBar()->setPageStep(visibleRows());
    // The greatest value puts the last row at the bottom: 100 rows with 6 in view give 94. The
    // clamp gives 0 when all rows fit and keeps a huge count within int.
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qsizetype>(rows - visibleRows(), 0, INT32_MAX)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // The margin counts on both sides: a widest row of 500 in a viewport of 400 gives 500 + 8 -
    // 400 = 108.
    horizontalScrollBar()->setRange(0, std::max(0, widths_.widest() + 2 * kMargin - viewport()->width()));
}

void MemoryTextEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int x = kMargin - horizontalScrollBar()->value();
    const RowPos from = std::min(anchor_, caret_);
    const RowPos to = std::max(anchor_, caret_);
    const QPalette& colours = palette();
    // Painting measures the rows it lays out, so the widest may change on the way; it is compared
    // after the loop, and the scroll bars are fitted at most once per paint.
    const int widestBefore = widths_.widest();
    // Only the rows in the part to be painted are laid out: the caret's blinking repaints its own row alone.
    const QRect area = event->rect();
    int y = kMargin;
    for (std::size_t row = firstRow(); row < text_.rows() && y < area.bottom() + 1; ++row, y += height) {
        if (y + height <= area.top()) {
            continue;
        }
        auto layout = layoutRow(row);
        QList<QTextLayout::FormatRange> formats;
        // -1 marks a row without the caret, for which no cursor is drawn below.
        int caretAt = row == caret_.row ? shownColumn(row, caret_.column) : -1;
        if (row == caret_.row && !preedit_.isEmpty()) {
            // What an input method composes is shown underlined at the caret until it is committed.
            QString shown = layout->text();
            shown.insert(caretAt, preedit_);
            // The composed text goes only into this layout, not into the row store, so the row
            // must be laid out again with it. This branch also leaves the selection undrawn on the
            // caret's row.
            layout = layoutText(shown);
            QTextLayout::FormatRange underline;
            underline.start = caretAt;
            underline.length = static_cast<int>(preedit_.size());
            underline.format.setFontUnderline(true);
            formats.append(underline);
            // The caret is drawn after the composed text.
            caretAt += static_cast<int>(preedit_.size());
        } else if (from != to && row >= from.row && row <= to.row) {
            QTextLayout::FormatRange selected;
            // A selection from row 2 to row 4 starts at its own column in row 2 and at 0 in the
            // others; it runs to the row's end in rows 2 and 3 and to its own column in row 4.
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
        widths_.measured(row, static_cast<int>(std::ceil(layout->lineAt(0).naturalTextWidth())));
        if (caretAt >= 0 && caretShown_ && hasFocus()) {
            layout->drawCursor(&painter, QPointF(x, y), caretAt, 1);
        }
        if (dropAt_ && dropAt_->row == row) {
            layout->drawCursor(&painter, QPointF(x, y), shownColumn(row, dropAt_->column), 1);
        }
    }
    if (widths_.widest() != widestBefore) {
        updateScrollBars();
    }
}

void MemoryTextEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The caret's row, in full view before, stays so when the viewport gets lower. The horizontal scroll bar, which
    // makes it lower, comes only once the rows it must span are painted: after the caret was scrolled into view.
    const int heightBefore = std::exchange(viewportHeight_, viewport()->height());
    const auto rowsBefore = static_cast<std::size_t>(std::max(1, (heightBefore - kMargin) / lineHeight()));
    // This must be worked out before updateScrollBars, which can change the scroll value and with
    // it firstRow().
    const bool caretInView = caret_.row >= firstRow() && caret_.row < firstRow() + rowsBefore;
    updateScrollBars();
    if (viewportHeight_ < heightBefore && caretInView) {
        const auto row = static_cast<qsizetype>(caret_.row);
        if (row >= static_cast<qsizetype>(firstRow()) + visibleRows()) {
            // Makes the caret's row the last one in full view: with caret row 9, first row 0 and 9
            // rows now visible, the value becomes 1.
            verticalScrollBar()->setValue(static_cast<int>(row - visibleRows() + 1));
        }
    }
}

// The distances are not used: the vertical one is in rows rather than pixels, and paintEvent
// places everything from the scroll bars' values.
void MemoryTextEdit::scrollContentsBy(int, int) {
    viewport()->update();
}

void MemoryTextEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Widths measured in the old font no longer hold; rows are measured again as they are
        // painted.
        widths_.reset(text_.rows());
        updateScrollBars();
        viewport()->update();
    }
}

QRect MemoryTextEdit::characterRect(RowPos at, bool caret) const {
    const auto layout = layoutRow(at.row);
    const QTextLine line = layout->lineAt(0);
    const int column = shownColumn(at.row, at.column);
    const qreal x = line.cursorToX(column);
    int width = 1;
    if (!caret) {
        // A character is as wide as the distance to the next place the caret can stand; a line break as a space.
        const int next = layout->nextCursorPosition(column);
        // nextCursorPosition steps over a surrogate pair as one and returns column itself at the
        // row's end, which gives the line break's width. In right-to-left text the next place lies
        // to the left, so the negative distance becomes 1.
        width = next > column ? std::max(1, static_cast<int>(std::ceil(line.cursorToX(next) - x)))
                              : static_cast<int>(std::ceil(QFontMetricsF(font()).averageCharWidth()));
    }
    // Signed, because a row above the first one shown gives a negative y; the rectangle is not cut
    // to the viewport.
    const auto rowsDown = static_cast<qsizetype>(at.row) - static_cast<qsizetype>(firstRow());
    return QRect(kMargin - horizontalScrollBar()->value() + static_cast<int>(x),
                 kMargin + static_cast<int>(rowsDown) * lineHeight(), width, lineHeight());
}

void MemoryTextEdit::ensureCaretVisible() {
    ensureVisible(caret_);
}

void MemoryTextEdit::ensureVisible(RowPos at) {
    // The scroll bars first take in the rows as they are now and the place's row, so that both can reach it.
    const auto layout = layoutRow(at.row);
    widths_.measured(at.row, static_cast<int>(std::ceil(layout->lineAt(0).naturalTextWidth())));
    updateScrollBars();
    const auto row = static_cast<qsizetype>(at.row);
    // Read only after updateScrollBars, which may have moved the first row.
    const qsizetype first = static_cast<qsizetype>(firstRow());
    if (row < first) {
        verticalScrollBar()->setValue(static_cast<int>(row));
    } else if (row >= first + visibleRows()) {
        // Scrolls just far enough to make the row the last in full view: row 10 with 6 visible
        // rows gives 5, showing rows 5 to 10.
        verticalScrollBar()->setValue(static_cast<int>(row - visibleRows() + 1));
    }
    // Measured from the start of the text without the margin, as the scroll value is: with 400
    // pixels of room and a value of 0, an x of 500 scrolls to 100.
    const int x = static_cast<int>(layout->lineAt(0).cursorToX(shownColumn(at.row, at.column)));
    const int left = horizontalScrollBar()->value();
    const int room = viewport()->width() - 2 * kMargin;
    if (x < left) {
        horizontalScrollBar()->setValue(x);
    } else if (x > left + room) {
        horizontalScrollBar()->setValue(x - room);
    }
    viewport()->update();
}

// Shows the caret at once and starts the interval anew, so that it does not blink out while it is
// being moved. The flash time covers one showing and one hiding, hence the half; at zero or less
// the caret stays on.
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

// Move::Select leaves the anchor where it is, which extends the selection. preferredX_ is left
// alone here, so that moves up and down can keep it. The caret is set first because scrolling and
// reporting both read it.
void MemoryTextEdit::moveCaret(RowPos to, Move how) {
    caret_ = to;
    if (how == Move::Keep) {
        anchor_ = to;
    }
    text_.closeChange();
    restartBlink();
    ensureCaretVisible();
    reportCaret();
}

// To be called once the rows have changed, with a place in the new text, as that row is laid out
// here. It does not close the change, so further typing can extend it.
void MemoryTextEdit::afterTextChanged(RowPos caret) {
    caret_ = anchor_ = caret;
    preferredX_ = -1;
    restartBlink();
    ensureCaretVisible(); // which also fits the scroll bars to the changed rows
    reportCaret(true);
}

void MemoryTextEdit::replaceSelection(std::string_view text) {
    // The place that replace returns becomes both caret and anchor, so nothing stays selected.
    afterTextChanged(text_.replace(anchor_, caret_, text));
}

void MemoryTextEdit::typeText(const QString& text) {
    replaceSelection(utf8(text.toUtf8()));
}

RowPos MemoryTextEdit::placeAt(QPoint point) const {
    const int rowsDown =
        static_cast<int>(std::floor(static_cast<double>(point.y() - kMargin) / static_cast<double>(lineHeight())));
    // Points above or below the whole text fall on the first or last row; this needs at least one
    // row to exist.
    const auto row = static_cast<std::size_t>(std::clamp<qsizetype>(static_cast<qsizetype>(firstRow()) + rowsDown, 0,
                                                                    static_cast<qsizetype>(text_.rows()) - 1));
    const auto layout = layoutRow(row);
    // Undoes the shift by margin and scroll value that paintEvent applies, then takes the caret
    // place nearest to the point.
    const int shown = layout->lineAt(0).xToCursor(point.x() - kMargin + horizontalScrollBar()->value());
    return {row, byteColumn(row, shown)};
}

} // namespace vessa::ui
