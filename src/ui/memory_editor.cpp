#include "memory_editor.h"

#include "ui_memory_editor.h"

#include "core/error.h"
#include "core/file_write.h"
#include "core/memory_store.h"
#include "core/text_encoding.h"
#include "core/text_file.h"
#include "ui/error_box.h"
#include "ui/line_sort.h"
#include "ui/memory_text_edit.h"
#include "ui/typed_key.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vessa::ui {

namespace {

constexpr int kSearchPanelHeight = 70;

QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The search box's raw text keeps what toPlainText() would rewrite (no-break spaces, line separators), so the
// search sees the characters as typed; only the paragraph breaks become LF.
QString plainText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Writes lines under the writing rules (CR LF after each, in the encoding and with the mark of format) a mebibyte
// at a time, so that a large memory needs no second copy. next_line sets its argument and returns true for each
// line in turn, then returns false; it is called on a helper thread, which makes the next piece while one is written.
void writeLines(const std::function<bool(std::string_view&)>& next_line, vessa::TextFormat format,
                const std::filesystem::path& path) {
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    bool more = true;
    const auto makePiece = [&] {
        std::string piece;
        piece.reserve(kPieceSize + 4096);
        std::string_view line;
        while (more && piece.size() < kPieceSize) {
            more = next_line(line);
            if (more) {
                piece += line;
                piece += "\r\n";
            }
        }
        return piece;
    };
    std::future<std::string> next = std::async(std::launch::async, makePiece);
    std::string piece;
    std::string encoded;
    bool first = true;
    vessa::write_file_atomic(path, [&]() -> std::string_view {
        piece = next.valid() ? next.get() : std::string();
        if (more) {
            next = std::async(std::launch::async, makePiece);
        }
        // The mark goes before the first piece only; pieces end after whole lines, so no character is split.
        const bool mark = std::exchange(first, false) && format.bom;
        if (piece.empty() && !mark) {
            return {};
        }
        if (format.encoding == vessa::Encoding::Utf8 && !mark) {
            return piece; // already as it is written
        }
        encoded = vessa::encode_text(piece, vessa::TextFormat{format.encoding, mark});
        return encoded;
    });
}

// Returns what writes the text area's lines as writeLines does, taking all it needs from the text area now, so that
// it may run on another thread. A UTF-8 file that the text area holds unchanged and that already has CR LF after each
// line is written as it was read, which spares cutting and joining a large memory.
std::function<void()> textWriter(const MemoryTextEdit& area, vessa::TextFormat format,
                                 const std::filesystem::path& path) {
    const std::optional<std::string_view> text =
        format.encoding == vessa::Encoding::Utf8 ? area.fileText() : std::nullopt;
    if (!text) {
        return [lines = area.lines(), format, path] { writeLines(lines, format, path); };
    }
    return [text = *text, mark = format.bom, path]() mutable {
        std::string_view first = mark ? "\xEF\xBB\xBF" : "";
        vessa::write_file_atomic(path, [&]() -> std::string_view {
            return !first.empty() ? std::exchange(first, {}) : std::exchange(text, {});
        });
    };
}

std::function<bool(std::string_view&)> linesOf(std::span<const std::string_view> lines) {
    return [lines, next = std::size_t{0}](std::string_view& line) mutable {
        if (next == lines.size()) {
            return false;
        }
        // Sorted lines lie all over the memory: asking for those a little ahead early hides most of the wait for them.
        constexpr std::size_t kAhead = 16;
        if (next + kAhead < lines.size()) {
            __builtin_prefetch(lines[next + kAhead].data());
        }
        line = lines[next++];
        return true;
    };
}

// Reports whether reading back what writeLines writes gives exactly these lines in this format, for lines that hold
// no line break: the start is not taken for a byte-order mark, and every character survives the encoding.
bool readsBack(std::span<const std::string_view> lines, vessa::TextFormat format) {
    if (format.encoding != vessa::Encoding::Utf8) {
        for (const std::string_view line : lines) {
            if (!vessa::round_trips(line, format)) {
                return false;
            }
        }
    }
    return lines.empty() || vessa::round_trips(std::string(lines.front()) + "\r\n", format);
}

// Fails as reading the file would fail when it cannot be opened.
void checkReadable(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw vessa::Error("Unable to open file \"" + path.string() + "\": " + std::strerror(errno));
    }
    ::close(fd);
}

} // namespace

MemoryEditor::MemoryEditor(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MemoryEditor>()) {
    ui->setupUi(this);
    // Designer keeps no position for a top-level window, and sizes fonts in points where the design is in pixels.
    move(246, 154);
    ui->memoryText->setFont(pixelFont(QStringLiteral("Segoe UI"), 16));
    ui->searchBox->setFont(pixelFont(QStringLiteral("Segoe UI"), 16));
    // The search panel keeps its height when the window is resized; only the splitter changes it.
    ui->editorSplitter->setStretchFactor(0, 1);
    ui->editorSplitter->setStretchFactor(1, 0);
    ui->editorSplitter->setSizes({height() - kSearchPanelHeight, kSearchPanelHeight});

    ui->searchBox->installEventFilter(this);
    ui->searchBox->viewport()->installEventFilter(this);
    connect(ui->sortAction, &QAction::triggered, this, &MemoryEditor::sortMemory);
    connect(ui->saveAndExitAction, &QAction::triggered, this, &MemoryEditor::saveAndExit);
}

MemoryEditor::~MemoryEditor() = default;

bool MemoryEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->searchBox && event->type() == QEvent::KeyPress) {
        // Keys that type no character are not key presses to the handler.
        const QChar key = typedCharacter(static_cast<const QKeyEvent&>(*event));
        return !key.isNull() && searchKeyPressed(key) == KeyHandling::Swallow;
    }
    // Clicks land on the viewport, not on the text box itself; a click restarts the search at the top.
    if (watched == ui->searchBox->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton) {
        searchPosition_ = 1;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MemoryEditor::loadMemory() {
    // The order being made reads the file that the text area is about to let go.
    waitForIdleWork();
    sortOrder_ = {};
    // Read as the engine reads it, into huge pages: a large memory in small fresh pages took ten times as long.
    vessa::FileStamp stamp;
    vessa::LargeString bytes = vessa::read_file(vessa::path_in_cwd("memory.txt"), stamp);
    vessa::TextFormat format;
    // UTF-8 is shown straight from the bytes read; only UTF-16 needs a decoded copy.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const std::string decoded = vessa::decode_text(bytes, format);
        bytes = vessa::LargeString(decoded.begin(), decoded.end());
        ui->memoryText->setLines(std::move(bytes), 0);
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        format = {vessa::Encoding::Utf8, true};
        ui->memoryText->setLines(std::move(bytes), 3);
    } else {
        ui->memoryText->setLines(std::move(bytes), 0);
    }
    memoryFormat_ = format;
    prepareSortOrder(stamp);
}

// A memory is most often sorted as it was opened: the order of its lines is made on other cores while the user looks
// at them, so that Sort is left with writing them.
void MemoryEditor::prepareSortOrder(FileStamp stamp) {
    const std::optional<std::string_view> text =
        memoryFormat_.encoding == vessa::Encoding::Utf8 ? ui->memoryText->fileText() : std::nullopt;
    if (!text) {
        return;
    }
    sortOrder_ = std::async(std::launch::async, [text = *text, stamp, locale = QLocale()] {
        SortOrder sort{text, stamp, locale, {}, {}};
        // The text holds no line break but the CR LF after each line.
        sort.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        vessa::LineCutter<vessa::LineBreaks::LfOrCrLf> cut(text);
        for (std::string_view line; cut.next(line);) {
            sort.lines.push_back(line);
        }
        sort.order = sortedUniqueOrder(sort.lines, locale);
        return sort;
    });
}

// The order made while the user looked at the text, while it holds: the text area still shows the file it was made
// from unchanged (a change lets go of the file's text), sorted in the same locale. When making it failed, Sort makes
// it again and reports what fails.
std::optional<MemoryEditor::SortOrder> MemoryEditor::preparedSortOrder() {
    if (!sortOrder_.valid()) {
        return std::nullopt;
    }
    SortOrder sort;
    try {
        sort = sortOrder_.get();
    } catch (...) {
        return std::nullopt;
    }
    const std::optional<std::string_view> text = ui->memoryText->fileText();
    if (!text || text->data() != sort.text.data() || text->size() != sort.text.size() || sort.locale != QLocale()) {
        return std::nullopt;
    }
    return sort;
}

void MemoryEditor::waitForIdleWork() {
    if (sortOrder_.valid()) {
        sortOrder_.wait();
    }
}

void MemoryEditor::saveMemory() {
    textWriter(*ui->memoryText, memoryFormat_, vessa::path_in_cwd("memory.txt"))();
}

void MemoryEditor::activate() {
    guarded([this] {
        loadMemory();
        ui->memoryText->moveCaretToEnd();
        ui->memoryText->ensureCaretVisible();
        ui->memoryText->setFocus();
        QCoreApplication::processEvents();
        searchPosition_ = 1;
    });
}

KeyHandling MemoryEditor::searchKeyPressed(QChar key) {
    if (key != u'\r') {
        return KeyHandling::Type;
    }
    findNext();
    return KeyHandling::Swallow;
}

void MemoryEditor::findNext() {
    const QString searched = plainText(*ui->searchBox);
    if (searched.isEmpty()) {
        return;
    }
    // The text area's text is read from the search position on, as far as the hit, rather than made whole at every
    // Enter; from past its end nothing is found. Positions count bytes of UTF-8.
    const qsizetype found = ui->memoryText->find(searched, searchPosition_ - 1);
    if (found < 0) {
        return;
    }
    ui->memoryText->select(found, searched.toUtf8().size());
    ui->memoryText->ensureCaretVisible();
    ui->memoryText->setFocus();
    // One past the hit's 1-based start, so overlapping occurrences are found too.
    searchPosition_ = static_cast<std::int32_t>(found + 2);
}

void MemoryEditor::sortMemory() {
    guarded([this] {
        const std::filesystem::path path = vessa::path_in_cwd("memory.txt");
        std::optional<SortOrder> prepared = preparedSortOrder();
        // The lines stay with the text area until it shows the sorted ones, which is the last use of them.
        const auto nextLine = ui->memoryText->lines();
        // Each save waits for the disk; meanwhile the work of the next steps that touches neither the file nor the
        // screen goes on. A failed save ends Sort before anything is shown, as if the steps had run one by one. The
        // file as it was read, still on the disk unchanged, is not saved again: the save would write what is there.
        std::future<void> saving;
        if (!prepared || vessa::stamp_of(path) != prepared->stamp) {
            saving = std::async(std::launch::async, textWriter(*ui->memoryText, memoryFormat_, path));
        }
        // Reading back the file just written gives the lines of the text when readsBack says so (a CR would be read
        // as a line break); then only whether the file can be opened is left to find out. Otherwise it is read.
        vessa::LargeVector<std::string_view> lines;
        bool exact = true;
        if (prepared) {
            lines = std::move(prepared->lines);
        } else {
            for (std::string_view line; nextLine(line);) {
                lines.push_back(line);
                exact = exact && line.find('\r') == std::string_view::npos;
            }
        }
        vessa::TextFormat format = memoryFormat_;
        exact = exact && readsBack(lines, format);
        std::vector<std::uint32_t> order;
        if (exact) {
            order = prepared ? std::move(prepared->order) : sortedUniqueOrder(lines, QLocale());
        }
        if (saving.valid()) {
            saving.get();
        }
        // Shared: the text area keeps it while it shows the sorted lines, which may point into it.
        const auto readBack = std::make_shared<vessa::MemoryStore>();
        if (exact) {
            checkReadable(path);
        } else {
            readBack->load(path);
            format = readBack->format();
            lines.clear();
            for (std::size_t i = 0; i < readBack->size(); ++i) {
                lines.push_back((*readBack)[i]);
            }
            order = sortedUniqueOrder(lines, QLocale());
        }
        vessa::LargeVector<std::string_view> sorted;
        sorted.reserve(order.size() + 1); // and the text area's empty last row
        for (const std::uint32_t index : order) {
            sorted.push_back(lines[index]);
        }
        saving = std::async(std::launch::async, [&] { writeLines(linesOf(sorted), format, path); });
        // The same for loading the sorted file into the text area. When the lines passed the check above, only which
        // of them comes first has changed.
        exact = exact ? sorted.empty() || readsBack(std::span(sorted).first(1), format) : readsBack(sorted, format);
        saving.get();
        if (exact) {
            checkReadable(path);
            // The sorted lines point into the text area's own text or into the file read back.
            ui->memoryText->showLines(std::move(sorted), readBack);
            memoryFormat_ = format;
        } else {
            loadMemory();
        }
        QCoreApplication::processEvents();
    });
}

void MemoryEditor::saveAndExit() {
    guarded([this] {
        saveMemory();
        QCoreApplication::processEvents();
        close();
    });
}

} // namespace vessa::ui
