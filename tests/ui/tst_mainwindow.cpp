// The main window: its definition, creation and activation, a turn typed into the input box, the picture, Exit and
// closing, and the error box.

#include "ui_test_support.h"

#include "ui/debug_window.h"
#include "ui/error_box.h"
#include "ui/focus_tracker.h"
#include "ui/forms.h"
#include "ui/information_window.h"
#include "ui/main_window.h"
#include "ui/memory_editor.h"
#include "ui/picture_view.h"
#include "ui/window_timer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <map>

using vessa::test::child;
using vessa::test::linesOf;
using vessa::test::timerOf;
using vessa::test::typeLine;
using vessa::test::UiFixture;
using vessa::test::writeMemory;
using vessa::ui::PictureView;

namespace {

QPlainTextEdit& memo(const TForm1& form, const char* name) {
    return child<QPlainTextEdit>(form, name);
}

PictureView& picture(const TForm1& form) {
    return child<PictureView>(form, "Image1");
}

QAction& item(const TForm1& form, const char* name) {
    return child<QAction>(form, name);
}

std::vector<std::string> dataLines(TForm1& form) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < form.engine().DATA.size(); ++i) {
        lines.emplace_back(form.engine().DATA[i]);
    }
    return lines;
}

const char* const AbortChildVariable = "VESSA_TEST_ABORT_CHILD";

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void windowDefinition();
    void layoutAtDesignedSize_data();
    void layoutAtDesignedSize();
    void resizingKeepsDockedSizes();
    void systemMenu();
    void controlsAtCreation();

    void creation_data();
    void creation();
    void speakingWithoutVoice();

    void turnThroughTheInputBox();
    void turnTraceReachesTheDebugWindow();
    void pictureRequest_data();
    void pictureRequest();
    void unreadablePictureStopsTheTurn();
    void logRecreatedWhenDeleted();
    void keysDuringATurnWaitForIt();

    void exit_data();
    void exit();
    void exitWhenSavingFails();
    void exitWhenSpeakingFails();
    void closingSavesNothing();
    void memoryItemSavesBeforeTheEditor();
    void otherWindowsOpen_data();
    void otherWindowsOpen();
    void activation_data();
    void activation();

    void pictureClick_data();
    void pictureClick();
    void pressWithoutClick_data();
    void pressWithoutClick();
    void pictureIsStretched();

    void errorBoxText_data();
    void errorBoxText();
    void errorBoxDialog_data();
    void errorBoxDialog();
    void abortEndsAtOnce();
};

// --- Definition ---------------------------------------------------------------------------------------------------

void TestMainWindow::windowDefinition() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    QCOMPARE(form->windowTitle(), QStringLiteral("Vessa (V1.53)"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->pos(), QPoint(315, 126));
    QCOMPARE(form->centralWidget()->size(), QSize(617, 312));
    QVERIFY(!form->menuBar()->isNativeMenuBar());
}

void TestMainWindow::layoutAtDesignedSize_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("size");

    QTest::newRow("Panel1") << "Panel1" << QSize(144, 312);
    QTest::newRow("Panel5") << "Panel5" << QSize(142, 232);
    QTest::newRow("Image1") << "Image1" << QSize(142, 232);
    QTest::newRow("Panel6") << "Panel6" << QSize(142, 71);
    QTest::newRow("Panel7") << "Panel7" << QSize(140, 27);
    QTest::newRow("Panel2") << "Panel2" << QSize(466, 312);
    QTest::newRow("Panel3") << "Panel3" << QSize(464, 154);
    QTest::newRow("Memo1") << "Memo1" << QSize(462, 152);
    QTest::newRow("Panel4") << "Panel4" << QSize(464, 151);
    QTest::newRow("Memo2") << "Memo2" << QSize(462, 149);
}

void TestMainWindow::layoutAtDesignedSize() {
    QFETCH(QString, control);
    QFETCH(QSize, size);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(child<QWidget>(*form, control.toLatin1().constData()).size(), size);
}

void TestMainWindow::resizingKeepsDockedSizes() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(form->size() + QSize(200, 100));
    QTRY_COMPARE(form->centralWidget()->size(), QSize(817, 412));

    QCOMPARE(child<QWidget>(*form, "Panel1").width(), 144);
    QCOMPARE(child<QWidget>(*form, "Panel5").height(), 232);
    QCOMPARE(child<QWidget>(*form, "Panel3").height(), 154);
    QCOMPARE(child<QWidget>(*form, "Panel7").height(), 27);
    QCOMPARE(child<QWidget>(*form, "Panel2").size(), QSize(666, 412));
    QCOMPARE(child<QWidget>(*form, "Panel4").height(), 412 - 2 - 154 - 5);
    QCOMPARE(child<QWidget>(*form, "Image1").size(), QSize(142, 232));

    // The splitters move the boundaries; the picture follows its panel.
    child<QSplitter>(*form, "Splitter1").setSizes({200, 610});
    QTRY_COMPARE(child<QWidget>(*form, "Image1").width(), 198);
    QCOMPARE(child<QSplitter>(*form, "Splitter1").handleWidth(), 7);
    QCOMPARE(child<QSplitter>(*form, "Splitter3").handleWidth(), 7);
    QCOMPARE(child<QSplitter>(*form, "Splitter2").handleWidth(), 5);
}

void TestMainWindow::systemMenu() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    const QList<QAction*> bar = child<QMenuBar>(*form, "MainMenu1").actions();
    QCOMPARE(bar.size(), 1);
    auto& system = child<QMenu>(*form, "MenuItem2");
    QCOMPARE(bar.front(), system.menuAction());
    QCOMPARE(system.title(), QStringLiteral("System"));

    QStringList names;
    QStringList captions;
    QStringList checks;
    for (const QAction* action : system.actions()) {
        names << action->objectName();
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        checks << (!action->isCheckable() ? "none" : action->isChecked() ? "set" : "clear");
    }
    QCOMPARE(names, (QStringList{"MenuItem4", "MenuItem6", "MenuItem3", "MenuItem5", "N1", "MenuItem1"}));
    QCOMPARE(captions, (QStringList{"Memory", "Speech", "Random Messages", "About", "-", "Exit"}));
    QCOMPARE(checks, (QStringList{"none", "set", "clear", "none", "none", "none"}));
}

void TestMainWindow::controlsAtCreation() {
    UiFixture fixture;
    fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    auto form = fixture.makeMainWindow();

    QCOMPARE(memo(*form, "Memo1").toPlainText(), QStringLiteral("Messages will appear here."));
    QCOMPARE(memo(*form, "Memo2").toPlainText(), QStringLiteral("Type your messages here."));
    for (const char* name : {"Memo1", "Memo2"}) {
        const QPlainTextEdit& box = memo(*form, name);
        QCOMPARE(box.font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(box.font().pixelSize(), 16);
        QCOMPARE(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!box.isReadOnly());
    }
    QCOMPARE(memo(*form, "Memo1").verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(memo(*form, "Memo2").verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const auto& button = child<QPushButton>(*form, "Button1");
    QCOMPARE(button.text(), QStringLiteral("Convert data"));
    QCOMPARE(button.geometry(), QRect(8, 20, 121, 29));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(!button.isVisible());

    struct Expected {
        const char* name;
        int interval;
        bool enabled;
    };
    for (const Expected& timer : {Expected{"Timer1", 500, true}, Expected{"Timer2", 6000, false},
                                  Expected{"Timer3", 6000, false}, Expected{"Timer4", 3600000, false}}) {
        QCOMPARE(timerOf(*form, timer.name).interval(), timer.interval);
        QCOMPARE(timerOf(*form, timer.name).enabled(), timer.enabled);
    }
}

// --- Creation -----------------------------------------------------------------------------------------------------

void TestMainWindow::creation_data() {
    QTest::addColumn<QString>("defaultPicture"); // "jpeg", "png" or "" for none
    QTest::addColumn<bool>("logPresent");
    QTest::addColumn<bool>("voiceFails");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QByteArray>("logAfter"); // "-" when there is no log.txt

    const QSize builtIn(211, 302);
    QTest::newRow("everything present") << "jpeg" << true << false << QStringList{} << QSize(20, 30)
                                        << QByteArray("earlier turn\r\n");
    QTest::newRow("log missing: made empty")
        << "jpeg" << false << false << QStringList{} << QSize(20, 30) << QByteArray("");
    QTest::newRow("default picture missing")
        << "" << false << false << QStringList{"Unable to open file \"vessa0.jpg\": No such file or directory"}
        << builtIn << QByteArray("-");
    QTest::newRow("default picture not a JPEG")
        << "png" << false << false << QStringList{"Not a JPEG file: starts with 0x89 0x50"} << builtIn
        << QByteArray("-");
    QTest::newRow("voice cannot be made")
        << "jpeg" << false << true << QStringList{"No voice here"} << builtIn << QByteArray("-");
}

void TestMainWindow::creation() {
    QFETCH(QString, defaultPicture);
    QFETCH(bool, logPresent);
    QFETCH(bool, voiceFails);
    QFETCH(QStringList, messages);
    QFETCH(QSize, pictureSize);
    QFETCH(QByteArray, logAfter);

    UiFixture fixture;
    if (defaultPicture == "jpeg") {
        fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    } else if (defaultPicture == "png") {
        fixture.writePng(QStringLiteral("vessa0.jpg"), 20, 30);
    }
    if (logPresent) {
        fixture.writeFile(QStringLiteral("log.txt"), "earlier turn\r\n");
    }
    if (voiceFails) {
        fixture.speakerCreationFailure = QStringLiteral("No voice here");
    }

    auto form = fixture.makeMainWindow();

    QCOMPARE(fixture.presenter.messages, messages);
    QCOMPARE(picture(*form).picture().size(), pictureSize);
    QCOMPARE(bool(SPVOICE), !voiceFails);
    if (logAfter == "-") {
        QVERIFY(!fixture.exists(QStringLiteral("log.txt")));
    } else {
        QCOMPARE(fixture.readFile(QStringLiteral("log.txt")), logAfter);
    }
    // Whatever failed, the window was built and its greeting timer counts.
    QVERIFY(timerOf(*form, "Timer1").enabled());
}

void TestMainWindow::speakingWithoutVoice() {
    UiFixture fixture;
    fixture.speakerCreationFailure = QStringLiteral("No voice here");
    auto form = fixture.makeMainWindow();
    fixture.presenter.messages.clear();
    form->FormActivate();

    item(*form, "MenuItem1").trigger();
    QCOMPARE(fixture.presenter.messages, QStringList{"Invalid variant operation"});
    QVERIFY(fixture.exitCodes.empty());

    // Clearing the Speech switch stops the failures.
    item(*form, "MenuItem6").trigger();
    item(*form, "MenuItem1").trigger();
    QCOMPARE(fixture.presenter.messages.size(), 1);
    QCOMPARE(fixture.exitCodes, std::vector{0});
}

// --- Turns --------------------------------------------------------------------------------------------------------

void TestMainWindow::turnThroughTheInputBox() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate(); // no memory.txt: the seed lines
    QVERIFY(fixture.presenter.messages.isEmpty());

    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));

    QCOMPARE(memo(*form, "Memo1").toPlainText(), QStringLiteral("I am vessa."));
    QCOMPARE(dataLines(*form).back(), std::string("who are you ~ i am vessa"));
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")),
             QByteArray("user input:=  who are you   bots response:= i am vessa\r\n"));
    QCOMPARE(memo(*form, "Memo2").toPlainText(), QString());
    QCOMPARE(fixture.speech->spoken, std::vector<std::string>{"i am vessa"});
    QCOMPARE(form->engine().SUBJECTS, std::string("s=bio.sbj"));
    QVERIFY(!timerOf(*form, "Timer2").enabled());
    QVERIFY(timerOf(*form, "Timer3").enabled());
    QVERIFY(timerOf(*form, "Timer4").enabled());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestMainWindow::turnTraceReachesTheDebugWindow() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    TForm4 debug;
    Form4 = &debug;
    const auto resetForm4 = qScopeGuard([] { Form4 = nullptr; });
    const auto& trace = child<QPlainTextEdit>(debug, "Memo1");
    const int linesBefore = trace.document()->blockCount();

    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));

    QVERIFY(trace.document()->blockCount() > linesBefore);
    QVERIFY(trace.toPlainText().contains(QStringLiteral("who are you s=bio.sbj ~ i am vessa")));
}

void TestMainWindow::pictureRequest_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("memory");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("loaded");

    const QStringList plain{"hello ~ hi"};
    QTest::newRow("show me your cat") << "cat.jpg" << plain << "Show me your cat" << true;
    QTest::newRow("can i see a photo of you") << "photo of you.jpg" << plain << "can i see a photo of you" << true;
    QTest::newRow("no such file") << "dog.jpg" << plain << "show me your cat" << false;
    QTest::newRow("path-like name") << "sub/cat.jpg" << plain << "show me sub/cat" << false;
    QTest::newRow("picture tag of the reply") << "wave.jpg" << QStringList{"hello p=wave.jpg ~ hi"} << "hello" << true;
}

void TestMainWindow::pictureRequest() {
    QFETCH(QString, file);
    QFETCH(QStringList, memory);
    QFETCH(QString, typed);
    QFETCH(bool, loaded);

    UiFixture fixture;
    writeMemory(fixture, memory);
    QDir(fixture.path(QString())).mkdir(QStringLiteral("sub"));
    fixture.writeJpeg(file, 33, 44, Qt::green);
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();

    typeLine(memo(*form, "Memo2"), typed);

    QVERIFY(fixture.presenter.messages.isEmpty());
    QCOMPARE(picture(*form).picture().size(), loaded ? QSize(33, 44) : QSize(20, 30));
    // The turn goes on to its end either way.
    QCOMPARE(linesOf(fixture.readFile(QStringLiteral("log.txt"))).size(), 1);
    QCOMPARE(memo(*form, "Memo2").toPlainText(), QString());
}

void TestMainWindow::unreadablePictureStopsTheTurn() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    fixture.writePng(QStringLiteral("cat.jpg"), 5, 5);
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    const auto linesBefore = form->engine().DATA.size();

    typeLine(memo(*form, "Memo2"), QStringLiteral("show me your cat"));

    QCOMPARE(fixture.presenter.messages, QStringList{"Not a JPEG file: starts with 0x89 0x50"});
    QCOMPARE(picture(*form).picture().size(), QSize(20, 30));
    QCOMPARE(memo(*form, "Memo2").toPlainText(), QStringLiteral("show me your cat"));
    QCOMPARE(form->engine().DATA.size(), linesBefore);
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")), QByteArray());
    for (const char* name : {"Timer2", "Timer3", "Timer4"}) {
        QVERIFY2(!timerOf(*form, name).enabled(), name);
    }
}

void TestMainWindow::logRecreatedWhenDeleted() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    typeLine(memo(*form, "Memo2"), QStringLiteral("hello"));
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("log.txt"))));

    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));

    QVERIFY(fixture.presenter.messages.isEmpty());
    QCOMPARE(fixture.readFile(QStringLiteral("log.txt")),
             QByteArray("user input:=  who are you   bots response:= i am vessa\r\n"));
    QCOMPARE(memo(*form, "Memo2").toPlainText(), QString());
}

void TestMainWindow::keysDuringATurnWaitForIt() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    QPlainTextEdit& box = memo(*form, "Memo2");
    // Queued now, delivered while the turn lets events run before speaking.
    QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    QCoreApplication::postEvent(&box,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));

    typeLine(box, QStringLiteral("who are you"));

    QTRY_COMPARE(linesOf(fixture.readFile(QStringLiteral("log.txt"))),
                 (QStringList{"user input:=  who are you   bots response:= i am vessa",
                              "user input:=  x   bots response:= i am not sure"}));
    const std::vector<std::string> data = dataLines(*form);
    QCOMPARE(data.at(data.size() - 2), std::string("who are you ~ i am vessa"));
    QCOMPARE(data.back(), std::string("x ~ i am not sure"));
    QCOMPARE(fixture.speech->spoken, (std::vector<std::string>{"i am vessa", "i am not sure"}));
    QCOMPARE(box.toPlainText(), QString());
}

// --- Ending, saving and activation --------------------------------------------------------------------------------

void TestMainWindow::exit_data() {
    QTest::addColumn<bool>("speech");
    QTest::newRow("speech on") << true;
    QTest::newRow("speech off") << false;
}

void TestMainWindow::exit() {
    QFETCH(bool, speech);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    timerOf(*form, "Timer1").setEnabled(true);
    form->FormActivate();
    if (!speech) {
        item(*form, "MenuItem6").trigger();
    }
    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));
    fixture.speech->spoken.clear();

    item(*form, "MenuItem1").trigger();

    QCOMPARE(memo(*form, "Memo1").toPlainText(), QStringLiteral("Thank you for chatting, good bye for now."));
    const std::vector<std::string> farewell{"Thank you for chatting, good bye for now."};
    QCOMPARE(fixture.speech->spoken, speech ? farewell : std::vector<std::string>{});
    QVERIFY(!timerOf(*form, "Timer1").enabled());
    QVERIFY(!timerOf(*form, "Timer2").enabled());
    const QStringList saved = linesOf(fixture.readFile(QStringLiteral("memory.txt")));
    QCOMPARE(saved.size(), 21); // the seed lines twice (memory2.txt was missing) and the learned line
    QCOMPARE(saved.back(), QStringLiteral("who are you ~ i am vessa"));
    QCOMPARE(fixture.exitCodes, std::vector{0});
    QVERIFY(!SPVOICE);
}

void TestMainWindow::exitWhenSavingFails() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));
    // The save cannot put a file where a folder stands.
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("memory.txt"))));
    QVERIFY(QDir(fixture.path(QString())).mkdir(QStringLiteral("memory.txt")));

    item(*form, "MenuItem1").trigger();

    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(fixture.presenter.messages.front().contains(QStringLiteral("memory.txt")));
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(memo(*form, "Memo1").toPlainText(), QStringLiteral("Thank you for chatting, good bye for now."));
    QVERIFY(!timerOf(*form, "Timer1").enabled());
    QVERIFY(!timerOf(*form, "Timer2").enabled());
}

void TestMainWindow::exitWhenSpeakingFails() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    timerOf(*form, "Timer1").setEnabled(true);
    form->FormActivate();
    const QByteArray memoryBefore = fixture.readFile(QStringLiteral("memory.txt"));
    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));
    fixture.speech->failing = true;

    item(*form, "MenuItem1").trigger();

    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), memoryBefore);
    QVERIFY(timerOf(*form, "Timer1").enabled());
}

void TestMainWindow::closingSavesNothing() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->FormActivate();
    const QByteArray memoryBefore = fixture.readFile(QStringLiteral("memory.txt"));
    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));
    fixture.speech->spoken.clear();

    QVERIFY(form->close());

    QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), memoryBefore);
    QVERIFY(fixture.speech->spoken.empty());
    QVERIFY(fixture.exitCodes.empty());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestMainWindow::memoryItemSavesBeforeTheEditor() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    typeLine(memo(*form, "Memo2"), QStringLiteral("hello"));

    item(*form, "MenuItem4").trigger();

    QCOMPARE(linesOf(fixture.readFile(QStringLiteral("memory.txt"))), (QStringList{"hello ~ hi", "hello ~ hi"}));
}

void TestMainWindow::otherWindowsOpen_data() {
    QTest::addColumn<QString>("opener"); // a menu item, or Panel7
    QTest::addColumn<int>("window");     // 2, 3 or 4 for Form2, Form3, Form4

    QTest::newRow("Memory: memory editor") << "MenuItem4" << 2;
    QTest::newRow("About: information window") << "MenuItem5" << 3;
    QTest::newRow("bottom strip: debug window") << "Panel7" << 4;
}

void TestMainWindow::otherWindowsOpen() {
    QFETCH(QString, opener);
    QFETCH(int, window);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    TForm2 editor;
    TForm3 information;
    TForm4 debug;
    Form2 = &editor;
    Form3 = &information;
    Form4 = &debug;
    const auto resetForms = qScopeGuard([] {
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
    });

    if (opener == "Panel7") {
        QTest::mouseClick(&child<QFrame>(*form, "Panel7"), Qt::LeftButton);
    } else {
        item(*form, opener.toLatin1().constData()).trigger();
    }

    QCOMPARE(editor.isVisible(), window == 2);
    QCOMPARE(information.isVisible(), window == 3);
    QCOMPARE(debug.isVisible(), window == 4);
    // Not modal: the main window stays usable.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMainWindow::activation_data() {
    QTest::addColumn<QString>("awayTo");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("another of our windows") << "form3" << true;
    QTest::newRow("another application") << "nowhere" << false;
    QTest::newRow("an error box") << "box" << false;
    QTest::newRow("the menu") << "popup" << false;
}

void TestMainWindow::activation() {
    QFETCH(QString, awayTo);
    QFETCH(bool, reloads);

    UiFixture fixture;
    writeMemory(fixture, {"who are you s=bio.sbj ~ i am vessa"});
    auto form = fixture.makeStartedMainWindow();
    QWidget form3;
    QMessageBox box;
    QMenu popup;
    for (QWidget* widget :
         {static_cast<QWidget*>(form.get()), &form3, static_cast<QWidget*>(&box), static_cast<QWidget*>(&popup)}) {
        widget->winId();
    }
    auto& tracker = vessa::ui::FocusTracker::instance();
    tracker.reset();
    tracker.registerForm(form.get(), [&] { form->FormActivate(); });
    tracker.registerForm(&form3, {});

    tracker.focusWindowChanged(form->windowHandle());
    QCOMPARE(form->engine().DATA.size(), std::size_t{1});
    typeLine(memo(*form, "Memo2"), QStringLiteral("who are you"));
    QCOMPARE(form->engine().SUBJECTS, std::string("s=bio.sbj"));

    const std::map<QString, QWindow*> away{{"form3", form3.windowHandle()},
                                           {"nowhere", nullptr},
                                           {"box", box.windowHandle()},
                                           {"popup", popup.windowHandle()}};
    tracker.focusWindowChanged(away.at(awayTo));
    tracker.focusWindowChanged(form->windowHandle());

    QCOMPARE(form->engine().DATA.size(), std::size_t{reloads ? 1u : 2u});
    QCOMPARE(form->engine().SUBJECTS, std::string(reloads ? "" : "s=bio.sbj"));
    QVERIFY(fixture.presenter.messages.isEmpty());
}

// --- The picture --------------------------------------------------------------------------------------------------

void TestMainWindow::pictureClick_data() {
    QTest::addColumn<QString>("fileKind"); // "jpeg", "png", "truncated" or "" for a missing file
    QTest::addColumn<quint32>("draw");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");

    QTest::newRow("good picture") << "jpeg" << 4u << "vessa5.jpg"
                                  << "";
    QTest::newRow("lowest number") << "jpeg" << 0u << "vessa1.jpg"
                                   << "";
    QTest::newRow("highest number") << "jpeg" << 23u << "vessa24.jpg"
                                    << "";
    QTest::newRow("missing") << "" << 6u << "vessa7.jpg"
                             << "Unable to open file \"vessa7.jpg\": No such file or directory";
    QTest::newRow("PNG named .jpg") << "png" << 6u << "vessa7.jpg"
                                    << "Not a JPEG file: starts with 0x89 0x50";
    QTest::newRow("truncated") << "truncated" << 9u << "vessa10.jpg"
                               << "Premature end of JPEG file";
}

void TestMainWindow::pictureClick() {
    QFETCH(QString, fileKind);
    QFETCH(quint32, draw);
    QFETCH(QString, file);
    QFETCH(QString, message);

    UiFixture fixture;
    if (fileKind == "jpeg") {
        fixture.writeJpeg(file, 50, 70, Qt::red);
    } else if (fileKind == "png") {
        fixture.writePng(file, 50, 70);
    } else if (fileKind == "truncated") {
        fixture.writeJpeg(file, 50, 70, Qt::red);
        const QByteArray whole = fixture.readFile(file);
        fixture.writeFile(file, whole.left(whole.size() / 2));
    }
    auto form = fixture.makeStartedMainWindow();
    fixture.random.values = {draw};

    QTest::mouseClick(&picture(*form), Qt::LeftButton);

    QCOMPARE(fixture.random.bounds, std::vector<std::uint32_t>{24});
    QCOMPARE(fixture.presenter.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(picture(*form).picture().size(), message.isEmpty() ? QSize(50, 70) : QSize(20, 30));
}

void TestMainWindow::pressWithoutClick_data() {
    QTest::addColumn<bool>("drag");
    QTest::addColumn<bool>("releaseOverPicture");
    QTest::addColumn<bool>("click");

    QTest::newRow("released elsewhere") << false << false << false;
    QTest::newRow("dragged off and dropped elsewhere") << true << false << false;
    QTest::newRow("dragged and dropped on the picture") << true << true << true;
}

void TestMainWindow::pressWithoutClick() {
    QFETCH(bool, drag);
    QFETCH(bool, releaseOverPicture);
    QFETCH(bool, click);

    UiFixture fixture;
    fixture.writeJpeg(QStringLiteral("vessa1.jpg"), 50, 70, Qt::red);
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    PictureView& view = picture(*form);
    int drags = 0;
    // The drag's own loop ends where the user lets go of the button.
    view.setDragRunner([&] {
        ++drags;
        QCursor::setPos(view.mapToGlobal(releaseOverPicture ? QPoint(10, 10) : QPoint(-50, 10)));
    });

    const QPoint start(20, 20);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, start);
    if (drag) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 0)), view.mapToGlobal(QPointF(50, 20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    } else {
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(-50, 10));
    }

    QCOMPARE(drags, drag ? 1 : 0);
    QCOMPARE(view.picture().size(), click ? QSize(50, 70) : QSize(20, 30));
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestMainWindow::pictureIsStretched() {
    UiFixture fixture;
    // Left half red, right half blue, in a picture of another shape than the control.
    QImage source(32, 16, QImage::Format_RGB888);
    source.fill(Qt::red);
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            source.setPixelColor(x, y, Qt::blue);
        }
    }
    QVERIFY(source.save(fixture.path(QStringLiteral("vessa3.jpg")), "JPG", 100));
    PictureView view;
    view.loadPictureFile("vessa3.jpg");
    view.resize(200, 50);

    const QImage shown = view.grab().toImage();

    QCOMPARE(shown.size(), QSize(200, 50));
    for (const QPoint& point : {QPoint(2, 2), QPoint(60, 47)}) {
        QVERIFY(shown.pixelColor(point).red() > 200 && shown.pixelColor(point).blue() < 80);
    }
    for (const QPoint& point : {QPoint(197, 2), QPoint(140, 47)}) {
        QVERIFY(shown.pixelColor(point).blue() > 200 && shown.pixelColor(point).red() < 80);
    }
}

// --- The error box ------------------------------------------------------------------------------------------------

void TestMainWindow::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    const QString tail =
        QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    QTest::newRow("full stop added") << "Disk Full"
                                     << "Disk Full." + tail;
    QTest::newRow("full stop kept") << "Access denied."
                                    << "Access denied." + tail;
    QTest::newRow("other end") << "Is it?"
                               << "Is it?." + tail;
    QTest::newRow("empty message") << ""
                                   << "." + tail;
}

void TestMainWindow::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(vessa::ui::errorBoxText(message), text);
}

void TestMainWindow::errorBoxDialog_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("OK") << false;
    QTest::newRow("Escape") << true;
}

void TestMainWindow::errorBoxDialog() {
    QFETCH(bool, escape);

    QMessageBox* seen = nullptr;
    bool openWhileShown = false;
    QTimer::singleShot(0, this, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        openWhileShown = vessa::ui::errorBoxOpen();
        QVERIFY(seen != nullptr);
        QCOMPARE(seen->icon(), QMessageBox::Critical);
        QCOMPARE(seen->windowTitle(), QStringLiteral("tst_mainwindow"));
        QCOMPARE(seen->text(), vessa::ui::errorBoxText(QStringLiteral("Disk <b>Full</b>")));
        QCOMPARE(seen->textFormat(), Qt::PlainText);
        QCOMPARE(seen->standardButtons(), QMessageBox::Ok | QMessageBox::Abort);
        QCOMPARE(seen->defaultButton(), seen->button(QMessageBox::Ok));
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

    QVERIFY(seen != nullptr);
    QVERIFY(openWhileShown);
    QVERIFY(!vessa::ui::errorBoxOpen());
}

// Abort must end the process at once with exit code 0 and without flushing anything; it runs in a child process.
void TestMainWindow::abortEndsAtOnce() {
    if (qEnvironmentVariableIsSet(AbortChildVariable)) {
        class AbortingPresenter final : public vessa::ui::ErrorPresenter {
        public:
            bool present(const QString&) override { return true; }
        } aborting;
        vessa::ui::setErrorPresenter(&aborting);
        std::FILE* pending = std::fopen(qgetenv(AbortChildVariable).constData(), "w");
        std::fputs("buffered, never flushed", pending);
        vessa::ui::reportFailure(QStringLiteral("Disk Full"));
        std::fputs(" and went on", pending);
        std::fclose(pending);
        std::_Exit(3);
    }

    UiFixture fixture;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(AbortChildVariable), fixture.path(QStringLiteral("pending.txt")));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("abortEndsAtOnce")});
    QVERIFY(child.waitForFinished(20000));

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(fixture.readFile(QStringLiteral("pending.txt")), QByteArray());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
