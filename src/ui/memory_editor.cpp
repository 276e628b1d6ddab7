#include "memory_editor.h"

#include "ui_memory_editor.h"

#include "core/memory_file.h"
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

#include <memory>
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
    vessa::ReadMemory memory = file_.read(vessa::path_in_cwd("memory.txt"));
    ui->memoryText->setLines(std::move(memory.text), memory.start);
    file_.prepare_order(ui->memoryText->fileText(), std::make_shared<LocaleOrdering>(QLocale()));
}

vessa::ShownLines MemoryEditor::shownLines() const {
    return {ui->memoryText->lines(), ui->memoryText->fileText()};
}

void MemoryEditor::waitForIdleWork() {
    file_.wait_for_idle_work();
}

void MemoryEditor::saveMemory() {
    file_.save(shownLines(), vessa::path_in_cwd("memory.txt"));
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
        vessa::SortResult sorted = file_.sort(shownLines(), std::make_shared<LocaleOrdering>(QLocale()),
                                              vessa::path_in_cwd("memory.txt"));
        if (sorted.reload) {
            loadMemory();
        } else {
            // The sorted lines point into the text area's own text or into the file read back.
            ui->memoryText->showLines(std::move(sorted.lines), std::move(sorted.keep));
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
