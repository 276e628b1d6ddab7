#include "memory_editor.h"

#include "ui_memory_editor.h"

#include "core/chat_engine.h"
#include "core/memory_store.h"
#include "ui/error_box.h"
#include "ui/memory_text_edit.h"
#include "ui/typed_key.h"

#include <QAction>
#include <QCollator>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int searchPanelHeight = 70;

QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The search box's raw text keeps what toPlainText() would rewrite (no-break spaces, line separators), so the
// search sees the characters as typed; only the paragraph breaks become LF.
QString plainText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Sorting keeps indices into the lines; stable, so the first of a run of equal lines is the one that comes first in
// the file.
template <class Less, class Same> std::vector<std::uint32_t> keepSortedUnique(std::size_t count, Less less, Same same) {
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(), less);
    order.erase(std::unique(order.begin(), order.end(), same), order.end());
    return order;
}

QString fromUtf8(std::string_view line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// Writes lines under the writing rules (CR LF after each, in the encoding and with the mark of format) a mebibyte
// at a time, so that a large memory needs no second copy. next_line sets its argument and returns true for each
// line in turn, then returns false.
void writeLines(const std::function<bool(std::string_view&)>& next_line, vessa::TextFormat format,
                const std::filesystem::path& path) {
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    std::string piece;
    std::string encoded;
    bool first = true;
    bool more = true;
    vessa::write_file_atomic(path, [&]() -> std::string_view {
        piece.clear();
        std::string_view line;
        while (more && piece.size() < kPieceSize) {
            more = next_line(line);
            if (more) {
                piece += line;
                piece += "\r\n";
            }
        }
        // The mark goes before the first piece only; pieces end after whole lines, so no character is split.
        const bool mark = std::exchange(first, false) && format.bom;
        if (piece.empty() && !mark) {
            return {};
        }
        encoded = vessa::encode_text(piece, vessa::TextFormat{format.encoding, mark});
        return encoded;
    });
}

// Calls back with the lines of a text whose line breaks are LF; a break at the very end adds no empty line.
std::function<bool(std::string_view&)> linesOf(std::string_view text) {
    return [text, start = std::size_t{0}](std::string_view& line) mutable {
        if (start >= text.size()) {
            return false;
        }
        const std::size_t end = std::min(text.find('\n', start), text.size());
        line = text.substr(start, end - start);
        start = end + 1;
        return true;
    };
}

} // namespace

namespace vessa::ui {

std::vector<std::uint32_t> sortedUniqueOrder(const vessa::MemoryStore& lines, const QCollator& collator) {
    const std::size_t count = lines.size();
    if (collator.locale().language() == QLocale::C) {
        // The C locale has no collation rules, and its sort keys would not ignore case: compare the case-folded
        // code points, which is what the C locale's case-insensitive comparison amounts to.
        std::vector<std::string> keys;
        keys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            keys.push_back(fromUtf8(lines[i]).toCaseFolded().toStdString());
        }
        return keepSortedUnique(
            count, [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; },
            [&](std::uint32_t a, std::uint32_t b) { return keys[a] == keys[b]; });
    }
    // A collator without a working back end hands out empty keys that would make every line a duplicate.
    const bool keysWork = collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("b"))) != 0;
    if (keysWork) {
        // One key per line is far cheaper than collating the strings again in every comparison.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            keys.push_back(collator.sortKey(fromUtf8(lines[i])));
        }
        return keepSortedUnique(
            count, [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; },
            [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) == 0; });
    }
    std::vector<QString> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back(fromUtf8(lines[i]));
    }
    return keepSortedUnique(
        count, [&](std::uint32_t a, std::uint32_t b) { return collator.compare(texts[a], texts[b]) < 0; },
        [&](std::uint32_t a, std::uint32_t b) { return collator.compare(texts[a], texts[b]) == 0; });
}

} // namespace vessa::ui

TForm2::TForm2(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    // Designer keeps no position for a top-level window, and sizes fonts in points where the design is in pixels.
    move(246, 154);
    ui->Memo1->setFont(pixelFont(QStringLiteral("Segoe UI"), 16));
    ui->Memo2->setFont(pixelFont(QStringLiteral("Segoe UI"), 16));
    // The search panel keeps its height when the window is resized; only the splitter changes it.
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setStretchFactor(1, 0);
    ui->Splitter1->setSizes({height() - searchPanelHeight, searchPanelHeight});

    ui->Memo2->installEventFilter(this);
    ui->Memo2->viewport()->installEventFilter(this);
    connect(ui->MenuItem1, &QAction::triggered, this, &TForm2::MenuItem1Click);
    connect(ui->MenuItem2, &QAction::triggered, this, &TForm2::MenuItem2Click);
}

TForm2::~TForm2() = default;

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Memo2 && event->type() == QEvent::KeyPress) {
        const auto& press = static_cast<const QKeyEvent&>(*event);
        // Keys that type no character are not key presses to the handler.
        QChar Key = vessa::ui::typedCharacter(press);
        if (Key.isNull()) {
            return false;
        }
        Memo2KeyPress(Key);
        return Key.isNull();
    }
    // Clicks land on the viewport, not on the text box itself.
    if (watched == ui->Memo2->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Memo2Click();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm2::loadMemory() {
    const std::string bytes = vessa::read_file(vessa::path_in_cwd("memory.txt"));
    vessa::TextFormat format;
    std::string decoded;
    std::string_view text = bytes;
    // UTF-8 is shown straight from the bytes read; only UTF-16 needs a decoded copy.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        decoded = vessa::decode_text(bytes, format);
        text = decoded;
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        format = {vessa::Encoding::Utf8, true};
        text.remove_prefix(3);
    }
    ui->Memo1->setLines(text);
    memoryFormat_ = format;
}

void TForm2::saveMemory() {
    const std::string text = ui->Memo1->utf8Text();
    writeLines(linesOf(text), memoryFormat_, vessa::path_in_cwd("memory.txt"));
}

void TForm2::FormActivate() {
    vessa::ui::guarded([this] {
        loadMemory();
        ui->Memo1->moveCursor(QTextCursor::End);
        ui->Memo1->ensureCursorVisible();
        ui->Memo1->setFocus();
        QCoreApplication::processEvents();
        CURPOS = 1;
    });
}

void TForm2::Memo2KeyPress(QChar& Key) {
    if (Key != u'\r') {
        return;
    }
    Key = QChar();
    const QString S = plainText(*ui->Memo2);
    const QString T = ui->Memo1->searchText();
    const qsizetype from = CURPOS - 1;
    if (S.isEmpty() || from > T.size()) {
        return;
    }
    const qsizetype found = T.indexOf(S, from);
    if (found < 0) {
        return;
    }
    QTextCursor selection(ui->Memo1->document());
    selection.setPosition(static_cast<int>(found));
    selection.setPosition(static_cast<int>(found + S.size()), QTextCursor::KeepAnchor);
    ui->Memo1->setTextCursor(selection);
    ui->Memo1->ensureCursorVisible();
    ui->Memo1->setFocus();
    // One past the hit's 1-based start, so overlapping occurrences are found too.
    CURPOS = static_cast<std::int32_t>(found + 2);
}

void TForm2::Memo2Click() {
    CURPOS = 1;
}

void TForm2::MenuItem1Click() {
    vessa::ui::guarded([this] {
        saveMemory();
        vessa::MemoryStore TEMPDATA;
        TEMPDATA.load(vessa::path_in_cwd("memory.txt"));
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        const std::vector<std::uint32_t> order = vessa::ui::sortedUniqueOrder(TEMPDATA, collator);
        std::size_t next = 0;
        writeLines(
            [&](std::string_view& line) {
                if (next == order.size()) {
                    return false;
                }
                line = TEMPDATA[order[next++]];
                return true;
            },
            TEMPDATA.format(), vessa::path_in_cwd("memory.txt"));
        loadMemory();
        QCoreApplication::processEvents();
    });
}

void TForm2::MenuItem2Click() {
    vessa::ui::guarded([this] {
        saveMemory();
        QCoreApplication::processEvents();
        close();
    });
}
