// A turn typed into the main window's input box: what the window shows, speaks, logs and learns, the picture a
// turn asks for, and keys typed while a turn runs.

#include "ui_test_support.h"

#include "ui/debug_window.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"
#include "ui/window_timer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <string>
#include <vector>

using vessa::test::child;
using vessa::test::linesOf;
using vessa::test::pictureOf;
using vessa::test::textBoxOf;
using vessa::test::timerOf;
using vessa::test::typeLine;
using vessa::test::UiFixture;
using vessa::test::writeMemory;
using vessa::ui::MainWindow;

namespace {

// Copies each memory line into a string of its own, so the result stays as it was at the call even
// if a later turn changes the engine's memory.
std::vector<std::string> dataLines(MainWindow& mainWindow) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < mainWindow.engine().memory().size(); ++i) {
        lines.emplace_back(mainWindow.engine().memory()[i]);
    }
    return lines;
}

} // namespace

// Each test builds its own fixture, writes the files it needs before the window starts, and calls
// activate() before it types. Most checks follow typeLine() directly, so they rely on the turn
// having ended when it returns; the two tests that expect later work poll with QTRY macros
// instead.
class TestTurns : public QObject {
    Q_OBJECT
private slots:
    void turnThroughTheInputBox();
    void turnTraceReachesTheDebugWindow();
    void pictureRequest_data();
    void pictureRequest();
    void unreadablePictureStopsTheTurn();
    void logRecreatedWhenDeleted();
    void keysDuringATurnWaitForIt();
    void wordIndexBuiltWhileIdle();
};

void TestTurns::turnThroughTheInputBox() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate(); // no memory.txt: the seed lines
    QVERIFY(fixture.presenter.messages.isEmpty());

    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));

    QCOMPARE(textBoxOf(*mainWindow, "transcript").toPlainText(), QStringLiteral("I am vessa."));
    // The learned line joins input and reply with " ~ " and keeps the engine's plain form. Only
    // the transcript gets the capital letter and the full stop.
    QCOMPARE(dataLines(*mainWindow).back(), std::string("who are you ~ i am vessa"));
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")),
             QByteArray("user input:=  who are you   bots response:= i am vessa\r\n"));
    QCOMPARE(textBoxOf(*mainWindow, "inputBox").toPlainText(), QString());
    QCOMPARE(fixture.speech->spoken, std::vector<std::string>{"i am vessa"});
    QCOMPARE(mainWindow->engine().subject(), std::string("s=bio.sbj"));
    // A finished turn leaves the subject and save timers running and the random message timer
    // stopped. A turn stopped by an unreadable picture leaves all three off.
    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "subjectExpiryTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestTurns::turnTraceReachesTheDebugWindow() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    vessa::ui::DebugWindow debug;
    mainWindow->setOtherWindows({.debugWindow = &debug});
    const auto& trace = child<QPlainTextEdit>(debug, "traceText");
    // Counted after the debug window is attached, so lines already there cannot pass for the trace
    // of this turn.
    const int linesBefore = trace.document()->blockCount();

    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));

    QVERIFY(trace.document()->blockCount() > linesBefore);
    // The trace shows the subject tag between the input and the "~", while the line learned from
    // the same turn has no tag.
    QVERIFY(trace.toPlainText().contains(QStringLiteral("who are you s=bio.sbj ~ i am vessa")));
}

void TestTurns::pictureRequest_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("memory");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("loaded");

    const QStringList plain{"hello ~ hi"};
    // The file name comes from the words after the request phrase, without regard to the capital:
    // "Show me your cat" loads cat.jpg.
    QTest::newRow("show me your cat") << "cat.jpg" << plain << "Show me your cat" << true;
    // Only the request phrase is cut off. The words "photo of you" remain and name the file photo
    // of you.jpg.
    QTest::newRow("can i see a photo of you") << "photo of you.jpg" << plain << "can i see a photo of you" << true;
    QTest::newRow("no such file") << "dog.jpg" << plain << "show me your cat" << false;
    // The file sub/cat.jpg does exist here, so this row fails if a typed name is ever followed
    // into a subdirectory.
    QTest::newRow("path-like name") << "sub/cat.jpg" << plain << "show me sub/cat" << false;
    // The typed "hello" asks for no picture; the name comes from the p= tag in the memory line
    // that answers it.
    QTest::newRow("picture tag of the reply") << "wave.jpg" << QStringList{"hello p=wave.jpg ~ hi"} << "hello" << true;
}

void TestTurns::pictureRequest() {
    QFETCH(QString, file);
    QFETCH(QStringList, memory);
    QFETCH(QString, typed);
    QFETCH(bool, loaded);

    UiFixture fixture;
    writeMemory(fixture, memory);
    // Needed for the row that writes sub/cat.jpg, and made before writeJpeg() so the directory is
    // there; the other rows leave it empty.
    QDir(fixture.path(QString())).mkdir(QStringLiteral("sub"));
    fixture.writeJpeg(file, 33, 44, Qt::green);
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();

    typeLine(textBoxOf(*mainWindow, "inputBox"), typed);

    QVERIFY(fixture.presenter.messages.isEmpty());
    // The size tells which picture is shown: 33 by 44 is the file written above, 20 by 30 the one
    // the window shows when nothing was loaded.
    QCOMPARE(pictureOf(*mainWindow).picture().size(), loaded ? QSize(33, 44) : QSize(20, 30));
    // The turn goes on to its end either way.
    QCOMPARE(linesOf(fixture.readFile(QStringLiteral("log.txt"))).size(), 1);
    QCOMPARE(textBoxOf(*mainWindow, "inputBox").toPlainText(), QString());
}

void TestTurns::unreadablePictureStopsTheTurn() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    // PNG data under a .jpg name. A PNG file starts with the bytes 0x89 0x50, which are the two
    // the message reports.
    fixture.writePng(QStringLiteral("cat.jpg"), 5, 5);
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    const auto linesBefore = mainWindow->engine().memory().size();

    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("show me your cat"));

    QCOMPARE(fixture.presenter.messages, QStringList{"Not a JPEG file: starts with 0x89 0x50"});
    QCOMPARE(pictureOf(*mainWindow).picture().size(), QSize(20, 30));
    // The typed text stays in the box, where a finished turn would have cleared it.
    QCOMPARE(textBoxOf(*mainWindow, "inputBox").toPlainText(), QStringLiteral("show me your cat"));
    QCOMPARE(mainWindow->engine().memory().size(), linesBefore);
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")), QByteArray());
    for (const char* name : {"randomMessageTimer", "subjectExpiryTimer", "hourlySaveTimer"}) {
        QVERIFY2(!timerOf(*mainWindow, name).enabled(), name);
    }
}

void TestTurns::logRecreatedWhenDeleted() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("hello"));
    // remove() returns false for a missing file, so this also proves that the log existed before
    // the second turn.
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("log.txt"))));

    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));

    QVERIFY(fixture.presenter.messages.isEmpty());
    // Only the second turn is in the new file; the "hello" line went with the deleted one.
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")),
             QByteArray("user input:=  who are you   bots response:= i am vessa\r\n"));
    QCOMPARE(textBoxOf(*mainWindow, "inputBox").toPlainText(), QString());
}

void TestTurns::keysDuringATurnWaitForIt() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    QPlainTextEdit& box = textBoxOf(*mainWindow, "inputBox");
    // Queued now, delivered while the turn lets events run before speaking.
    QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    // Events posted to one object with equal priority arrive in the order posted, so x comes
    // before Return. The event queue takes ownership of both, which is why they are made with new.
    QCoreApplication::postEvent(&box,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));

    typeLine(box, QStringLiteral("who are you"));

    // The held keys may run their turn after typeLine() returns, so this polls. The x must form a
    // turn of its own and not end up inside "who are you".
    QTRY_COMPARE(linesOf(fixture.readFile(QStringLiteral("log.txt"))),
                 (QStringList{"user input:=  who are you   bots response:= i am vessa",
                              "user input:=  x   bots response:= i am not sure"}));
    const std::vector<std::string> data = dataLines(*mainWindow);
    QCOMPARE(data.at(data.size() - 2), std::string("who are you ~ i am vessa"));
    QCOMPARE(data.back(), std::string("x ~ i am not sure"));
    QCOMPARE(fixture.speech->spoken, (std::vector<std::string>{"i am vessa", "i am not sure"}));
    QCOMPARE(box.toPlainText(), QString());
}
// The macro needs only the class declaration, so the last test can be defined after it.
QTEST_MAIN(TestTurns)
// The first turn after a load reads every line; the window builds the word index in short steps while it waits, and
// the turns after use it. A return to the window with memory.txt unchanged keeps it.
void TestTurns::wordIndexBuiltWhileIdle() {
    UiFixture fixture;
    std::string memory;
    // Enough lines that the index cannot be complete straight after activate(), which the first
    // check on index_ready() depends on.
    for (int i = 0; i < 40000; ++i) {
        memory += "line number " + std::to_string(i) + " ~ reply number " + std::to_string(i) + "\r\n";
    }
    // The matching line is the last one, so the first turn finds it only by reading the whole
    // memory.
    memory += "who are you ~ i am vessa\r\n";
    fixture.writeFile(QStringLiteral("memory.txt"), QByteArray::fromStdString(memory));
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    vessa::ChatEngine& engine = mainWindow->engine();
    QVERIFY(!engine.index_ready());

    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));
    QCOMPARE(textBoxOf(*mainWindow, "transcript").toPlainText(), QStringLiteral("I am vessa."));

    // Polling runs the event loop, which gives the window the idle time it builds in.
    QTRY_VERIFY(engine.index_ready());
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("line number 17"));
    QCOMPARE(textBoxOf(*mainWindow, "transcript").toPlainText(), QStringLiteral("Reply number 17."));

    mainWindow->activate();
    QVERIFY(engine.index_ready());
    // A rebuilt index would be ready too; the count of 1 shows that the second activate() kept the
    // first one.
    QCOMPARE(engine.scorer().index_builds(), std::uint64_t{1});
    QVERIFY(fixture.presenter.messages.isEmpty());
}

#include "tst_turns.moc"
