// What the memory's text area shows and where its caret goes, against Qt's plain text box on the same text where Qt's
// box is the reference: arrow keys in rows of either direction, the horizontal scroll bar, and the caret's row kept
// in view.
#include "ui/memory_text_edit.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <string>
#include <string_view>

using vessa::ui::MemoryTextEdit;

using vessa::test::large;
using vessa::test::fileOf;

namespace {

// A position of the text area (bytes of UTF-8) in UTF-16 units, as Qt's box counts.
int utf16Position(const MemoryTextEdit& edit, qsizetype position) {
    return static_cast<int>(QString::fromUtf8(edit.toPlainText().toUtf8().left(position)).size());
}

// The anchor and the caret, "anchor caret", in UTF-16 units.
QString selectionOf(const MemoryTextEdit& edit) {
    const int caret = utf16Position(edit, edit.caretPosition());
    const int start = utf16Position(edit, edit.selectionStart());
    const int length = static_cast<int>(edit.selectedText().size());
    const int anchor = !edit.hasSelection() ? caret : caret == start ? start + length : start;
    return QStringLiteral("%1 %2").arg(anchor).arg(caret);
}

QString selectionOf(const QPlainTextEdit& box) {
    return QStringLiteral("%1 %2").arg(box.textCursor().anchor()).arg(box.textCursor().position());
}

// A text box as the memory editor has it: shown, with the keyboard focus.
void show(QWidget& box) {
    box.resize(600, 300);
    box.show();
    box.setFocus();
}

} // namespace

class TestMemoryTextView : public QObject {
    Q_OBJECT
private slots:
    // Left and Right, with Ctrl and Shift, from a place in rows of each direction: after every key the anchor and the
    // caret are where Qt's box puts them. Keys: < Left, > Right, [ Ctrl+Left, ] Ctrl+Right, S+ the next with Shift.
    void arrowsMoveAsInQtsTextBox_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("start"); // in UTF-16 units
        QTest::addColumn<QString>("keys");
        const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
        const QString arabic = QStringLiteral("\u0645\u0631\u062d\u0628\u0627 \u0628\u0643");
        QTest::newRow("right to left: Left goes on to the next row and back")
            << QStringList{hebrew, "abc"} << 0 << "<<<<<<<<<<<<";
        QTest::newRow("right to left: Right stays at the start") << QStringList{hebrew, "abc"} << 0 << ">>";
        QTest::newRow("right to left: Right back over the row") << QStringList{hebrew, "abc"} << 9 << ">>>>>>>>>>";
        QTest::newRow("right to left: words") << QStringList{hebrew, "abc"} << 0 << "[[[[]]]]]";
        QTest::newRow("right to left: Shift selects, Left ends it") << QStringList{hebrew} << 2 << "S<S<S<<";
        QTest::newRow("right to left: Right ends a selection") << QStringList{hebrew} << 2 << "S<S<>";
        QTest::newRow("Arabic after digits") << QStringList{"123 " + arabic, "x"} << 0 << "<<<<<<>>>[[]]";
        QTest::newRow("left to right") << QStringList{"abc def", "gh"} << 0 << ">>>>>>>>><<<]][[S>S><";
        QTest::newRow("mixed, left to right first")
            << QStringList{"abc " + hebrew + " def"} << 0 << ">>>>>>>>>>>>>><<<]]]][[[[";
        QTest::newRow("mixed, right to left first")
            << QStringList{hebrew + " abc " + hebrew} << 0 << "<<<<<<<<<<<<>>>>[[[[]]]]";
        QTest::newRow("from a left-to-right row into one right to left")
            << QStringList{"ab", hebrew, "cd"} << 1 << ">>>>><<<<<<<<<<<<<>>";
        QTest::newRow("a row of no letters runs left to right") << QStringList{"12 - 34", hebrew} << 0 << ">>>><<";
    }

    void arrowsMoveAsInQtsTextBox() {
        QFETCH(QStringList, rows);
        QFETCH(int, start);
        QFETCH(QString, keys);
        MemoryTextEdit edit;
        QPlainTextEdit box;
        show(edit);
        show(box);
        edit.setLines(fileOf(rows));
        box.setPlainText(rows.join(u'\n') + u'\n');
        edit.select(QString(rows.join(u'\n') + u'\n').left(start).toUtf8().size(), 0);
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(start);
        box.setTextCursor(cursor);
        const QHash<QChar, std::pair<Qt::Key, Qt::KeyboardModifiers>> presses = {
            {u'<', {Qt::Key_Left, {}}},
            {u'>', {Qt::Key_Right, {}}},
            {u'[', {Qt::Key_Left, Qt::ControlModifier}},
            {u']', {Qt::Key_Right, Qt::ControlModifier}},
        };
        Qt::KeyboardModifiers shift;
        QString pressed;
        for (const QChar key : keys) {
            if (key == u'S') {
                shift = Qt::ShiftModifier;
                pressed += key;
                continue;
            }
            const auto [code, modifiers] = presses.value(key);
            QTest::keyClick(&edit, code, modifiers | shift);
            QTest::keyClick(&box, code, modifiers | shift);
            shift = {};
            pressed += key;
            QVERIFY2(selectionOf(edit) == selectionOf(box),
                     qPrintable(QStringLiteral("after %1: %2 where Qt's box has %3")
                                    .arg(pressed, selectionOf(edit), selectionOf(box))));
        }
    }

    // The horizontal scroll bar spans the widest row in the text, also one painted before and scrolled away from:
    // when that row goes or gets shorter the bar narrows, and undoing brings it back.
    void horizontalBarFollowsTheWidestRow() {
        MemoryTextEdit edit;
        show(edit);
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QStringList rows;
        for (int i = 0; i < 1000; ++i) {
            rows << (i == 2 ? QString(300, u'w') : i == 4 ? QString(150, u'w') : QStringLiteral("row %1").arg(i));
        }
        rows[600] = QString(400, u'w');
        edit.setLines(fileOf(rows));
        QScrollBar* columns = edit.horizontalScrollBar();
        QScrollBar* lines = edit.verticalScrollBar();
        const auto rowStart = [&](int row) { return rows.mid(0, row).join(u'\n').toUtf8().size() + (row > 0); };

        // Row 600, the widest, painted and scrolled away from: the bar keeps its width.
        QTRY_VERIFY(columns->maximum() > 0);
        const int threeHundred = columns->maximum();
        lines->setValue(595);
        QTRY_VERIFY(columns->maximum() > threeHundred);
        const int fourHundred = columns->maximum();
        lines->setValue(0);
        QTest::qWait(0);
        QCOMPARE(columns->maximum(), fourHundred);

        // Deleting row 600 while out of view.
        edit.select(rowStart(600), rows[600].size() + 1);
        QTest::keyClick(&edit, Qt::Key_Delete);
        lines->setValue(0);
        QTRY_COMPARE(columns->maximum(), threeHundred);

        // Shortening the widest row in view, then emptying it: the next widest decides; then deleting that one.
        edit.select(rowStart(2) + 300, 0);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTRY_VERIFY(columns->maximum() < threeHundred);
        const int shortened = columns->maximum();
        QVERIFY(shortened > 0);
        edit.select(rowStart(2), 299);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTRY_VERIFY(columns->maximum() < shortened);
        QVERIFY(columns->maximum() > 0);
        edit.select(edit.find(QString(150, u'w'), 0) - 1, 151);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTRY_COMPARE(columns->maximum(), 0);

        // Undo puts the row back, and the bar with it once the row is shown.
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(columns->maximum() > 0);
    }

    // The caret's row is in full view when the horizontal scroll bar comes, which happens only once wider rows are
    // painted: after opening, with the caret on the last row as the memory editor puts it, and after typing makes
    // the caret's row too wide for the text area.
    void caretRowStaysInViewWhenTheBarComes_data() {
        QTest::addColumn<bool>("typing");
        QTest::newRow("opening") << false;
        QTest::newRow("typing") << true;
    }

    void caretRowStaysInViewWhenTheBarComes() {
        QFETCH(bool, typing);
        MemoryTextEdit edit;
        show(edit);
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Ten rows and two pixels to spare: less than the bar's height.
        const int chrome = edit.height() - edit.viewport()->height();
        const int rowHeight = static_cast<int>(std::ceil(QFontMetricsF(edit.font()).lineSpacing()));
        edit.resize(400, chrome + 4 + 10 * rowHeight + 2);
        QTRY_COMPARE(edit.viewport()->height(), 4 + 10 * rowHeight + 2);
        QStringList rows;
        for (int i = 0; i < 200; ++i) {
            rows << (i > 190 && !typing ? QString(200, u'w') : QStringLiteral("row %1").arg(i));
        }
        edit.setLines(fileOf(rows));
        edit.moveCaretToEnd();
        edit.ensureCaretVisible();
        if (typing) {
            QTest::qWait(0);
            QVERIFY(!edit.horizontalScrollBar()->isVisible());
            QTest::keyClicks(&edit, QString(200, u'w'));
        }
        QTRY_VERIFY(edit.horizontalScrollBar()->isVisible());
        QTRY_VERIFY2(edit.viewport()->rect().contains(edit.caretRect()),
                     qPrintable(QStringLiteral("caret at %1, viewport %2 high")
                                    .arg(edit.caretRect().bottom())
                                    .arg(edit.viewport()->height())));
    }
};

QTEST_MAIN(TestMemoryTextView)
#include "tst_memorytextview.moc"
