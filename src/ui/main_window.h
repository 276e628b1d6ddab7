#pragma once

#include "core/chat_engine.h"
#include "core/random.h"
#include "media/speech.h"

#include <QChar>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QTimer;

namespace Ui {
class TForm1;
}

namespace vessa::ui {
class TimerClock;
class WindowTimer;
} // namespace vessa::ui

/// The speech voice, from the main window's creation to the end of the process; empty when it could not be made.
extern std::unique_ptr<vessa::Speaker> SPVOICE;

/// What the main window takes from the world outside; every member left empty gets the real thing.
struct MainWindowDeps {
    /// Makes the speech voice (default: Speech Dispatcher when one can be reached, else espeak-ng).
    std::function<std::unique_ptr<vessa::Speaker>()> makeSpeaker;
    /// Source of every random draw (default: the window's own generator, seeded from the clock at creation).
    vessa::Random* random = nullptr;
    /// Returns the hour of the local clock, 0 to 23.
    std::function<int()> currentHour;
    /// Ends the process at once with the exit code, flushing nothing.
    std::function<void(int)> exitProcess;
    /// What the four window timers count on (default: Qt's timers).
    vessa::ui::TimerClock* timerClock = nullptr;
};

/// The main chat window: the persona picture, the transcript box Memo1, the input box Memo2, the System menu, the
/// four window timers and the chat state.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(MainWindowDeps deps = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    /// Returns the chat state and the engine that works on it.
    vessa::ChatEngine& engine() { return engine_; }

    /// Creation: lists, speech voice, default picture, empty log, random seed; runs from the constructor.
    void FormCreate();
    /// Activation (focus came in from no window or another of ours): reloads the knowledge files.
    void FormActivate();
    /// Every character typed into the input box; Enter runs a turn and is set to 0 so it is not inserted.
    void Memo2KeyPress(QChar& Key);
    /// Greeting by the hour.
    void Timer1Timer();
    /// Random message from the memory.
    void Timer2Timer();
    /// Subject expiry.
    void Timer3Timer();
    /// Hourly re-seeding and save of the memory.
    void Timer4Timer();
    /// Exit: farewell, save, end.
    void MenuItem1Click();
    /// Random Messages switch.
    void MenuItem3Click();
    /// Memory: save, stop the idle timers, open the memory editor.
    void MenuItem4Click();
    /// About: stop the idle timers, open the information window.
    void MenuItem5Click();
    /// Speech switch.
    void MenuItem6Click();
    /// The main menu's change event. Qt raises none, so nothing calls this; it stays for the one thing it does.
    void MainMenu1Change();
    /// Click on the bottom strip of the left column: opens the debug window.
    void Panel7Click();
    /// Click on the persona picture: loads one of the numbered pictures at random.
    void Image1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    vessa::ui::WindowTimer* makeTimer(const char* name, int interval, bool enabled, void (TForm1::*handler)());
    void bindMenuItem(QAction* item, void (TForm1::*handler)());
    bool filterMemo2Key(QKeyEvent& event);
    void releaseHeldKeys();
    void runTurn();
    /// Builds the word index in short steps while the window is idle, once the memory has been loaded.
    void buildIndexStep();
    /// Speaks the text when the Speech switch is set.
    void speak(const std::string& text);
    vessa::Random& random() { return deps_.random ? *deps_.random : generator_; }

    std::unique_ptr<Ui::TForm1> ui;
    MainWindowDeps deps_;
    vessa::SeededRandom generator_;
    vessa::ChatEngine engine_;
    vessa::ui::WindowTimer* Timer1 = nullptr;
    vessa::ui::WindowTimer* Timer2 = nullptr;
    vessa::ui::WindowTimer* Timer3 = nullptr;
    vessa::ui::WindowTimer* Timer4 = nullptr;
    // A turn lets events run in its middle; key presses that come then wait until it has ended.
    bool turnRunning_ = false;
    std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
    bool panel7Pressed_ = false;
    QTimer* indexSteps_ = nullptr;
};
