#include "memory_text_accessible.h"

#include "ui/memory_text_edit.h"
#include "ui/utf16_offsets.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace vessa::ui {

namespace {

QAccessibleInterface* memoryTextFactory(const QString& className, QObject* object) {
    auto* edit = qobject_cast<MemoryTextEdit*>(object);
    if (edit == nullptr || className != QLatin1String(MemoryTextEdit::staticMetaObject.className())) {
        return nullptr;
    }
    return new MemoryTextAccessible(edit);
}

int clampedInt(std::uint64_t units) {
    return static_cast<int>(std::min<std::uint64_t>(units, INT_MAX));
}

QString fromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void send(QAccessibleEvent&& event) {
    QAccessible::updateAccessibility(&event);
}

// Decodes the whole text row by row into out, which has room for as many units as the text has bytes (no UTF-8
// gives more); returns the end of what it wrote.
QChar* decodeText(const TextRows& text, QChar* out) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    for (std::size_t r = 0; r < text.rows(); ++r) {
        if (r > 0) {
            *out++ = u'\n';
        }
        const std::string_view row = text.row(r);
        out = decoder.appendToBuffer(out, QByteArrayView(row.data(), static_cast<qsizetype>(row.size())));
    }
    return out;
}

qsizetype bytesOf(const TextRows& text) {
    auto bytes = static_cast<qsizetype>(text.rows()) - 1;
    for (std::size_t r = 0; r < text.rows(); ++r) {
        bytes += static_cast<qsizetype>(text.row(r).size());
    }
    return bytes;
}

// The whole text in UTF-16, decoded straight into one string: through a copy in UTF-8 first, a large memory took as
// long again.
QString wholeText(const TextRows& text) {
    QString whole(bytesOf(text), Qt::Uninitialized);
    whole.truncate(decodeText(text, whole.data()) - whole.constData());
    return whole;
}

QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType type) {
    switch (type) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

} // namespace

// The text area's side: what it tells a screen reader, and its offsets in UTF-16 units.

std::optional<std::uint64_t> MemoryTextEdit::unitsShown() {
    if (!QAccessible::isActive()) {
        // No one reads: a new text is not counted, and what was kept for telling it goes.
        text_.trackUtf16(false);
        LargeVector<char16_t>().swap(newText_);
        LargeVector<char16_t>().swap(oldSpaces_);
        return std::nullopt;
    }
    const std::uint64_t units = text_.utf16Size();
    // The new text's offsets are made as it is decoded for the screen reader.
    text_.deferUtf16();
    return units;
}

std::uint64_t MemoryTextEdit::utf16Offset(RowPos at) {
    text_.trackUtf16(true);
    return text_.utf16Offset(at);
}

RowPos MemoryTextEdit::utf16Place(qsizetype offset) {
    text_.trackUtf16(true);
    return text_.utf16Place(static_cast<std::uint64_t>(std::max<qsizetype>(offset, 0)));
}

void MemoryTextEdit::reportTextChange(RowPos from, std::string_view removed, std::string_view inserted) {
    if (!QAccessible::isActive()) {
        return;
    }
    const int at = clampedInt(utf16Offset(from));
    if (removed.empty()) {
        send(QAccessibleTextInsertEvent(this, at, fromUtf8(inserted)));
    } else if (inserted.empty()) {
        send(QAccessibleTextRemoveEvent(this, at, fromUtf8(removed)));
    } else {
        send(QAccessibleTextUpdateEvent(this, at, fromUtf8(removed), fromUtf8(inserted)));
    }
}

void MemoryTextEdit::reportCaret(bool textChanged) {
    // Copies: minmax gives references, and the members change below.
    const std::pair<RowPos, RowPos> selectionWas = std::minmax(reportedAnchor_, reportedCaret_);
    const bool moved = textChanged || caret_ != reportedCaret_;
    const bool hadSelection = reportedAnchor_ != reportedCaret_;
    reportedCaret_ = caret_;
    reportedAnchor_ = anchor_;
    if (!QAccessible::isActive()) {
        return;
    }
    const int caret = clampedInt(utf16Offset(caret_));
    if ((hadSelection || hasSelection()) && std::pair<RowPos, RowPos>(std::minmax(anchor_, caret_)) != selectionWas) {
        const auto [from, to] = std::minmax(anchor_, caret_);
        QAccessibleTextSelectionEvent selected(this, clampedInt(utf16Offset(from)), clampedInt(utf16Offset(to)));
        selected.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selected);
    }
    if (moved) {
        send(QAccessibleTextCursorEvent(this, caret));
    }
}

void MemoryTextEdit::editRange(RowPos from, RowPos to, std::string_view text) {
    // As a text cursor of Qt's: a place before the change stays, one after it moves with the text after it, and one
    // in the text taken out, or where the new text goes in, ends after the new text.
    const std::pair<std::uint64_t, std::uint64_t> range = std::minmax({utf16Offset(from), utf16Offset(to)});
    const std::uint64_t start = range.first;
    const std::uint64_t end = range.second;
    const std::uint64_t caret = utf16Offset(caret_);
    const std::uint64_t anchor = utf16Offset(anchor_);
    const RowPos after = text_.replace(from, to, text);
    text_.closeChange();
    const std::uint64_t added = utf16Offset(after) - start;
    const auto moved = [&](std::uint64_t at) {
        return utf16Place(static_cast<qsizetype>(at < start ? at
                                                 : at < end ? start + added
                                                            : at - (end - start) + added));
    };
    caret_ = moved(caret);
    anchor_ = moved(anchor);
    preferredX_ = -1;
    updateScrollBars();
    restartBlink();
    reportCaret(true);
}

// The interface.

MemoryTextAccessible::MemoryTextAccessible(MemoryTextEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

void MemoryTextAccessible::install() {
    QAccessible::installFactory(memoryTextFactory);
}

void MemoryTextAccessible::reportNewText(MemoryTextEdit* edit, std::uint64_t unitsBefore) {
    if (!QAccessible::isActive()) {
        edit->text_.trackUtf16(false); // its offsets were left to be made here
        return;
    }
    // The text replaced is gone: as Qt's own text boxes, its length is told right, its characters as spaces. Both
    // strings lie in buffers the text area keeps while a screen reader listens: a large memory's text in fresh pages
    // took longer to write than the memory to open. The events are delivered before the buffers change again.
    TextRows& text = edit->text_;
    const qsizetype bytes = bytesOf(text);
    if (static_cast<qsizetype>(edit->newText_.size()) < bytes) {
        edit->newText_.resize(static_cast<std::size_t>(bytes));
    }
    // One pass decodes the text and counts the units of each row for its offsets.
    auto* const start = reinterpret_cast<QChar*>(edit->newText_.data());
    QChar* out = start;
    QStringDecoder decoder(QStringDecoder::Utf8);
    std::size_t rows = 0;
    text.trackUtf16([&](std::string_view row) {
        if (rows++ > 0) {
            *out++ = u'\n';
        }
        // Most rows are ASCII: widened in a loop the compiler turns into vector code, and decoded only otherwise.
        auto* const wide = reinterpret_cast<char16_t*>(out);
        unsigned char seen = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto byte = static_cast<unsigned char>(row[i]);
            seen |= byte;
            wide[i] = byte;
        }
        QChar* const rowStart = out;
        out = seen < 0x80 ? out + row.size()
                          : decoder.appendToBuffer(out, QByteArrayView(row.data(), static_cast<qsizetype>(row.size())));
        return static_cast<std::size_t>(out - rowStart);
    });
    const QString now = QString::fromRawData(start, out - start);
    const auto units = static_cast<std::size_t>(clampedInt(unitsBefore));
    if (edit->oldSpaces_.size() < units) {
        edit->oldSpaces_.resize(units, u' ');
    }
    const QString before =
        QString::fromRawData(reinterpret_cast<const QChar*>(edit->oldSpaces_.data()), static_cast<qsizetype>(units));
    if (before.isEmpty() && !now.isEmpty()) {
        send(QAccessibleTextInsertEvent(edit, 0, now));
    } else if (!before.isEmpty() && now.isEmpty()) {
        send(QAccessibleTextRemoveEvent(edit, 0, before));
    } else if (!before.isEmpty()) {
        send(QAccessibleTextUpdateEvent(edit, 0, before, now));
    }
}

MemoryTextEdit* MemoryTextAccessible::edit() const {
    return static_cast<MemoryTextEdit*>(widget());
}

QAccessible::State MemoryTextAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.editable = true;
    return state;
}

QString MemoryTextAccessible::text(QAccessible::Text type) const {
    return type == QAccessible::Value ? wholeText(edit()->text_) : QAccessibleWidget::text(type);
}

void MemoryTextAccessible::setText(QAccessible::Text type, const QString& text) {
    if (type == QAccessible::Value) {
        edit()->setPlainText(text);
    } else {
        QAccessibleWidget::setText(type, text);
    }
}

void* MemoryTextAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

void MemoryTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && edit()->hasSelection()) {
        const auto [from, to] = std::minmax(edit()->anchor_, edit()->caret_);
        *startOffset = clampedInt(edit()->utf16Offset(from));
        *endOffset = clampedInt(edit()->utf16Offset(to));
    }
}

int MemoryTextAccessible::selectionCount() const {
    return edit()->hasSelection() ? 1 : 0;
}

void MemoryTextAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void MemoryTextAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) {
        edit()->setSelection(edit()->caret_, edit()->caret_);
    }
}

void MemoryTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) {
        edit()->setSelection(edit()->utf16Place(startOffset), edit()->utf16Place(endOffset));
    }
}

int MemoryTextAccessible::cursorPosition() const {
    return clampedInt(edit()->utf16Offset(edit()->caret_));
}

void MemoryTextAccessible::setCursorPosition(int position) {
    edit()->moveCaret(edit()->utf16Place(position), MemoryTextEdit::Move::Keep);
}

QString MemoryTextAccessible::text(int startOffset, int endOffset) const {
    const RowPos from = edit()->utf16Place(startOffset);
    const RowPos to = edit()->utf16Place(std::max(startOffset, endOffset));
    return QString::fromStdString(edit()->text_.text(from, to));
}

int MemoryTextAccessible::characterCount() const {
    edit()->text_.trackUtf16(true);
    return clampedInt(edit()->text_.utf16Size());
}

std::pair<int, int> MemoryTextAccessible::unitAt(int offset, QAccessible::TextBoundaryType type) const {
    const int count = characterCount();
    if (type == QAccessible::NoBoundary) {
        return {0, count};
    }
    const bool lines = type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary;
    if (offset < 0 || offset > count || (offset == count && !lines)) {
        return {count, count};
    }
    MemoryTextEdit& text = *edit();
    const RowPos at = text.utf16Place(offset);
    const int rowStart = clampedInt(text.utf16Offset({at.row, 0}));
    const int rowEnd = rowStart + clampedInt(utf16Length(text.text_.row(at.row)));
    if (lines) {
        return {rowStart, rowEnd}; // a row is both, its line break not in it, as in Qt's own text boxes
    }
    const int placed = clampedInt(text.utf16Offset(at));
    if (placed == rowEnd) {
        return {rowEnd, rowEnd + 1}; // the line break is a unit of its own
    }
    // Characters (as drawn: a letter with its accents), words and sentences end within their row.
    const QString row = fromUtf8(text.text_.row(at.row));
    QTextBoundaryFinder finder(finderType(type), row);
    finder.setPosition(placed - rowStart);
    const bool startsHere = finder.isAtBoundary() && (type == QAccessible::CharBoundary ||
                                                      (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem));
    const qsizetype start = startsHere ? placed - rowStart : std::max<qsizetype>(finder.toPreviousBoundary(), 0);
    finder.setPosition(placed - rowStart);
    const qsizetype end = finder.toNextBoundary();
    return {rowStart + static_cast<int>(start), end < 0 ? rowEnd : rowStart + static_cast<int>(end)};
}

QString MemoryTextAccessible::unitText(std::pair<int, int> unit, int* startOffset, int* endOffset) const {
    if (unit.first >= unit.second) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = unit.first;
    *endOffset = unit.second;
    return text(unit.first, unit.second);
}

QString MemoryTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const {
    return unitText(unitAt(offset, boundaryType), startOffset, endOffset);
}

QString MemoryTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                               int* endOffset) const {
    if (boundaryType == QAccessible::NoBoundary) {
        return unitText({0, 0}, startOffset, endOffset); // the whole text has nothing before it
    }
    const std::pair<int, int> at = unitAt(std::min(offset, characterCount()), boundaryType);
    return unitText(at.first > 0 ? unitAt(at.first - 1, boundaryType) : std::pair{0, 0}, startOffset, endOffset);
}

QString MemoryTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                              int* endOffset) const {
    if (boundaryType == QAccessible::NoBoundary) {
        return unitText({0, 0}, startOffset, endOffset); // nor after it
    }
    const std::pair<int, int> at = unitAt(offset, boundaryType);
    std::pair<int, int> after = unitAt(at.second, boundaryType);
    if (after == at) {
        after = unitAt(at.second + 1, boundaryType); // past the line break that ends a row
    }
    return unitText(after, startOffset, endOffset);
}

QRect MemoryTextAccessible::characterRect(int offset) const {
    const QRect inViewport = edit()->characterRect(edit()->utf16Place(offset));
    return QRect(edit()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

int MemoryTextAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint at = edit()->viewport()->mapFromGlobal(point);
    if (!edit()->viewport()->rect().contains(at)) {
        return -1;
    }
    return clampedInt(edit()->utf16Offset(edit()->placeAt(at)));
}

void MemoryTextAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The end first, then the start, so that a substring wider than the view shows its beginning.
    edit()->ensureVisible(edit()->utf16Place(endIndex));
    edit()->ensureVisible(edit()->utf16Place(startIndex));
}

QString MemoryTextAccessible::attributes(int, int* startOffset, int* endOffset) const {
    // Plain text: one run without attributes.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void MemoryTextAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, {});
}

void MemoryTextAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void MemoryTextAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    edit()->editRange(edit()->utf16Place(startOffset), edit()->utf16Place(endOffset),
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace vessa::ui
