#include "memory_text_edit.h"

#include "core/text_file.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vessa::ui {

namespace {

constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";

// A block is laid out whole whenever one of its rows changes, so blocks stay small: a few dozen short rows. A
// thousand blocks per megabyte keep Qt's per-block costs, which made a million rows take seconds, out of sight.
constexpr int kRowsPerBlock = 64;
constexpr std::size_t kBytesPerBlock = 4096;

// Reports whether a document filled with the lines of text holds them character for character: valid UTF-8 with
// nothing that the document reads as a block break (U+2029 and the frame marks U+FDD0 and U+FDD1) or drops (a
// byte-order mark that begins a block; any is enough to give up). Line breaks play no part in it.
bool shownAsIs(std::string_view text) {
    const auto holds = [text](std::string_view character) { return text.find(character) != std::string::npos; };
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8() && !holds("\xE2\x80\xA9") &&
           !holds("\xEF\xB7\x90") && !holds("\xEF\xB7\x91") && !holds("\xEF\xBB\xBF");
}

// Reports whether every line of text, the last included, ends in CR LF, with no CR or LF alone.
bool crlfAfterEachLine(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    if (!text.ends_with("\r\n")) {
        return false;
    }
    std::size_t breaks = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') {
            return false;
        }
        ++breaks;
    }
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) == breaks;
}

// Returns the lines joined, each followed by LF; size is about as many bytes as that takes.
LargeString joinedLines(std::size_t size, const MemoryTextEdit::ForEachLine& forEachLine) {
    // In huge pages: filling 64 MB of fresh small pages took longer than all the rest.
    LargeString text;
    text.reserve(size);
    forEachLine([&text](std::string_view line) {
        text += line;
        text += '\n';
    });
    return text;
}

// Returns the text that utf8Text() gives for a document filled with these lines, when it can be told from the lines
// alone; otherwise returns nothing.
std::optional<LargeString> textOfLines(std::size_t size, const MemoryTextEdit::ForEachLine& forEachLine) {
    LargeString text = joinedLines(size, forEachLine);
    if (!shownAsIs(text)) {
        return std::nullopt;
    }
    return text;
}

// Fills an empty document with rows, a line break between each two, in one edit without undo.
class DocumentFiller {
public:
    DocumentFiller(QTextDocument& document, bool pack) : cursor_(&document), pack_(pack) { cursor_.beginEditBlock(); }

    void addRow(std::string_view row) {
        if (started_) {
            if (pack_ && rows_ < kRowsPerBlock && block_.size() < kBytesPerBlock) {
                block_ += kLineSeparator;
            } else {
                endBlock();
                cursor_.insertBlock();
            }
        }
        started_ = true;
        // Checked here, where the row is read anyway: the rows may come from all over memory.
        if (pack_ && row.find(kLineSeparator) != std::string_view::npos) {
            separatorInRow_ = true;
        }
        block_ += row;
        ++rows_;
    }

    /// Reports whether a row held a line separator while packing; the rows must then be filled in unpacked.
    bool separatorInRow() const { return separatorInRow_; }

    /// Returns the number of rows in each block.
    std::vector<int> finish() {
        endBlock();
        cursor_.endEditBlock();
        return std::move(rowsPerBlock_);
    }

private:
    void endBlock() {
        if (!block_.empty()) {
            cursor_.insertText(QString::fromUtf8(block_.data(), static_cast<qsizetype>(block_.size())));
        }
        rowsPerBlock_.push_back(std::max(rows_, 1));
        block_.clear();
        rows_ = 0;
    }

    QTextCursor cursor_;
    bool pack_;
    bool started_ = false;
    bool separatorInRow_ = false;
    std::string block_;
    int rows_ = 0;
    std::vector<int> rowsPerBlock_;
};

std::unique_ptr<QTextDocument> newDocument(const QFont& font) {
    auto document = std::make_unique<QTextDocument>();
    // The layout comes first: a document without one would lay every block out for its default layout as it fills.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setDefaultFont(font);
    document->setUndoRedoEnabled(false);
    return document;
}

std::vector<int> rowCounts(const QTextDocument& document) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        rows.push_back(block.lineCount());
    }
    return rows;
}

// The plain text layout counts one row for each block that it has not laid out yet, and the vertical scroll bar
// counts rows: blocks not yet shown get their real number of rows back, or the bar would span blocks.
void restoreRowCounts(QTextDocument& document, const std::vector<int>& rows) {
    if (rows.size() != static_cast<std::size_t>(document.blockCount())) {
        return;
    }
    bool changed = false;
    std::size_t index = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++index) {
        if (block.layout()->lineCount() == 0 && block.lineCount() != rows[index]) {
            block.setLineCount(rows[index]);
            changed = true;
        }
    }
    if (changed) {
        QAbstractTextDocumentLayout* layout = document.documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
}

// Calls its argument with each line of text, cut at CR LF, LF and CR.
MemoryTextEdit::ForEachLine linesOfFile(std::string_view text) {
    return [text](const std::function<void(std::string_view)>& addRow) {
        vessa::scan_lines(text, [&](const char* begin, const char* end) {
            addRow(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        });
    };
}

} // namespace

MemoryTextEdit::MemoryTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Follows whichever document is shown; a new one is only shown after its text is set.
    connect(this, &QPlainTextEdit::textChanged, this, &MemoryTextEdit::forgetText);
}

void MemoryTextEdit::setLines(std::string_view text) {
    showPrepared(prepare(text.size(), linesOfFile(text), false));
}

void MemoryTextEdit::setLines(LargeString text, std::size_t start) {
    // Nothing of the text shown so far may stay known, or showing the new one would let go of the new file.
    textKnown_ = false;
    text_ = LargeString();
    dropSource();
    source_ = std::move(text);
    sourceStart_ = start;
    // The file is looked through on another core while this one fills the document, so that a save right after
    // opening need not wait for it.
    sourceLook_ = std::async(std::launch::async, [file = source()] {
                      return SourceShape{shownAsIs(file), crlfAfterEachLine(file)};
                  }).share();
    showDocument(prepare(source().size(), linesOfFile(source()), false));
    sourceKnown_ = true;
}

MemoryTextEdit::Prepared MemoryTextEdit::prepareRows(const std::vector<std::string_view>& lines) const {
    std::size_t size = lines.size();
    for (const std::string_view line : lines) {
        size += line.size();
    }
    return prepare(
        size,
        [&lines](const std::function<void(std::string_view)>& addRow) {
            for (const std::string_view line : lines) {
                addRow(line);
            }
        },
        true);
}

MemoryTextEdit::Prepared MemoryTextEdit::prepare(std::size_t size, const ForEachLine& forEachLine,
                                                 bool withText) const {
    // A line separator in a line must stay a character of its line: then each row gets a block of its own. Such a
    // memory is rare enough that finding out only while packing, and starting again, costs nothing that matters.
    // The text that utf8Text() will give is made on another core while this one fills the document.
    std::future<std::optional<LargeString>> text;
    if (withText) {
        text = std::async(std::launch::async, [size, &forEachLine] { return textOfLines(size, forEachLine); });
    }
    Prepared prepared;
    for (const bool pack : {true, false}) {
        prepared.document = newDocument(font());
        prepared.packed = pack;
        DocumentFiller filler(*prepared.document, pack);
        forEachLine([&](std::string_view line) { filler.addRow(line); });
        filler.addRow({}); // the empty row after the last line break
        prepared.rowsPerBlock = filler.finish();
        if (!filler.separatorInRow()) {
            break;
        }
    }
    if (std::optional<LargeString> known = withText ? text.get() : std::nullopt) {
        prepared.text = std::move(*known);
        prepared.textKnown = true;
    }
    return prepared;
}

void MemoryTextEdit::showPrepared(Prepared text) {
    showDocument(std::move(text));
    dropSource();
}

void MemoryTextEdit::showDocument(Prepared text) {
    QTextDocument* shown = text.document.release();
    shown->setParent(this);
    shown->setUndoRedoEnabled(true);
    // The first document belongs to the text box itself, which deletes it when it gets another.
    QTextDocument* previous = document()->parent() == this ? document() : nullptr;
    setDocument(shown);
    delete previous;
    packed_ = text.packed;
    if (packed_) {
        restoreRowCounts(*shown, text.rowsPerBlock);
    }
    text_ = std::move(text.text);
    textKnown_ = text.textKnown;
}

void MemoryTextEdit::forgetText() {
    if (textKnown_ || sourceKnown_) {
        textKnown_ = false;
        text_ = LargeString(); // its memory too
        dropSource();
    }
}

std::string_view MemoryTextEdit::utf8Text() const {
    if (textKnown_) {
        return text_;
    }
    if (sourceKnown_) {
        const bool shown = sourceShape().shownAsIs;
        if (shown) {
            text_ = joinedLines(source().size(), linesOfFile(source()));
        }
        dropSource();
        if (shown) {
            textKnown_ = true;
            return text_;
        }
    }
    text_.clear();
    text_.reserve(static_cast<std::size_t>(document()->characterCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            text_ += '\n';
        }
        QString row = block.text();
        if (packed_) {
            row.replace(QChar::LineSeparator, u'\n');
        }
        const QByteArray utf8 = row.toUtf8();
        text_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    textKnown_ = true;
    return text_;
}

std::string_view MemoryTextEdit::source() const {
    return std::string_view(source_).substr(sourceStart_);
}

const MemoryTextEdit::SourceShape& MemoryTextEdit::sourceShape() const {
    return sourceLook_.get();
}

void MemoryTextEdit::dropSource() const {
    if (sourceLook_.valid()) {
        sourceLook_.wait();
        sourceLook_ = {};
    }
    source_ = LargeString(); // its memory too
    sourceKnown_ = false;
}

std::optional<std::string_view> MemoryTextEdit::fileText() const {
    if (sourceKnown_ && sourceShape().shownAsIs && sourceShape().crlfAfterEachLine) {
        return source();
    }
    return std::nullopt;
}

std::function<bool(std::string_view&)> MemoryTextEdit::lines() const {
    if (sourceKnown_ && sourceShape().shownAsIs) {
        return [cut = LineCutter(source())](std::string_view& line) mutable { return cut.next(line); };
    }
    return [text = utf8Text(), start = std::size_t{0}](std::string_view& line) mutable {
        if (start >= text.size()) {
            return false;
        }
        const std::size_t end = std::min(text.find('\n', start), text.size());
        line = text.substr(start, end - start);
        start = end + 1;
        return true;
    };
}

QString MemoryTextEdit::searchText() const {
    // The raw text keeps what toPlainText() would rewrite (no-break spaces), so positions and hits see the
    // characters as typed; only the line breaks become LF.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (packed_) {
        text.replace(QChar::LineSeparator, u'\n');
    }
    return text;
}

qsizetype MemoryTextEdit::find(const QString& needle, qsizetype from) const {
    // The text of the blocks from the one that holds from on is searched a block at a time; what stays of it is only
    // the end that could still begin an occurrence. A needle longer than a few blocks would be searched again with
    // each of them: the whole text is made for it instead.
    constexpr qsizetype kLongNeedle = 16 * static_cast<qsizetype>(kBytesPerBlock);
    if (from > document()->characterCount() - 1) {
        return -1;
    }
    if (needle.size() > kLongNeedle || needle.isEmpty() || from < 0) {
        return searchText().indexOf(needle, from);
    }
    // Only a needle with a line break or a line separator in it can tell our line separators from line breaks.
    const bool breaksMatter = packed_ && (needle.contains(u'\n') || needle.contains(QChar::LineSeparator));
    QTextBlock block = document()->findBlock(static_cast<int>(from));
    QString window;
    qsizetype start = block.position(); // where window begins in the text
    for (; block.isValid(); block = block.next()) {
        QString text = block.text();
        if (breaksMatter) {
            text.replace(QChar::LineSeparator, u'\n');
        }
        window += text;
        if (block.next().isValid()) {
            window += u'\n';
        }
        const qsizetype hit = window.indexOf(needle, std::max(from - start, qsizetype{0}));
        if (hit >= 0) {
            return start + hit;
        }
        const qsizetype dropped = std::max(window.size() - (needle.size() - 1), qsizetype{0});
        window.remove(0, dropped);
        start += dropped;
    }
    return -1;
}

void MemoryTextEdit::unpack() {
    // A line separator typed or pasted is a character of its line; from now on each row gets a block of its own, so
    // that it can be told from the line breaks. Rare enough that the time it takes on a large memory does not matter.
    const QTextCursor cursor = textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    const int top = verticalScrollBar()->value();
    const std::string text(utf8Text()); // a copy: showing the new document replaces the kept text
    Prepared prepared;
    prepared.document = newDocument(font());
    {
        DocumentFiller filler(*prepared.document, false);
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find('\n', start);
            filler.addRow(std::string_view(text).substr(start, end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        prepared.rowsPerBlock = filler.finish();
    }
    showPrepared(std::move(prepared));
    // Every line break is still one character, so the positions are the same.
    QTextCursor restored(document());
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(restored);
    verticalScrollBar()->setValue(top);
}

void MemoryTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        // Shift+Enter would put a line separator into the line: a new row on the screen, but not in the file.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QPlainTextEdit::keyPressEvent(&enter);
        event->setAccepted(enter.isAccepted());
        return;
    }
    if (packed_ && event->text().contains(QChar::LineSeparator)) {
        unpack();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoryTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (packed_ && event->commitString().contains(QChar::LineSeparator)) {
        unpack();
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void MemoryTextEdit::insertFromMimeData(const QMimeData* source) {
    if (packed_ && source->hasText() && source->text().contains(QChar::LineSeparator)) {
        unpack();
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void MemoryTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        sinceDoubleClick_.start();
        doubleClickAt_ = event->position().toPoint();
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void MemoryTextEdit::mousePressEvent(QMouseEvent* event) {
    const bool tripleClick =
        event->button() == Qt::LeftButton && sinceDoubleClick_.isValid() &&
        sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
        (event->position().toPoint() - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
    sinceDoubleClick_.invalidate();
    if (packed_ && tripleClick) {
        // A triple click selects a block, which here holds many rows: select the row, as for a block of one row.
        QTextCursor row = cursorForPosition(event->position().toPoint());
        row.movePosition(QTextCursor::StartOfLine);
        row.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        row.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        setTextCursor(row);
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void MemoryTextEdit::resizeEvent(QResizeEvent* event) {
    if (!packed_) {
        QPlainTextEdit::resizeEvent(event);
        return;
    }
    // A new width makes the text box lay the whole text out anew, which forgets how many rows each block has.
    const std::vector<int> rows = rowCounts(*document());
    QPlainTextEdit::resizeEvent(event);
    restoreRowCounts(*document(), rows);
}

} // namespace vessa::ui
