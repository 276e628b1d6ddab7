/*
 * Gives each window test a temporary current directory and wires a main window to fakes whose
 * behaviour the test sets and whose records it reads. The fixture owns the fakes and hands out
 * pointers and callbacks to them, so it must outlive each window it makes. Time passes only
 * through the manual clock, which keeps a list of its live countdowns and runs the due ones inside
 * the call that advances it. The free functions find a window's children by object name and
 * convert between lines and file bytes.
 */
#include "ui_test_support.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>

#include <stdexcept>

namespace vessa::test {

bool RecordingPresenter::present(const QString& message) {
    // Recorded before the callback runs, so the callback can already see this message, and
    // messages raised under it follow in order.
    messages.append(message);
    if (whileOpen) {
        whileOpen();
    }
    return false;
}

void FakeSpeaker::speak(const std::string& utf8) {
    // Checked on each call, so a test can switch failure on or off after the window has its voice;
    // a failed text is not recorded.
    if (log_->failing) {
        throw Error("The sound output cannot be opened");
    }
    log_->spoken.push_back(utf8);
}

UiFixture::UiFixture() : previousDir_(QDir::currentPath()) {
    if (!dir_.isValid() || !QDir::setCurrent(dir_.path())) {
        throw std::runtime_error("cannot make a temporary directory current");
    }
    // Installed last: when the constructor throws, the destructor does not run and would leave a
    // pointer to a dead presenter.
    ui::setErrorPresenter(&presenter);
}

// This body runs before the members are destroyed, so the presenter is detached while it still
// exists and the process has left the temporary directory before that is removed.
UiFixture::~UiFixture() {
    ui::setErrorPresenter(nullptr);
    QDir::setCurrent(previousDir_);
}

QString UiFixture::path(const QString& name) const {
    return dir_.filePath(name);
}

void UiFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + name.toStdString());
    }
}

QByteArray UiFixture::readFile(const QString& name) const {
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + name.toStdString());
    }
    return file.readAll();
}

bool UiFixture::exists(const QString& name) const {
    return QFile::exists(path(name));
}

void UiFixture::writeJpeg(const QString& name, int width, int height, Qt::GlobalColor colour) const {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    if (!image.save(path(name), "JPG")) {
        throw std::runtime_error("cannot write " + name.toStdString());
    }
}

void UiFixture::writePng(const QString& name, int width, int height) const {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::red);
    // The format is named explicitly, so the file gets PNG bytes even when its name ends in .jpg.
    if (!image.save(path(name), "PNG")) {
        throw std::runtime_error("cannot write " + name.toStdString());
    }
}

class ManualTimerClock::ManualCountdown final : public ui::Countdown {
public:
    ManualCountdown(ManualTimerClock& clock, std::function<void()> expired)
        : clock_(clock), expired_(std::move(expired)) {
        // The clock holds a plain pointer, which the destructor takes out again.
        clock_.countdowns_.push_back(this);
    }
    ~ManualCountdown() override { std::erase(clock_.countdowns_, this); }
    ManualCountdown(const ManualCountdown&) = delete;
    ManualCountdown& operator=(const ManualCountdown&) = delete;

    void start(int interval) override {
        interval_ = interval;
        // Starting again replaces the old due time: at time 200, an interval of 500 gives 700,
        // whatever was left before.
        due_ = clock_.now_ + interval;
    }
    void stop() override { due_ = -1; }
    int remaining() const override { return due_ < 0 ? -1 : static_cast<int>(due_ - clock_.now_); }

    ManualTimerClock& clock_;
    std::function<void()> expired_;
    int interval_ = 0;
    std::int64_t due_ = -1; // on the clock's time; -1 when not counting
};

std::unique_ptr<ui::Countdown> ManualTimerClock::makeCountdown(std::function<void()> expired) {
    return std::make_unique<ManualCountdown>(*this, std::move(expired));
}

// Repeatedly picks the earliest due countdown, searching afresh because a callback may create,
// destroy or restart some. From time 0 with intervals 300 and 500, advancing by 1000 fires at 300,
// 500, 600, 900 and 1000. On a tie, the countdown created first goes first.
void ManualTimerClock::advance(int milliseconds) {
    const std::int64_t until = now_ + milliseconds;
    for (;;) {
        ManualCountdown* next = nullptr;
        for (ManualCountdown* countdown : countdowns_) {
            if (countdown->due_ >= 0 && countdown->due_ <= until && (next == nullptr || countdown->due_ < next->due_)) {
                next = countdown;
            }
        }
        if (next == nullptr) {
            break;
        }
        // Set to the moment of expiry, not the end of the advance, so a countdown started in the
        // callback counts from there. A zero interval fires once; repeating it would keep this
        // loop at the same moment forever.
        now_ = next->due_;
        // Counted on before the callback, which may stop or restart the countdown.
        next->due_ = next->interval_ > 0 ? next->due_ + next->interval_ : -1;
        next->expired_();
    }
    now_ = until;
}

ui::MainWindowDeps UiFixture::deps() {
    ui::MainWindowDeps deps;
    // Read when the dependencies are built, so it must be set before the window is made; the
    // creation failure and the hour are read only when their callbacks run.
    if (!desktopVoice) {
        deps.makeSpeaker = [this]() -> std::unique_ptr<Speaker> {
            if (!speakerCreationFailure.isEmpty()) {
                throw Error(speakerCreationFailure.toStdString());
            }
            return std::make_unique<FakeSpeaker>(speech);
        };
    }
    deps.random = &random;
    deps.currentHour = [this] { return hour; };
    deps.exitProcess = [this](int code) { exitCodes.push_back(code); };
    deps.timerClock = &clock;
    return deps;
}

std::unique_ptr<ui::MainWindow> UiFixture::makeMainWindow() {
    return std::make_unique<ui::MainWindow>(voice, deps());
}

std::unique_ptr<ui::MainWindow> UiFixture::makeStartedMainWindow() {
    if (!exists(QStringLiteral("vessa0.jpg"))) {
        writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    }
    auto mainWindow = makeMainWindow();
    // The clock has not moved since construction, so the greeting cannot have fired yet.
    timerOf(*mainWindow, "greetingTimer").setEnabled(false);
    textBoxOf(*mainWindow, "inputBox").clear();
    return mainWindow;
}

QStringList linesOf(const QByteArray& text) {
    QString all = QString::fromUtf8(text);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (all.endsWith(QLatin1Char('\n'))) {
        all.chop(1);
    }
    // Splitting an empty string would give one empty line, hence the special case. "a\r\n\r\n"
    // gives "a" and an empty line.
    return all.isEmpty() ? QStringList{} : all.split(QLatin1Char('\n'));
}

ui::WindowTimer& timerOf(const ui::MainWindow& mainWindow, const char* name) {
    return child<ui::WindowTimer>(mainWindow, name);
}

QPlainTextEdit& textBoxOf(const QObject& window, const char* name) {
    return child<QPlainTextEdit>(window, name);
}

QAction& itemOf(const QObject& window, const char* name) {
    return child<QAction>(window, name);
}

ui::PictureView& pictureOf(const ui::MainWindow& mainWindow) {
    return child<ui::PictureView>(mainWindow, "picture");
}

void typeLine(QWidget& box, const QString& text) {
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Return);
}

void writeMemory(const UiFixture& fixture, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8() + "\r\n";
    }
    fixture.writeFile(QStringLiteral("memory.txt"), bytes);
    fixture.writeFile(QStringLiteral("memory2.txt"), QByteArray());
}

LargeString large(std::string_view bytes) {
    return LargeString(bytes.begin(), bytes.end());
}

LargeString fileOf(const QStringList& lines) {
    std::string file;
    for (const QString& line : lines) {
        file += line.toStdString() + "\r\n";
    }
    return large(file);
}

} // namespace vessa::test
