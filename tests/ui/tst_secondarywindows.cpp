/*
 * Drives the information window and the debug window from outside and judges them by the text in
 * their boxes. The information tests put a help file in the fixture's folder, activate the window,
 * and read back the shown text and the messages the fixture's presenter collected. The window is
 * handed no reference to the fixture, so each of these tests builds the fixture first. The debug
 * tests need no fixture: they append turns of trace lines and check the order of the lines and the
 * limit on their number.
 */
#include "ui/debug_window.h"
#include "ui/information_window.h"
#include "ui_test_support.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <string>
#include <vector>

using vessa::test::UiFixture;
using vessa::ui::DebugWindow;
using vessa::ui::InformationWindow;

namespace {

QPlainTextEdit* helpText(InformationWindow& window) {
    return &vessa::test::textBoxOf(window, "helpText");
}

QPlainTextEdit* traceText(DebugWindow& window) {
    return &vessa::test::textBoxOf(window, "traceText");
}

std::vector<std::string> numberedLines(int first, int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return lines;
}

} // namespace

class TestSecondaryWindows : public QObject {
    Q_OBJECT
private slots:
    void informationShowsHelpFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");

        // The break that ends the file gives no empty row of its own: two CR LF breaks in the file
        // leave one line feed in the shown text.
        QTest::newRow("CR LF breaks") << QByteArray("How to talk\r\nType and press Enter\r\n")
                                      << "How to talk\nType and press Enter";
        QTest::newRow("lone CR and LF, empty lines kept") << QByteArray("a\rb\n\nc") << "a\nb\n\nc";
        // The length is given because the bytes contain zeros; without it the array would end at
        // the first one, after three bytes. The ten bytes are the mark and four two-byte units: é,
        // CR, LF and x.
        QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE\xE9\x00\r\x00\n\x00x\x00", 10) << "\u00e9\nx";
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFh\xC3\xA9lp") << "h\u00e9lp";
        QTest::newRow("empty file") << QByteArray() << "";
    }

    void informationShowsHelpFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("help.txt"), file);
        InformationWindow window;

        window.activate();

        QCOMPARE(fixture.presenter.messages, QStringList());
        QCOMPARE(helpText(window)->toPlainText(), shown);
    }

    void informationRereadsHelpAtEachActivation() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("help.txt"), "first help\r\n");
        InformationWindow window;
        window.activate();
        // Text put in the box by hand must give way to the file, so a second activation that
        // merely kept the box as it was would be noticed.
        helpText(window)->setPlainText(QStringLiteral("typed by the user"));
        fixture.writeFile(QStringLiteral("help.txt"), "changed help\r\nsecond line\r\n");

        window.activate();

        QCOMPARE(helpText(window)->toPlainText(), QStringLiteral("changed help\nsecond line"));
    }

    // A failed read reports once and leaves the box alone. The activations go: no file (message
    // 1), file present (no message), then file removed and two more activations (messages 2 and
    // 3). The text of the one good read is still shown at the end.
    void informationWithoutHelpReportsOncePerActivation() {
        UiFixture fixture;
        InformationWindow window;

        window.activate();

        QCOMPARE(fixture.presenter.messages.size(), 1);
        QCOMPARE(helpText(window)->toPlainText(), QString());

        fixture.writeFile(QStringLiteral("help.txt"), "shown once\r\n");
        window.activate();
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("help.txt"))));
        window.activate();
        window.activate();

        QCOMPARE(fixture.presenter.messages.size(), 3);
        for (const QString& message : fixture.presenter.messages) {
            QVERIFY2(message.startsWith(QStringLiteral("Unable to open file \"")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("help.txt")), qPrintable(message));
        }
        QCOMPARE(helpText(window)->toPlainText(), QStringLiteral("shown once"));
    }

    void debugShowsTraceOfEveryTurn() {
        DebugWindow window;
        QCOMPARE(traceText(window)->toPlainText(), QStringLiteral("Debug info"));

        window.appendTrace({"processsing  who are you ", "who are you s=bio.sbj ~ i am vessa 30"});
        // A turn without lines adds nothing, not even an empty row, whereas the empty string
        // inside the next turn does become a row.
        window.appendTrace({});
        window.appendTrace({"processsing  hi ", "", "hello~hi there 0"});

        QCOMPARE(traceText(window)->toPlainText(), QStringLiteral("Debug info\n"
                                                                  "processsing  who are you \n"
                                                                  "who are you s=bio.sbj ~ i am vessa 30\n"
                                                                  "processsing  hi \n"
                                                                  "\n"
                                                                  "hello~hi there 0"));
    }

    void debugKeepsTheLatestLines_data() {
        QTest::addColumn<QList<int>>("turnSizes");

        const int bound = DebugWindow::kTraceLineBound;
        QTest::newRow("one turn beyond the bound") << QList<int>{bound + 5};
        QTest::newRow("turns that cross the bound") << QList<int>{bound / 2 + 1, bound / 2 + 1, 3};
        QTest::newRow("exactly the bound with the first line") << QList<int>{bound - 1};
    }

    void debugKeepsTheLatestLines() {
        QFETCH(QList<int>, turnSizes);
        DebugWindow window;
        int appended = 0;
        for (const int size : turnSizes) {
            window.appendTrace(numberedLines(appended, size));
            appended += size;
        }

        QPlainTextEdit* trace = traceText(window);
        const int kept = std::min(appended + 1, DebugWindow::kTraceLineBound);
        QCOMPARE(trace->blockCount(), kept);
        // The oldest lines go first. Once the heading has gone, the last kept line is appended -
        // 1, and counting back over a full bound of lines gives appended - bound as the first.
        const QString first = appended + 1 <= DebugWindow::kTraceLineBound
                                  ? QStringLiteral("Debug info")
                                  : QStringLiteral("line %1").arg(appended - DebugWindow::kTraceLineBound);
        QCOMPARE(trace->document()->firstBlock().text(), first);
        QCOMPARE(trace->document()->lastBlock().text(), QStringLiteral("line %1").arg(appended - 1));

        // One more large turn keeps the trace at its bound.
        window.appendTrace(numberedLines(appended, 1000));
        QCOMPARE(trace->blockCount(), std::min(kept + 1000, DebugWindow::kTraceLineBound));
    }
};

QTEST_MAIN(TestSecondaryWindows)
#include "tst_secondarywindows.moc"
