// The error box: its text and buttons, and Abort ending the program at once.

#include "ui_test_support.h"

#include "ui/error_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using vessa::test::UiFixture;

namespace {

// Set only in the environment of the child process that abortEndsAtOnce starts. Its presence
// selects the child's role, and its value is the path of the file the child writes to.
const char* const AbortChildVariable = "VESSA_TEST_ABORT_CHILD";

} // namespace

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxDialog_data();
    void errorBoxDialog();
    void abortEndsAtOnce();
};

void TestErrorBox::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    const QString tail =
        QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    QTest::newRow("full stop added") << "Disk Full"
                                     << "Disk Full." + tail;
    QTest::newRow("full stop kept") << "Access denied."
                                    << "Access denied." + tail;
    // Only a full stop counts as an ending, so a question mark still gets one after it, and an
    // empty message becomes a lone full stop.
    QTest::newRow("other end") << "Is it?"
                               << "Is it?." + tail;
    QTest::newRow("empty message") << ""
                                   << "." + tail;
}

void TestErrorBox::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(vessa::ui::errorBoxText(message), text);
}

// Both rows must close the box and let reportFailure return, one by a click on OK and the other by
// the Escape key.
void TestErrorBox::errorBoxDialog_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("OK") << false;
    QTest::newRow("Escape") << true;
}

void TestErrorBox::errorBoxDialog() {
    QFETCH(bool, escape);

    QMessageBox* seen = nullptr;
    bool openWhileShown = false;
    // reportFailure does not return until the box is closed, so the checks are queued beforehand
    // and run from the event loop while the box is showing.
    QTimer::singleShot(0, this, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        openWhileShown = vessa::ui::errorBoxOpen();
        QVERIFY(seen != nullptr);
        QCOMPARE(seen->icon(), QMessageBox::Critical);
        QCOMPARE(seen->windowTitle(), QStringLiteral("tst_errorbox"));
        // The message carries tags on purpose: together with the plain text format checked next,
        // this shows that markup in a message appears literally.
        QCOMPARE(seen->text(), vessa::ui::errorBoxText(QStringLiteral("Disk <b>Full</b>")));
        QCOMPARE(seen->textFormat(), Qt::PlainText);
        QCOMPARE(seen->standardButtons(), QMessageBox::Ok | QMessageBox::Abort);
        QCOMPARE(seen->defaultButton(), seen->button(QMessageBox::Ok));
        // Escape has to mean OK; if it meant Abort, a stray key press would end the program.
        QCOMPARE(seen->escapeButton(), seen->button(QMessageBox::Ok));
        if (escape) {
            QTest::keyClick(seen, Qt::Key_Escape);
        } else {
            seen->button(QMessageBox::Ok)->click();
        }
    });
    // A safety net: should the checks above fail, the box must still close for the test to end.
    QTimer::singleShot(3000, this, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Ok)->click();
        }
    });

    vessa::ui::reportFailure(QStringLiteral("Disk <b>Full</b>"));

    // A failing QVERIFY inside the lambda leaves only the lambda, so what it saw is checked again
    // here, along with the open flag being cleared once the box has gone.
    QVERIFY(seen != nullptr);
    QVERIFY(openWhileShown);
    QVERIFY(!vessa::ui::errorBoxOpen());
}

// Abort must end the process at once with exit code 0 and without flushing anything; it runs in a child process.
void TestErrorBox::abortEndsAtOnce() {
    // The same test function plays both roles. The parent finds the variable unset and skips this
    // block; the child never gets past it.
    if (qEnvironmentVariableIsSet(AbortChildVariable)) {
        class AbortingPresenter final : public vessa::ui::ErrorPresenter {
        public:
            // Answers as if Abort had been chosen, so no box has to be clicked in the child.
            bool present(const QString&) override { return true; }
        } aborting;
        vessa::ui::setErrorPresenter(&aborting);
        std::FILE* pending = std::fopen(qgetenv(AbortChildVariable).constData(), "w");
        // The text is short enough to stay in the stdio buffer, so it reaches the file only if
        // something flushes or closes the stream.
        std::fputs("buffered, never flushed", pending);
        vessa::ui::reportFailure(QStringLiteral("Disk Full"));
        // Reached only if reportFailure returns. The file then gets its text and the exit code
        // becomes 3, so the parent's checks on both would fail.
        std::fputs(" and went on", pending);
        std::fclose(pending);
        std::_Exit(3);
    }

    UiFixture fixture;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(AbortChildVariable), fixture.path(QStringLiteral("pending.txt")));
    child.setProcessEnvironment(environment);
    // Runs this same executable again, limited to this one test function.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("abortEndsAtOnce")});
    QVERIFY(child.waitForFinished(20000));

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // An empty file shows that the buffered text was dropped, which an ordinary exit would have
    // written out.
    QCOMPARE(fixture.readFile(QStringLiteral("pending.txt")), QByteArray());
}
QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
