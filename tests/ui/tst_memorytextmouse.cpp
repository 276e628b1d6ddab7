// The mouse in the memory's text area: a drag after a double or triple click, against Qt's plain text box on the same
// text.
#include "ui/memory_text_edit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>

#include <string>
#include <string_view>

using vessa::ui::MemoryTextEdit;

namespace {

vessa::LargeString large(std::string_view bytes) {
    return vessa::LargeString(bytes.begin(), bytes.end());
}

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
};

QTEST_MAIN(TestMemoryTextMouse)
#include "tst_memorytextmouse.moc"
