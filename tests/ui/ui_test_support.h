#pragma once

// What every window test needs: a fresh current directory, failures recorded instead of shown, and stand-ins for
// the voice, the random draws, the clock and the process exit so that each test is exact and never waits or dies.

#include "core/page_allocator.h"
#include "core/random.h"
#include "engine_doubles.h"
#include "media/speech.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"
#include "ui/window_timer.h"

#include <QAction>
#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::test {

/// Records the messages of the error boxes instead of opening them; the user always answers OK.
class RecordingPresenter final : public ui::ErrorPresenter {
public:
    bool present(const QString& message) override;

    QStringList messages;
    /// Runs while the box is "open", e.g. to let events and timer ticks happen under it.
    std::function<void()> whileOpen;
};

/// What the fake voice was asked to say, and whether it should fail; shared with the window that owns the voice.
struct SpeechLog {
    std::vector<std::string> spoken;
    bool failing = false;
};

/// A voice that writes down each text instead of saying it, or fails like a voice without a sound card.
class FakeSpeaker final : public Speaker {
public:
    explicit FakeSpeaker(std::shared_ptr<SpeechLog> log) : log_(std::move(log)) {}
    void speak(const std::string& utf8) override;

private:
    std::shared_ptr<SpeechLog> log_;
};

/// A clock that moves only when a test advances it: each countdown that runs out on the way calls back at its
/// moment, earliest first, so timer tests are exact and never wait. It must outlive its countdowns.
class ManualTimerClock final : public ui::TimerClock {
public:
    std::unique_ptr<ui::Countdown> makeCountdown(std::function<void()> expired) override;
    /// Moves the clock on by the milliseconds, running every expiry that falls due on the way.
    void advance(int milliseconds);

private:
    class ManualCountdown;
    std::int64_t now_ = 0;
    std::vector<ManualCountdown*> countdowns_;
};

/// One test's world: a fresh temporary directory made current, a recording error presenter and the fakes that a
/// main window is built with. Everything is undone when it goes out of scope.
class UiFixture {
public:
    UiFixture();
    ~UiFixture();
    UiFixture(const UiFixture&) = delete;
    UiFixture& operator=(const UiFixture&) = delete;

    /// Returns the absolute path of a file in the test directory.
    QString path(const QString& name) const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    bool exists(const QString& name) const;
    /// Writes a baseline JPEG file of the given size in one colour.
    void writeJpeg(const QString& name, int width, int height, Qt::GlobalColor colour) const;
    /// Writes a PNG picture under the given (misleading) name.
    void writePng(const QString& name, int width, int height) const;

    /// Returns dependencies that lead the window to the fakes below.
    ui::MainWindowDeps deps();
    /// Builds a main window with the fakes (its creation handler runs, as at start-up).
    std::unique_ptr<ui::MainWindow> makeMainWindow();
    /// Makes the main window in a folder holding the default picture, past the greeting's emptying of the input box
    /// and with the greeting switched off, so it does not come on its own while a test waits for something else.
    std::unique_ptr<ui::MainWindow> makeStartedMainWindow();

    /// The voice the main windows made here speak through, kept as the window set keeps it.
    std::unique_ptr<Speaker> voice;
    /// What the main window's timers count on: nothing ticks until the test advances it.
    ManualTimerClock clock;
    RecordingPresenter presenter;
    std::shared_ptr<SpeechLog> speech = std::make_shared<SpeechLog>();
    SequenceRandom random;
    int hour = 12;
    std::vector<int> exitCodes;
    /// When set, creating the voice fails with this message.
    QString speakerCreationFailure;
    /// When set, the window makes its voice as at start-up instead of using the recording fake.
    bool desktopVoice = false;

private:
    QTemporaryDir dir_;
    QString previousDir_;
};

/// Returns the lines of a text with CR LF or LF breaks; a final break adds no empty line.
QStringList linesOf(const QByteArray& text);

/// Returns the bytes in the kind of string the memory's text area loads from.
LargeString large(std::string_view bytes);

/// Returns the lines as a file holds them, each followed by CR LF.
LargeString fileOf(const QStringList& lines);

/// Returns the child of a window with the object name; throws (failing the test) when there is none.
template <class T> T& child(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("no child named ") + name);
    }
    return *found;
}

/// Returns the main window's timer with the name (greetingTimer, randomMessageTimer, subjectExpiryTimer or
/// hourlySaveTimer).
ui::WindowTimer& timerOf(const ui::MainWindow& mainWindow, const char* name);

/// Returns the text box of a window with the name.
QPlainTextEdit& textBoxOf(const QObject& window, const char* name);

/// Returns the menu item of a window with the name.
QAction& itemOf(const QObject& window, const char* name);

/// Returns the main window's picture.
ui::PictureView& pictureOf(const ui::MainWindow& mainWindow);

/// Types a text into a box key by key, then presses Enter.
void typeLine(QWidget& box, const QString& text);

/// Writes memory.txt with CR LF line breaks, and an empty memory2.txt so that activation adds no seed lines.
void writeMemory(const UiFixture& fixture, const QStringList& lines);

} // namespace vessa::test
