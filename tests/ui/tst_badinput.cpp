/*
 * Runs the windows against files that cannot be read or written and compares what the user would
 * see. Each test builds its own UiFixture, prepares the bad file or folder, drives a window, and
 * then reads the messages the fixture's presenter recorded. It also checks the state around the
 * failure: texts, the engine's memory and the files on disk. The read-only test skips itself where
 * mounting is not permitted.
 */
#include "small_disk.h"
#include "ui/information_window.h"
#include "ui_test_support.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>

using vessa::test::child;
using vessa::test::UiFixture;

// Bad files met by the windows: each ends in one error box that names the file and the reason, and what the user
// had is kept.
class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void folderNamedHelpTxt();
    void pictureRequestForAPngNamedJpg();
    void startInAFolderThatCannotBeWritten();
};

void TestBadInput::folderNamedHelpTxt() {
    UiFixture fixture;
    QVERIFY(QDir().mkdir(fixture.path(QStringLiteral("help.txt"))));
    vessa::ui::InformationWindow window;
    auto& help = child<QPlainTextEdit>(window, "helpText");
    // A known text, so that a failed load which cleared or replaced the box would show in the last
    // comparison.
    help.setPlainText(QStringLiteral("shown before"));

    window.activate();

    // The reason comes from strerror at run time, so the test holds whatever wording the C library
    // uses for EISDIR.
    QCOMPARE(fixture.presenter.messages,
             QStringList{QStringLiteral("Unable to open file \"%1\": %2")
                             .arg(QDir::current().absoluteFilePath(QStringLiteral("help.txt")),
                                  QString::fromUtf8(std::strerror(EISDIR)))});
    QCOMPARE(help.toPlainText(), QStringLiteral("shown before"));
}

// The picture fails before the reply: the turn stops there, nothing is learned, and the typed line stays in the
// box to be sent again.
void TestBadInput::pictureRequestForAPngNamedJpg() {
    UiFixture fixture;
    // A good default picture keeps creation silent; the one message expected below is then the one
    // about cat.jpg.
    fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    fixture.writePng(QStringLiteral("cat.jpg"), 4, 4);
    vessa::test::writeMemory(fixture, {"hello ~ hi"});
    auto mainWindow = fixture.makeMainWindow();
    vessa::test::timerOf(*mainWindow, "greetingTimer").setEnabled(false);
    mainWindow->activate();
    auto& input = child<QPlainTextEdit>(*mainWindow, "inputBox");
    input.clear();

    vessa::test::typeLine(input, QStringLiteral("show me cat"));

    QCOMPARE(fixture.presenter.messages, QStringList{QStringLiteral("Not a JPEG file: starts with 0x89 0x50")});
    QCOMPARE(input.toPlainText(), QStringLiteral("show me cat"));
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{1});
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")), QByteArray());
}

// As root, permission bits bind nobody, so the folder is made read-only for real by a read-only mount over it.
void TestBadInput::startInAFolderThatCannotBeWritten() {
    UiFixture fixture;
    const QString folder = fixture.path(QStringLiteral("readonly"));
    QVERIFY(QDir().mkdir(folder));
    vessa::test::SmallDisk disk(folder.toStdString());
    if (!disk.mounted()) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a file system here: ") + QString::fromStdString(disk.reason())));
    }
    // Declared after disk, so it runs before disk is destroyed: a process whose current directory
    // lies inside a mount keeps that mount busy.
    const auto leave = qScopeGuard([&] { QDir::setCurrent(fixture.path(QString())); });
    // Written after the mount, which would otherwise hide it, and before the switch to read-only,
    // which would refuse it.
    fixture.writeJpeg(QStringLiteral("readonly/vessa0.jpg"), 20, 30, Qt::blue);
    if (!disk.make_read_only()) {
        QSKIP(qPrintable(QStringLiteral("cannot make the file system read-only here: ") +
                         QString::fromStdString(disk.reason())));
    }
    QVERIFY(QDir::setCurrent(folder));
    const QString reason = QString::fromUtf8(std::strerror(EROFS));

    auto mainWindow = fixture.makeMainWindow();
    mainWindow->activate();

    // Creation fails on log.txt first, then activation on memory.txt, so the order of the two
    // messages is fixed.
    const QStringList messages = fixture.presenter.messages;
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].contains(reason) && messages[1].contains(reason), qPrintable(messages.join(u'\n')));
    QVERIFY2(messages[0].contains(QDir(folder).absoluteFilePath(QStringLiteral("log.txt"))), qPrintable(messages[0]));
    QVERIFY2(messages[1].contains(QDir(folder).absoluteFilePath(QStringLiteral("memory.txt"))),
             qPrintable(messages[1]));
    // The ten seed lines are in use although they could not be saved.
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{10});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("vessa0.jpg")});
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
