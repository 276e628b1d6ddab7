#include "main_window.h"

#include "ui_main_window.h"

#include "accessibility.h"
#include "debug_window.h"
#include "error_box.h"
#include "information_window.h"
#include "memory_editor.h"
#include "picture_view.h"
#include "typed_key.h"
#include "window_timer.h"

#include "core/error.h"
#include "core/proactive.h"
#include "core/version.h"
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

namespace vessa::ui {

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
        deps.makeSpeaker = make_desktop_speaker;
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

MainWindow::MainWindow(std::unique_ptr<Speaker>& voice, MainWindowDeps deps, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), voice_(voice), deps_(withDefaults(std::move(deps))) {
    installAccessibleInterfaces();
    ui->setupUi(this);
    // The design's title, "Vessa (V%1)", leaves the version to the build.
    setWindowTitle(windowTitle().arg(QString::fromUtf8(vessa::kVersion)));
    // The layout is drawn for 96 dots per inch. Qt measures widgets in device-independent pixels and its high-DPI
    // scaling maps them to the screen's density, so these numbers hold on any screen. 617 x 312 is the client area
    // below the menu bar.
    move(315, 126);
    resize(617, 312 + ui->mainMenu->sizeHint().height());
    dock(*ui->columnSplitter, 144, 466);
    dock(*ui->leftSplitter, 232, 71);
    dock(*ui->rightSplitter, 154, 151);

    // Segoe UI is rarely installed on Linux; the style hint lets the fallback be a sans-serif face of the same height.
    QFont boxFont(QStringLiteral("Segoe UI"));
    boxFont.setStyleHint(QFont::SansSerif);
    boxFont.setPixelSize(16);
    ui->transcript->setFont(boxFont);
    ui->inputBox->setFont(boxFont);

    ui->inputBox->installEventFilter(this);
    ui->debugStrip->installEventFilter(this);
    connect(ui->picture, &PictureView::clicked, this, &MainWindow::showAnotherPicture);
    bindMenuItem(ui->exitAction, &MainWindow::exitProgram);
    bindMenuItem(ui->randomMessagesAction, &MainWindow::toggleRandomMessages);
    bindMenuItem(ui->memoryAction, &MainWindow::openMemoryEditor);
    bindMenuItem(ui->aboutAction, &MainWindow::showAbout);
    bindMenuItem(ui->speechAction, &MainWindow::toggleSpeech);

    greetingTimer_ = makeTimer("greetingTimer", 500, true, &MainWindow::greet);
    randomMessageTimer_ = makeTimer("randomMessageTimer", 6000, false, &MainWindow::postRandomMessage);
    subjectExpiryTimer_ = makeTimer("subjectExpiryTimer", 6000, false, &MainWindow::forgetSubject);
    hourlySaveTimer_ = makeTimer("hourlySaveTimer", 3600000, false, &MainWindow::reseedAndSave);
    // Not one of the window's timers: it only decides when the index work runs, never what a turn answers.
    indexSteps_ = new QTimer(this);
    indexSteps_->setInterval(0);
    connect(indexSteps_, &QTimer::timeout, this, &MainWindow::buildIndexStep);

    startUp();
}

MainWindow::~MainWindow() = default;

void MainWindow::setOtherWindows(const OtherWindows& windows) {
    memoryEditor_ = windows.memoryEditor;
    informationWindow_ = windows.informationWindow;
    debugWindow_ = windows.debugWindow;
}

WindowTimer* MainWindow::makeTimer(const char* name, int interval, bool enabled, void (MainWindow::*handler)()) {
    auto* timer = new WindowTimer(interval, enabled, this, deps_.timerClock);
    timer->setObjectName(QLatin1String(name));
    connect(timer, &WindowTimer::tick, this, handler);
    return timer;
}

void MainWindow::bindMenuItem(QAction* item, void (MainWindow::*handler)()) {
    connect(item, &QAction::triggered, this, [this, item, handler] {
        // A checkable action has already flipped its own check mark; put it back, since only the handler decides.
        if (item->isCheckable()) {
            item->setChecked(!item->isChecked());
        }
        (this->*handler)();
    });
}

void MainWindow::startUp() {
    guarded([this] {
        voice_.reset();
        voice_ = deps_.makeSpeaker();
        ui->picture->loadPictureFile("vessa0.jpg");
        engine_.create_log_if_missing();
        generator_.seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    });
}

void MainWindow::activate() {
    guarded([this] {
        engine_.activate();
        // The subject is forgotten five minutes after the last key press.
        subjectExpiryTimer_->setInterval(300000);
    });
    // The first turn reads every line; the turns after it use the index built meanwhile.
    indexSteps_->start();
}

void MainWindow::buildIndexStep() {
    if (turnRunning_) {
        return;
    }
    bool done = true;
    guarded([&] { done = engine_.build_index_step(); });
    if (done) {
        indexSteps_->stop();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->inputBox && event->type() == QEvent::KeyPress) {
        return filterInputKey(static_cast<QKeyEvent&>(*event));
    }
    if (watched == ui->debugStrip &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto& mouse = static_cast<QMouseEvent&>(*event);
        if (mouse.button() != Qt::LeftButton) {
            return false;
        }
        // A click is a press and a release on the strip; keeping the press makes the strip receive the release.
        if (event->type() == QEvent::MouseButtonPress) {
            debugStripPressed_ = true;
            return true;
        }
        const bool click = debugStripPressed_ && ui->debugStrip->rect().contains(mouse.position().toPoint());
        debugStripPressed_ = false;
        if (click) {
            openDebugWindow();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::filterInputKey(QKeyEvent& event) {
    // A turn lets events run in its middle. A key typed then must not start a second turn inside the first one,
    // which would reset and refill the candidates under it, nor be typed into a box about to be cleared: it is
    // kept and handled as a fresh key press once the turn has ended.
    if (turnRunning_) {
        heldKeys_.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
        return true;
    }
    // Only keys that type a character are key presses of a text box; arrows, Delete, Tab and the like are not.
    const QChar key = typedCharacter(event);
    if (key.isNull()) {
        return false;
    }
    const KeyHandling handling = inputKeyPressed(key);
    releaseHeldKeys();
    return handling == KeyHandling::Swallow;
}

void MainWindow::releaseHeldKeys() {
    for (auto& key : heldKeys_) {
        QCoreApplication::postEvent(ui->inputBox, key.release());
    }
    heldKeys_.clear();
}

KeyHandling MainWindow::inputKeyPressed(QChar key) {
    // Enter sends the line rather than breaking it, even when the turn fails.
    const KeyHandling handling = key == kEnter ? KeyHandling::Swallow : KeyHandling::Type;
    guarded([&] {
        randomMessageTimer_->setEnabled(false);
        subjectExpiryTimer_->setEnabled(false);
        hourlySaveTimer_->setEnabled(false);
        if (key != kEnter) {
            // Typing postpones the subject expiry and the hourly save, and stops random messages.
            subjectExpiryTimer_->setEnabled(true);
            hourlySaveTimer_->setEnabled(true);
            return;
        }
        runTurn();
    });
    return handling;
}

void MainWindow::runTurn() {
    turnRunning_ = true;
    const auto turnEnded = qScopeGuard([this] { turnRunning_ = false; });
    const TurnInput input = engine_.read_input(boxText(*ui->inputBox));
    // The steps of a turn in their order: a failing one (a picture that cannot be decoded, a log that cannot be
    // written) ends the turn there, with what came before it done. A picture request lets events run first.
    if (input.asks_for_picture) {
        QCoreApplication::processEvents();
        if (input.picture) {
            ui->picture->loadPictureFile(*input.picture);
        }
    }
    const TurnReply reply = engine_.answer(input, random());
    if (debugWindow_) {
        debugWindow_->appendTrace(reply.trace);
    }
    if (reply.picture) {
        ui->picture->loadPictureFile(*reply.picture);
    }
    ui->transcript->setPlainText(QString::fromStdString(reply.shown));
    engine_.learn(input, reply);
    // The reply is painted before the voice holds the thread.
    QCoreApplication::processEvents();
    speak(reply.text);
    ui->inputBox->clear();
    if (ui->randomMessagesAction->isChecked()) {
        randomMessageTimer_->setInterval(1000 + static_cast<int>(random().below(5000)));
        randomMessageTimer_->setEnabled(true);
    }
    subjectExpiryTimer_->setEnabled(true);
    hourlySaveTimer_->setEnabled(true);
}

void MainWindow::speak(const std::string& text) {
    if (!ui->speechAction->isChecked()) {
        return;
    }
    // With no voice there is nothing to call; this is the message such a call gives.
    if (!voice_) {
        throw Error("Invalid variant operation");
    }
    voice_->speak(text);
}

void MainWindow::greet() {
    guarded([this] {
        ui->inputBox->setFocus();
        ui->inputBox->clear();
        greetingTimer_->setInterval(20000);
        const std::string greeting = greeting_for_hour(deps_.currentHour());
        ui->transcript->setPlainText(QString::fromStdString(greeting));
        // The greeting is painted before the voice holds the thread.
        QCoreApplication::processEvents();
        speak(greeting);
        greetingTimer_->setEnabled(false);
        hourlySaveTimer_->setEnabled(true);
    });
}

void MainWindow::postRandomMessage() {
    guarded([this] {
        // With no line to draw from, the tick posts nothing and leaves the last message in view, but still decides
        // about the next tick. Drawing first changes nothing else: the draw shows nothing and cannot fail.
        if (const auto message = engine_.random_message(random())) {
            ui->transcript->clear();
            ui->transcript->appendPlainText(QString::fromStdString(*message));
            speak(*message);
        }
        if (ui->randomMessagesAction->isChecked()) {
            randomMessageTimer_->setInterval(2000 + static_cast<int>(random().below(30000)));
        } else {
            randomMessageTimer_->setEnabled(false);
        }
    });
}

void MainWindow::forgetSubject() {
    engine_.forget_subject();
}

void MainWindow::reseedAndSave() {
    guarded([this] {
        engine_.seed_memory();
        engine_.save_memory();
        ui->inputBox->setFocus();
    });
}

void MainWindow::exitProgram() {
    guarded([this] {
        ui->transcript->setPlainText(QString::fromStdString(kFarewell));
        QCoreApplication::processEvents();
        speak(kFarewell);
        greetingTimer_->setEnabled(false);
        randomMessageTimer_->setEnabled(false);
        engine_.save_memory();
        // The voice is let go of on the way out; nothing else is shut down.
        voice_.reset();
        // At once: no further event, no window closed first.
        deps_.exitProcess(0);
    });
}

void MainWindow::toggleRandomMessages() {
    ui->randomMessagesAction->setChecked(!ui->randomMessagesAction->isChecked());
}

void MainWindow::openMemoryEditor() {
    guarded([this] {
        // The editor works on the file, so the memory goes there first.
        engine_.save_memory();
        randomMessageTimer_->setEnabled(false);
        hourlySaveTimer_->setEnabled(false);
        if (memoryEditor_) {
            bringUp(*memoryEditor_);
        }
    });
}

void MainWindow::showAbout() {
    randomMessageTimer_->setEnabled(false);
    hourlySaveTimer_->setEnabled(false);
    if (informationWindow_) {
        bringUp(*informationWindow_);
    }
}

void MainWindow::toggleSpeech() {
    ui->speechAction->setChecked(!ui->speechAction->isChecked());
}

void MainWindow::menuBarChanged() {
    randomMessageTimer_->setEnabled(false);
}

void MainWindow::openDebugWindow() {
    if (debugWindow_) {
        bringUp(*debugWindow_);
    }
    ui->randomMessagesAction->setChecked(false);
}

void MainWindow::showAnotherPicture() {
    guarded([this] {
        const auto number = random().below(24) + 1;
        ui->picture->loadPictureFile("vessa" + std::to_string(number) + ".jpg");
    });
}

} // namespace vessa::ui
