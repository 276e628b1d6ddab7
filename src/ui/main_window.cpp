#include "main_window.h"

#include "ui_main_window.h"

#include "accessibility.h"
#include "debug_window.h"
#include "error_box.h"
#include "forms.h"
#include "information_window.h"
#include "memory_editor.h"
#include "picture_view.h"
#include "typed_key.h"
#include "window_timer.h"

#include "core/error.h"
#include "core/proactive.h"
#include "media/speech_dispatcher.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

std::unique_ptr<vessa::Speaker> SPVOICE;

using vessa::ui::guarded;
using vessa::ui::PictureView;
using vessa::ui::WindowTimer;

namespace {

constexpr QChar kEnter{u'\r'};
const std::string kFarewell = "Thank you for chatting, good bye for now.";

int localHour() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_hour;
}

MainWindowDeps withDefaults(MainWindowDeps deps) {
    if (!deps.makeSpeaker) {
        deps.makeSpeaker = vessa::make_desktop_speaker;
    }
    if (!deps.currentHour) {
        deps.currentHour = localHour;
    }
    if (!deps.exitProcess) {
        deps.exitProcess = [](int code) { std::_Exit(code); };
    }
    return deps;
}

// Docked panels keep their size when the window is resized; the filling panel takes the rest.
void dock(QSplitter& splitter, int docked, int filling) {
    splitter.setSizes({docked, filling});
    splitter.setStretchFactor(0, 0);
    splitter.setStretchFactor(1, 1);
}

void bringUp(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

// The box's whole text with CR LF between its lines, the line break of the log it goes to. Non-breaking spaces
// stay as typed (toPlainText would turn them into plain spaces).
std::string boxText(const QPlainTextEdit& box) {
    QString text = box.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
}

} // namespace

TForm1::TForm1(MainWindowDeps deps, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), deps_(withDefaults(std::move(deps))) {
    vessa::ui::installAccessibleInterfaces();
    ui->setupUi(this);
    // The layout is drawn for 96 dots per inch. Qt measures widgets in device-independent pixels and its high-DPI
    // scaling maps them to the screen's density, so these numbers hold on any screen. 617 x 312 is the client area
    // below the menu bar.
    move(315, 126);
    resize(617, 312 + ui->MainMenu1->sizeHint().height());
    dock(*ui->Splitter1, 144, 466);
    dock(*ui->Splitter3, 232, 71);
    dock(*ui->Splitter2, 154, 151);

    // Segoe UI is rarely installed on Linux; the style hint lets the fallback be a sans-serif face of the same height.
    QFont memoFont(QStringLiteral("Segoe UI"));
    memoFont.setStyleHint(QFont::SansSerif);
    memoFont.setPixelSize(16);
    ui->Memo1->setFont(memoFont);
    ui->Memo2->setFont(memoFont);

    ui->Memo2->installEventFilter(this);
    ui->Panel7->installEventFilter(this);
    connect(ui->Image1, &PictureView::clicked, this, &TForm1::Image1Click);
    bindMenuItem(ui->MenuItem1, &TForm1::MenuItem1Click);
    bindMenuItem(ui->MenuItem3, &TForm1::MenuItem3Click);
    bindMenuItem(ui->MenuItem4, &TForm1::MenuItem4Click);
    bindMenuItem(ui->MenuItem5, &TForm1::MenuItem5Click);
    bindMenuItem(ui->MenuItem6, &TForm1::MenuItem6Click);

    Timer1 = makeTimer("Timer1", 500, true, &TForm1::Timer1Timer);
    Timer2 = makeTimer("Timer2", 6000, false, &TForm1::Timer2Timer);
    Timer3 = makeTimer("Timer3", 6000, false, &TForm1::Timer3Timer);
    Timer4 = makeTimer("Timer4", 3600000, false, &TForm1::Timer4Timer);
    // Not one of the window's timers: it only decides when the index work runs, never what a turn answers.
    indexSteps_ = new QTimer(this);
    indexSteps_->setInterval(0);
    connect(indexSteps_, &QTimer::timeout, this, &TForm1::buildIndexStep);

    FormCreate();
}

TForm1::~TForm1() = default;

WindowTimer* TForm1::makeTimer(const char* name, int interval, bool enabled, void (TForm1::*handler)()) {
    auto* timer = new WindowTimer(interval, enabled, this, deps_.timerClock);
    timer->setObjectName(QLatin1String(name));
    connect(timer, &WindowTimer::tick, this, handler);
    return timer;
}

void TForm1::bindMenuItem(QAction* item, void (TForm1::*handler)()) {
    connect(item, &QAction::triggered, this, [this, item, handler] {
        // A checkable action has already flipped its own check mark; put it back, since only the handler decides.
        if (item->isCheckable()) {
            item->setChecked(!item->isChecked());
        }
        (this->*handler)();
    });
}

void TForm1::FormCreate() {
    guarded([this] {
        SPVOICE.reset();
        SPVOICE = deps_.makeSpeaker();
        ui->Image1->loadPictureFile("vessa0.jpg");
        engine_.create_log_if_missing();
        generator_.seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    });
}

void TForm1::FormActivate() {
    guarded([this] {
        engine_.activate();
        // The subject is forgotten five minutes after the last key press.
        Timer3->setInterval(300000);
    });
    // The first turn reads every line; the turns after it use the index built meanwhile.
    indexSteps_->start();
}

void TForm1::buildIndexStep() {
    if (turnRunning_) {
        return;
    }
    bool done = true;
    guarded([&] { done = engine_.build_index_step(); });
    if (done) {
        indexSteps_->stop();
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Memo2 && event->type() == QEvent::KeyPress) {
        return filterMemo2Key(static_cast<QKeyEvent&>(*event));
    }
    if (watched == ui->Panel7 &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto& mouse = static_cast<QMouseEvent&>(*event);
        if (mouse.button() != Qt::LeftButton) {
            return false;
        }
        // A click is a press and a release on the strip; keeping the press makes the strip receive the release.
        if (event->type() == QEvent::MouseButtonPress) {
            panel7Pressed_ = true;
            return true;
        }
        const bool click = panel7Pressed_ && ui->Panel7->rect().contains(mouse.position().toPoint());
        panel7Pressed_ = false;
        if (click) {
            Panel7Click();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::filterMemo2Key(QKeyEvent& event) {
    // A turn lets events run in its middle. A key typed then must not start a second turn inside the first one,
    // which would reset and refill the candidates under it, nor be typed into a box about to be cleared: it is
    // kept and handled as a fresh key press once the turn has ended.
    if (turnRunning_) {
        heldKeys_.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
        return true;
    }
    // Only keys that type a character are key presses of a text box; arrows, Delete, Tab and the like are not.
    QChar key = vessa::ui::typedCharacter(event);
    if (key.isNull()) {
        return false;
    }
    Memo2KeyPress(key);
    releaseHeldKeys();
    return key.isNull();
}

void TForm1::releaseHeldKeys() {
    for (auto& key : heldKeys_) {
        QCoreApplication::postEvent(ui->Memo2, key.release());
    }
    heldKeys_.clear();
}

void TForm1::Memo2KeyPress(QChar& Key) {
    guarded([&] {
        Timer2->setEnabled(false);
        Timer3->setEnabled(false);
        Timer4->setEnabled(false);
        if (Key != kEnter) {
            // Typing postpones the subject expiry and the hourly save, and stops random messages.
            Timer3->setEnabled(true);
            Timer4->setEnabled(true);
            return;
        }
        // Enter sends the line rather than breaking it, even when the turn fails.
        Key = QChar();
        runTurn();
    });
}

void TForm1::runTurn() {
    turnRunning_ = true;
    const auto turnEnded = qScopeGuard([this] { turnRunning_ = false; });
    const vessa::TurnInput input = engine_.read_input(boxText(*ui->Memo2));
    // The steps of a turn in their order: a failing one (a picture that cannot be decoded, a log that cannot be
    // written) ends the turn there, with what came before it done. A picture request lets events run first.
    if (input.asks_for_picture) {
        QCoreApplication::processEvents();
        if (input.picture) {
            ui->Image1->loadPictureFile(*input.picture);
        }
    }
    const vessa::TurnReply reply = engine_.answer(input, random());
    if (Form4 != nullptr) {
        Form4->appendTrace(reply.trace);
    }
    if (reply.picture) {
        ui->Image1->loadPictureFile(*reply.picture);
    }
    ui->Memo1->setPlainText(QString::fromStdString(reply.shown));
    engine_.learn(input, reply);
    // The reply is painted before the voice holds the thread.
    QCoreApplication::processEvents();
    speak(reply.text);
    ui->Memo2->clear();
    if (ui->MenuItem3->isChecked()) {
        Timer2->setInterval(1000 + static_cast<int>(random().below(5000)));
        Timer2->setEnabled(true);
    }
    Timer3->setEnabled(true);
    Timer4->setEnabled(true);
}

void TForm1::speak(const std::string& text) {
    if (!ui->MenuItem6->isChecked()) {
        return;
    }
    // With no voice there is nothing to call; this is the message such a call gives.
    if (!SPVOICE) {
        throw vessa::Error("Invalid variant operation");
    }
    SPVOICE->speak(text);
}

void TForm1::Timer1Timer() {
    guarded([this] {
        ui->Memo2->setFocus();
        ui->Memo2->clear();
        Timer1->setInterval(20000);
        const std::string greeting = vessa::greeting_for_hour(deps_.currentHour());
        ui->Memo1->setPlainText(QString::fromStdString(greeting));
        // The greeting is painted before the voice holds the thread.
        QCoreApplication::processEvents();
        speak(greeting);
        Timer1->setEnabled(false);
        Timer4->setEnabled(true);
    });
}

void TForm1::Timer2Timer() {
    guarded([this] {
        // With no line to draw from, the tick posts nothing and leaves the last message in view, but still decides
        // about the next tick. Drawing first changes nothing else: the draw shows nothing and cannot fail.
        if (const auto message = engine_.random_message(random())) {
            ui->Memo1->clear();
            ui->Memo1->appendPlainText(QString::fromStdString(*message));
            speak(*message);
        }
        if (ui->MenuItem3->isChecked()) {
            Timer2->setInterval(2000 + static_cast<int>(random().below(30000)));
        } else {
            Timer2->setEnabled(false);
        }
    });
}

void TForm1::Timer3Timer() {
    engine_.forget_subject();
}

void TForm1::Timer4Timer() {
    guarded([this] {
        engine_.seed_memory();
        engine_.save_memory();
        ui->Memo2->setFocus();
    });
}

void TForm1::MenuItem1Click() {
    guarded([this] {
        ui->Memo1->setPlainText(QString::fromStdString(kFarewell));
        QCoreApplication::processEvents();
        speak(kFarewell);
        Timer1->setEnabled(false);
        Timer2->setEnabled(false);
        engine_.save_memory();
        // The voice is let go of on the way out; nothing else is shut down.
        SPVOICE.reset();
        // At once: no further event, no window closed first.
        deps_.exitProcess(0);
    });
}

void TForm1::MenuItem3Click() {
    ui->MenuItem3->setChecked(!ui->MenuItem3->isChecked());
}

void TForm1::MenuItem4Click() {
    guarded([this] {
        // The editor works on the file, so the memory goes there first.
        engine_.save_memory();
        Timer2->setEnabled(false);
        Timer4->setEnabled(false);
        if (Form2 != nullptr) {
            bringUp(*Form2);
        }
    });
}

void TForm1::MenuItem5Click() {
    Timer2->setEnabled(false);
    Timer4->setEnabled(false);
    if (Form3 != nullptr) {
        bringUp(*Form3);
    }
}

void TForm1::MenuItem6Click() {
    ui->MenuItem6->setChecked(!ui->MenuItem6->isChecked());
}

void TForm1::MainMenu1Change() {
    Timer2->setEnabled(false);
}

void TForm1::Panel7Click() {
    if (Form4 != nullptr) {
        bringUp(*Form4);
    }
    ui->MenuItem3->setChecked(false);
}

void TForm1::Image1Click() {
    guarded([this] {
        const auto number = random().below(24) + 1;
        ui->Image1->loadPictureFile("vessa" + std::to_string(number) + ".jpg");
    });
}
