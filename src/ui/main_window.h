#pragma once

#include "core/chat_engine.h"
#include "core/random.h"
#include "media/speech.h"
#include "ui/typed_key.h"

#include <QChar>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace vessa::ui {

class DebugWindow;
class TimerClock;
class WindowTimer;

/// What the main window takes from the world outside; every member left empty gets the real thing.
struct MainWindowDeps {
    /// Makes the speech voice (default: Speech Dispatcher when one can be reached, else espeak-ng).
    std::function<std::unique_ptr<Speaker>()> makeSpeaker;
    /// Source of every random draw (default: the window's own generator, seeded from the clock at creation).
    Random* random = nullptr;
    /// Returns the hour of the local clock, 0 to 23.
    std::function<int()> currentHour;
    /// Ends the process at once with the exit code, flushing nothing.
    std::function<void(int)> exitProcess;
    /// What the four window timers count on (default: Qt's timers).
    TimerClock* timerClock = nullptr;
};

/// The other windows of the set, which the main window brings up; any of them may be missing.
struct OtherWindows {
    QWidget* memoryEditor = nullptr;
    QWidget* informationWindow = nullptr;
    DebugWindow* debugWindow = nullptr; // also shows each turn's trace
};

/// The main chat window: the persona picture, the transcript, the input box, the System menu, the four window
/// timers and the chat state.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Makes the window, which runs its creation handler at once. It speaks through `voice`, which its owner keeps:
    /// creation fills it (it stays empty when the voice cannot be made) and Exit empties it.
    explicit MainWindow(std::unique_ptr<Speaker>& voice, MainWindowDeps deps = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Hands over the windows that the menu and the debug strip bring up, which are built after this one.
    void setOtherWindows(const OtherWindows& windows);

    /// Returns the chat state and the engine that works on it.
    ChatEngine& engine() { return engine_; }

    /// Activation (focus came in from no window or another of ours): reloads the knowledge files.
    void activate();
    /// The greeting timer: greets by the hour, half a second after creation and again while speaking it fails.
    void greet();
    /// The random message timer: posts a random message from the memory while Random Messages is set.
    void postRandomMessage();
    /// The subject expiry timer: forgets the subject five minutes after the last key press.
    void forgetSubject();
    /// The hourly save timer: adds the seed lines to the memory and saves it.
    void reseedAndSave();
    /// Exit: farewell, save, end.
    void exitProgram();
    /// Random Messages: flips the switch.
    void toggleRandomMessages();
    /// Memory: saves, stops the idle timers and opens the memory editor.
    void openMemoryEditor();
    /// About: stops the idle timers and opens the information window.
    void showAbout();
    /// Speech: flips the switch.
    void toggleSpeech();
    /// The menu bar's change event. Qt raises none, so nothing calls this; it stays for the one thing it does.
    void menuBarChanged();
    /// Click on the strip at the bottom of the left column: opens the debug window.
    void openDebugWindow();
    /// Click on the persona picture: loads one of the numbered pictures at random.
    void showAnotherPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Creation: speech voice, default picture, empty log, random seed; runs from the constructor.
    void startUp();
    /// Every character typed into the input box; Enter runs a turn and is never typed.
    KeyHandling inputKeyPressed(QChar key);
    WindowTimer* makeTimer(const char* name, int interval, bool enabled, void (MainWindow::*handler)());
    void bindMenuItem(QAction* item, void (MainWindow::*handler)());
    bool filterInputKey(QKeyEvent& event);
    void releaseHeldKeys();
    void runTurn();
    /// Builds the word index in short steps while the window is idle, once the memory has been loaded.
    void buildIndexStep();
    /// Speaks the text when the Speech switch is set.
    void speak(const std::string& text);
    Random& random() { return deps_.random ? *deps_.random : generator_; }

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<Speaker>& voice_;
    MainWindowDeps deps_;
    QPointer<QWidget> memoryEditor_;
    QPointer<QWidget> informationWindow_;
    QPointer<DebugWindow> debugWindow_;
    SeededRandom generator_;
    ChatEngine engine_;
    WindowTimer* greetingTimer_ = nullptr;
    WindowTimer* randomMessageTimer_ = nullptr;
    WindowTimer* subjectExpiryTimer_ = nullptr;
    WindowTimer* hourlySaveTimer_ = nullptr;
    // A turn lets events run in its middle; key presses that come then wait until it has ended.
    bool turnRunning_ = false;
    std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
    bool debugStripPressed_ = false;
    QTimer* indexSteps_ = nullptr;
};

} // namespace vessa::ui
