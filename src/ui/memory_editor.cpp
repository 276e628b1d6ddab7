#include "memory_editor.h"

#include "ui_memory_editor.h"

#include "core/chat_engine.h"
#include "ui/error_box.h"
#include "ui/typed_key.h"

#include <QAction>
#include <QCollator>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int searchPanelHeight = 70;

QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The raw text keeps what toPlainText() would rewrite (no-break spaces, line separators), so saves and search
// positions see the characters as typed; only the paragraph breaks become LF.
QString plainText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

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
    vessa::TextList memory = vessa::load_text_list(vessa::path_in_cwd("memory.txt"));
    ui->Memo1->setPlainText(vessa::ui::textOfLines(memory.lines));
    memoryFormat_ = memory.format;
}

void TForm2::saveMemory() {
    vessa::save_text_list(vessa::ui::linesOfText(plainText(*ui->Memo1)), memoryFormat_,
                          vessa::path_in_cwd("memory.txt"));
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
    const QString T = plainText(*ui->Memo1);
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
        vessa::TextList TEMPDATA = vessa::load_text_list(vessa::path_in_cwd("memory.txt"));
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        TEMPDATA.lines = vessa::ui::sortedUniqueLines(std::move(TEMPDATA.lines), collator);
        vessa::save_text_list(TEMPDATA.lines, TEMPDATA.format, vessa::path_in_cwd("memory.txt"));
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
