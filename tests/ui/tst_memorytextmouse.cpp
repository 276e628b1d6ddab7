// The mouse in the memory's text area: a drag after a double or triple click, against Qt's plain text box on the same
// text, and drag and drop of text, within the text area and from outside.
#include "drag_scene.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>

#include <string>
#include <string_view>

using vessa::test::dropOn;
using vessa::test::DroppingTextEdit;
using vessa::ui::MemoryTextEdit;

using vessa::test::large;

namespace {

const QString kText = QStringLiteral("alpha beta gamma delta\nsecond row here\nthird\n");

void send(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// The clicks of a double click, and of a triple click, at a point, as the platform sends them, the button left down.
void clicks(QWidget* viewport, QPoint at, int count) {
    for (int click = 1; click <= count; ++click) {
        send(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
        if (click == 2) {
            send(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        }
        if (click < count) {
            send(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
        }
    }
}

// The point of the place at a position (UTF-16 units of kText) in each box, found before any click.
QPoint pointOf(MemoryTextEdit& edit, int position) {
    edit.select(kText.left(position).toUtf8().size(), 0);
    return edit.caretRect().center();
}

QPoint pointOf(QPlainTextEdit& box, int position) {
    QTextCursor cursor(box.document());
    cursor.setPosition(position);
    return box.cursorRect(cursor).center();
}

// The anchor and the caret, "anchor caret", in UTF-16 units (kText is ASCII: bytes are units).
QString selectionOf(const MemoryTextEdit& edit) {
    const qsizetype start = edit.selectionStart();
    const qsizetype caret = edit.caretPosition();
    const qsizetype anchor = !edit.hasSelection() ? caret : caret == start ? start + edit.selectedText().size() : start;
    return QStringLiteral("%1 %2").arg(anchor).arg(caret);
}

QString selectionOf(const QPlainTextEdit& box) {
    return QStringLiteral("%1 %2").arg(box.textCursor().anchor()).arg(box.textCursor().position());
}

template <class Box> void show(Box& box) {
    box.resize(500, 200);
    box.show();
    box.setFocus();
}

// The text with '|' at the caret and [ ] around a selection.
QString marked(const MemoryTextEdit& edit) {
    QString text = edit.toPlainText();
    const qsizetype caret = QString::fromUtf8(text.toUtf8().left(edit.caretPosition())).size();
    if (!edit.hasSelection()) {
        return text.insert(caret, u'|');
    }
    const qsizetype start = QString::fromUtf8(text.toUtf8().left(edit.selectionStart())).size();
    const qsizetype end = start + edit.selectedText().size();
    text.insert(end, caret == end ? QStringLiteral("|]") : QStringLiteral("]"));
    return text.insert(start, caret == start ? QStringLiteral("[|") : QStringLiteral("["));
}

} // namespace

class TestMemoryTextMouse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A triple click is one within the double-click time: long enough here that no pace of the machine parts
        // the clicks.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(60'000);
    }

    // A drag after a double click on "beta" (from 6 to 10) grows the selection by words, after a triple click on the
    // first row by rows, both from the far side of what the clicks chose; to each target the anchor and caret are
    // where Qt's box puts them, as the mouse moves and after the release.
    void dragAfterClicksGoesByUnits_data() {
        QTest::addColumn<int>("clickCount");
        QTest::addColumn<int>("clickAt");
        QTest::addColumn<int>("target");
        QTest::newRow("words: into a word nearer its start") << 2 << 8 << 13;
        QTest::newRow("words: into a word nearer its end") << 2 << 8 << 21;
        QTest::newRow("words: within the word clicked") << 2 << 8 << 9;
        QTest::newRow("words: back into the first word") << 2 << 8 << 2;
        QTest::newRow("words: to the next row") << 2 << 8 << 31;
        QTest::newRow("words: at a word's start") << 2 << 8 << 30;
        QTest::newRow("words: back from the second row") << 2 << 32 << 20;
        QTest::newRow("rows: to the next row") << 3 << 8 << 27;
        QTest::newRow("rows: to the last row") << 3 << 8 << 41;
        QTest::newRow("rows: back to the first row") << 3 << 30 << 3;
        QTest::newRow("rows: within the row clicked") << 3 << 30 << 25;
    }

    void dragAfterClicksGoesByUnits() {
        QFETCH(int, clickCount);
        QFETCH(int, clickAt);
        QFETCH(int, target);
        MemoryTextEdit edit;
        QPlainTextEdit box;
        show(edit);
        show(box);
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        edit.setLines(large(kText.toStdString()));
        box.setPlainText(kText);
        const QPoint editFrom = pointOf(edit, clickAt);
        const QPoint editTo = pointOf(edit, target);
        edit.select(0, 0);

        clicks(edit.viewport(), editFrom, clickCount);
        clicks(box.viewport(), pointOf(box, clickAt), clickCount);
        send(edit.viewport(), QEvent::MouseMove, editTo, Qt::LeftButton);
        send(box.viewport(), QEvent::MouseMove, pointOf(box, target), Qt::LeftButton);
        QCOMPARE(selectionOf(edit), selectionOf(box));
        send(edit.viewport(), QEvent::MouseButtonRelease, editTo, Qt::NoButton);
        send(box.viewport(), QEvent::MouseButtonRelease, pointOf(box, target), Qt::NoButton);
        QCOMPARE(selectionOf(edit), selectionOf(box));
    }

    // A press on the selection starts a drag of it once the mouse has moved past the drag distance; released before,
    // it is a click that puts the caret there. A press elsewhere selects as it drags.
    void pressOnTheSelectionStartsADrag() {
        DroppingTextEdit edit;
        show(edit);
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setLines(large(kText.toStdString()));
        const QPoint inBeta = pointOf(edit, 8);
        const QPoint inGamma = pointOf(edit, 13);
        const QPoint near = inBeta + QPoint(QApplication::startDragDistance() / 2, 0);
        const QPoint far = inBeta + QPoint(QApplication::startDragDistance() + 1, 0);
        edit.select(6, 4);

        send(edit.viewport(), QEvent::MouseButtonPress, inBeta, Qt::LeftButton);
        send(edit.viewport(), QEvent::MouseMove, near, Qt::LeftButton);
        QCOMPARE(edit.dragged, QStringList());
        QCOMPARE(edit.selectedText(), QStringLiteral("beta"));
        send(edit.viewport(), QEvent::MouseMove, far, Qt::LeftButton);
        QCOMPARE(edit.dragged, QStringList{"beta"});
        // Dropped nowhere: nothing changes.
        QCOMPARE(marked(edit), QStringLiteral("alpha [beta|] gamma delta\nsecond row here\nthird\n"));

        send(edit.viewport(), QEvent::MouseButtonPress, inBeta, Qt::LeftButton);
        send(edit.viewport(), QEvent::MouseButtonRelease, inBeta, Qt::NoButton);
        QCOMPARE(marked(edit), QStringLiteral("alpha be|ta gamma delta\nsecond row here\nthird\n"));

        edit.select(6, 4);
        send(edit.viewport(), QEvent::MouseButtonPress, inGamma, Qt::LeftButton);
        send(edit.viewport(), QEvent::MouseMove, inGamma + QPoint(0, 40), Qt::LeftButton);
        send(edit.viewport(), QEvent::MouseButtonRelease, inGamma + QPoint(0, 40), Qt::NoButton);
        QCOMPARE(edit.dragged, QStringList{"beta"});
        QVERIFY(!edit.selectedText().contains(u"beta"));
    }

    // The selection "beta" dragged to a place: moved there, or copied with Ctrl, or dropped on itself; and dragged
    // out of the text area as a move or a copy. Each is undone in one step.
    void draggingTheSelection_data() {
        QTest::addColumn<int>("dropAt"); // -1: elsewhere
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("elsewhere");
        QTest::addColumn<QString>("expected");
        const int ctrl = Qt::ControlModifier;
        const int move = Qt::MoveAction;
        const int copy = Qt::CopyAction;
        QTest::newRow("forward in the row") << 22 << 0 << 0 << "alpha  gamma deltabeta|\nsecond row here\nthird\n";
        QTest::newRow("back to the start") << 0 << 0 << 0 << "beta|alpha  gamma delta\nsecond row here\nthird\n";
        QTest::newRow("to another row") << 30 << 0 << 0 << "alpha  gamma delta\nsecond beta|row here\nthird\n";
        QTest::newRow("Ctrl copies") << 30 << ctrl << 0 << "alpha beta gamma delta\nsecond beta|row here\nthird\n";
        QTest::newRow("onto itself") << 8 << 0 << 0 << "alpha [beta|] gamma delta\nsecond row here\nthird\n";
        QTest::newRow("moved out") << -1 << 0 << move << "alpha | gamma delta\nsecond row here\nthird\n";
        QTest::newRow("copied out") << -1 << 0 << copy << "alpha [beta|] gamma delta\nsecond row here\nthird\n";
    }

    void draggingTheSelection() {
        QFETCH(int, dropAt);
        QFETCH(int, modifiers);
        QFETCH(int, elsewhere);
        QFETCH(QString, expected);
        DroppingTextEdit edit;
        show(edit);
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setLines(large(kText.toStdString()));
        // Something typed before, for undo: after a drag that changed nothing, undo takes the typing out.
        edit.select(kText.size(), 0);
        QTest::keyClicks(&edit, QStringLiteral("end"));
        const QString typed = edit.toPlainText();
        if (dropAt >= 0) {
            edit.dropAt = pointOf(edit, dropAt);
        }
        edit.modifiers = Qt::KeyboardModifiers(modifiers);
        edit.elsewhere = static_cast<Qt::DropAction>(elsewhere);
        const QPoint inBeta = pointOf(edit, 8);
        edit.select(6, 4);

        send(edit.viewport(), QEvent::MouseButtonPress, inBeta, Qt::LeftButton);
        send(edit.viewport(), QEvent::MouseMove, inBeta + QPoint(0, 40), Qt::LeftButton);
        QCOMPARE(edit.dragged, QStringList{"beta"});
        QCOMPARE(marked(edit), expected + QStringLiteral("end"));
        const bool changed = QString(expected).remove(u'|').remove(u'[').remove(u']') + "end" != typed;
        edit.undo();
        QCOMPARE(edit.toPlainText(), changed ? typed : kText);
    }

    // Text dropped from outside goes where Qt's box puts it, the caret after it, and is undone in one step; a drop
    // that carries no text is refused.
    void dropFromOutside() {
        DroppingTextEdit edit;
        QPlainTextEdit box;
        show(edit);
        show(box);
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        edit.setLines(large(kText.toStdString()));
        box.setPlainText(kText);
        const QPoint at = pointOf(edit, 30);
        edit.select(0, 5);
        QMimeData text;
        text.setText(QStringLiteral("XY\r\nZ "));

        QCOMPARE(dropOn(*edit.viewport(), at, text), Qt::MoveAction);
        QVERIFY(dropOn(*box.viewport(), pointOf(box, 30), text) != Qt::IgnoreAction);
        QCOMPARE(edit.toPlainText(), box.toPlainText());
        QCOMPARE(selectionOf(edit), selectionOf(box));
        QCOMPARE(marked(edit), QStringLiteral("alpha beta gamma delta\nsecond XY\nZ |row here\nthird\n"));
        edit.undo();
        QCOMPARE(edit.toPlainText(), kText);

        // Dropped where typing just ended: the typing and the drop are undone one at a time.
        QTest::keyClicks(&edit, QStringLiteral("xy"));
        QMimeData letter;
        letter.setText(QStringLiteral("z"));
        QCOMPARE(dropOn(*edit.viewport(), edit.caretRect().center(), letter), Qt::MoveAction);
        QCOMPARE(marked(edit), QStringLiteral("alpha beta gamma delta\nsecond xyz|row here\nthird\n"));
        edit.undo();
        QCOMPARE(marked(edit), QStringLiteral("alpha beta gamma delta\nsecond xy|row here\nthird\n"));

        const QString before = edit.toPlainText();
        QMimeData picture;
        picture.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
        QCOMPARE(dropOn(*edit.viewport(), at, picture), Qt::IgnoreAction);
        QCOMPARE(edit.toPlainText(), before);
    }
};

QTEST_MAIN(TestMemoryTextMouse)
#include "tst_memorytextmouse.moc"
