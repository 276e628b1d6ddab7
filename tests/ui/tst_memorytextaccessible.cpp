#include "drag_scene.h"
#include "ui/memory_text_edit.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTextBoundaryFinder>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <random>
#include <string>
#include <string_view>

using vessa::ui::MemoryTextEdit;

using vessa::test::large;

namespace {

// What a screen reader hears, one line per event, line breaks as \n.
QStringList heard;

QString shown(QString text) {
    return text.replace(u'\n', QStringLiteral("\\n"));
}

void hear(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        heard << QStringLiteral("insert %1 %2").arg(inserted->changePosition()).arg(shown(inserted->textInserted()));
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard << QStringLiteral("remove %1 %2").arg(removed->changePosition()).arg(shown(removed->textRemoved()));
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard << QStringLiteral("update %1 %2 %3")
                     .arg(updated->changePosition())
                     .arg(shown(updated->textRemoved()), shown(updated->textInserted()));
        break;
    }
    case QAccessible::TextCaretMoved:
        heard << QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        const auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
        heard << QStringLiteral("selection %1 %2").arg(selected->selectionStart()).arg(selected->selectionEnd());
        break;
    }
    default:
        break; // focus, names and the like are Qt's own
    }
}

// Qt's accessibility switched on as the desktop does when a screen reader starts, every event caught here instead
// of going out to it. The screen reader itself is in the end-to-end tests.
struct ScreenReaderListens {
    ScreenReaderListens() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QAccessible::installUpdateHandler(hear);
        heard.clear();
    }
    ~ScreenReaderListens() {
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }
};

QAccessibleTextInterface* textOf(MemoryTextEdit& edit) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&edit);
    return face == nullptr ? nullptr : face->textInterface();
}

// Rows "ab", an emoji (two UTF-16 units, four bytes) and "é" (one unit, two bytes), and the empty row after the
// last line break: offsets a0 b1 \n2 😀3 é5 \n6, the end 7.
constexpr std::string_view kRows = "ab\r\n\xF0\x9F\x98\x80\xC3\xA9\r\n";

} // namespace

class TestMemoryTextAccessible : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::clipboard()->clear(); }

    // A screen reader meets an editable text of many lines under its name, not an unnamed filler.
    void theTextAreaIsEditableText() {
        ScreenReaderListens listening;
        MemoryTextEdit edit;
        edit.setAccessibleName(QStringLiteral("Memory"));
        edit.setLines(large(kRows));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(face != nullptr);
        QCOMPARE(face->role(), QAccessible::EditableText);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Memory"));
        QCOMPARE(face->text(QAccessible::Value), edit.toPlainText());
        const QAccessible::State state = face->state();
        QVERIFY(state.editable && state.multiLine && state.focusable && state.selectableText && !state.readOnly);
        QVERIFY(face->editableTextInterface() != nullptr);
        QCOMPARE(face->textInterface()->characterCount(), 7);
        QCOMPARE(face->textInterface()->text(2, 6), QStringLiteral("\n\U0001F600\u00e9"));

        // A new text, as Sort shows it, is counted afresh.
        static const std::string sorted = "\xC3\xA9\xF0\x9F\x98\x80z";
        edit.showLines({std::string_view(sorted).substr(0, 6), std::string_view(sorted).substr(6)});
        QCOMPARE(face->textInterface()->characterCount(), 6);
        QCOMPARE(face->textInterface()->text(3, 5), QStringLiteral("\nz"));
    }

    // Each unit a screen reader reads by, around offsets that UTF-16 and UTF-8 count differently.
    void textAtAnOffset_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<QString>("at");     // the text at the offset, its start and its end
        QTest::addColumn<QString>("before"); // the same for the unit before it and the one after it
        QTest::addColumn<QString>("after");
        const auto line = QAccessible::LineBoundary;
        const auto character = QAccessible::CharBoundary;
        const auto word = QAccessible::WordBoundary;
        QTest::newRow("line of the emoji") << 4 << int(line) << "\U0001F600\u00e9 3 6"
                                           << "ab 0 2"
                                           << " -1 -1";
        QTest::newRow("line at a row's end") << 2 << int(line) << "ab 0 2"
                                             << " -1 -1"
                                             << "\U0001F600\u00e9 3 6";
        QTest::newRow("paragraph is the row") << 5 << int(QAccessible::ParagraphBoundary) << "\U0001F600\u00e9 3 6"
                                              << "ab 0 2"
                                              << " -1 -1";
        QTest::newRow("character: the emoji whole") << 3 << int(character) << "\U0001F600 3 5"
                                                    << "\\n 2 3"
                                                    << "\u00e9 5 6";
        QTest::newRow("character: inside the emoji") << 4 << int(character) << "\U0001F600 3 5"
                                                     << "\\n 2 3"
                                                     << "\u00e9 5 6";
        QTest::newRow("character: the line break") << 6 << int(character) << "\\n 6 7"
                                                   << "\u00e9 5 6"
                                                   << " -1 -1";
        QTest::newRow("character at the end") << 7 << int(character) << " -1 -1"
                                              << "\\n 6 7"
                                              << " -1 -1";
        QTest::newRow("word") << 1 << int(word) << "ab 0 2"
                              << " -1 -1"
                              << "\\n 2 3";
        QTest::newRow("whole text") << 4 << int(QAccessible::NoBoundary) << "ab\\n\U0001F600\u00e9\\n 0 7"
                                    << " -1 -1"
                                    << " -1 -1";
    }

    void textAtAnOffset() {
        QFETCH(int, offset);
        QFETCH(int, boundary);
        QFETCH(QString, at);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ScreenReaderListens listening;
        MemoryTextEdit edit;
        edit.setLines(large(kRows));
        QAccessibleTextInterface* text = textOf(edit);
        const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
        int start = 0;
        int end = 0;
        const auto unit = [&](const QString& got) {
            return QStringLiteral("%1 %2 %3").arg(shown(got)).arg(start).arg(end);
        };
        QCOMPARE(unit(text->textAtOffset(offset, type, &start, &end)), at);
        QCOMPARE(unit(text->textBeforeOffset(offset, type, &start, &end)), before);
        QCOMPARE(unit(text->textAfterOffset(offset, type, &start, &end)), after);
    }

    // Against the whole text as a QString: after every edit of a long text, the count, the text between two offsets
    // and the line and character at an offset are what the QString gives. Edits add and remove rows, emoji and
    // accents anywhere, so that the running sums of the rows are put to the test.
    void offsetsFollowEveryEdit() {
        ScreenReaderListens listening;
        MemoryTextEdit edit;
        std::string file;
        for (int row = 0; row < 300; ++row) {
            file += row % 7 == 0 ? "" : row % 3 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 " + std::to_string(row) : "line";
            file += "\r\n";
        }
        edit.setLines(large(file));
        QAccessibleTextInterface* text = textOf(edit);
        QAccessibleEditableTextInterface* editable =
            QAccessible::queryAccessibleInterface(&edit)->editableTextInterface();
        std::mt19937 random(11);
        const QStringList pieces = {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("\u00e9\n\U0001F600"),
                                    QStringLiteral("a\nb\nc\n"), QString()};
        const auto draw = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
        for (int round = 0; round < 400; ++round) {
            const QString whole = edit.toPlainText();
            QCOMPARE(text->characterCount(), whole.size());
            // Offsets that split no emoji, a few characters apart.
            const auto place = [&](int at) {
                at = std::min(at, static_cast<int>(whole.size()));
                return at < whole.size() && whole[at].isLowSurrogate() ? at - 1 : at;
            };
            const int from = place(draw(static_cast<int>(whole.size()) + 1));
            const int to = std::max(from, place(from + draw(12)));
            QCOMPARE(text->text(from, to), whole.mid(from, to - from));
            const qsizetype lineStart = from == 0 ? 0 : whole.lastIndexOf(u'\n', from - 1) + 1;
            const qsizetype lineEnd = whole.indexOf(u'\n', from) < 0 ? whole.size() : whole.indexOf(u'\n', from);
            int start = 0;
            int end = 0;
            QCOMPARE(text->textAtOffset(from, QAccessible::LineBoundary, &start, &end),
                     whole.mid(lineStart, lineEnd - lineStart));
            if (from < whole.size()) {
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, whole);
                characters.setPosition(from);
                QCOMPARE(text->textAtOffset(from, QAccessible::CharBoundary, &start, &end),
                         whole.mid(from, characters.toNextBoundary() - from));
            }
            editable->replaceText(from, round % 5 == 0 ? from : to, pieces[draw(static_cast<int>(pieces.size()))]);
            if (round % 50 == 0) {
                QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            }
        }
    }

    // A screen reader selects and moves the caret by UTF-16 offsets; the text area counts bytes of UTF-8.
    void selectionAndCaretInUtf16() {
        ScreenReaderListens listening;
        MemoryTextEdit edit;
        edit.setLines(large(kRows));
        QAccessibleTextInterface* text = textOf(edit);
        text->setSelection(0, 3, 6);
        QCOMPARE(edit.selectedText(), QStringLiteral("\U0001F600\u00e9"));
        QCOMPARE(text->selectionCount(), 1);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(3, 6));
        QCOMPARE(text->cursorPosition(), 6);
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        text->setCursorPosition(5);
        QCOMPARE(edit.caretPosition(), 7); // bytes: a b LF and the emoji's four
        edit.select(edit.find(QStringLiteral("\u00e9"), 0), 2);
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(5, 6));
    }

    // A screen reader's own edits change the text as a user's would, and can be undone.
    void editsOfAScreenReader_data() {
        QTest::addColumn<QString>("edit"); // i: insert, d: delete, r: replace
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("insert after the emoji") << "i" << 5 << 5 << "x"
                                                << "ab\n\U0001F600x\u00e9\n";
        QTest::newRow("insert a line") << "i" << 0 << 0 << "new\n"
                                       << "new\nab\n\U0001F600\u00e9\n";
        QTest::newRow("delete the emoji") << "d" << 3 << 5 << ""
                                          << "ab\n\u00e9\n";
        QTest::newRow("delete across rows") << "d" << 1 << 5 << ""
                                            << "a\u00e9\n";
        QTest::newRow("replace the accent") << "r" << 5 << 6 << "e"
                                            << "ab\n\U0001F600e\n";
        QTest::newRow("replace everything") << "r" << 0 << 7 << "z"
                                            << "z";
    }

    void editsOfAScreenReader() {
        QFETCH(QString, edit);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        ScreenReaderListens listening;
        MemoryTextEdit area;
        area.setLines(large(kRows));
        QAccessibleEditableTextInterface* editable =
            QAccessible::queryAccessibleInterface(&area)->editableTextInterface();
        if (edit == u"i") {
            editable->insertText(from, text);
        } else if (edit == u"d") {
            editable->deleteText(from, to);
        } else {
            editable->replaceText(from, to, text);
        }
        QCOMPARE(area.toPlainText(), expected);
        QCOMPARE(textOf(area)->characterCount(), expected.size());
        area.undo();
        QCOMPARE(area.toPlainText(), QString::fromUtf8(kRows.data(), kRows.size()).remove(u'\r'));
    }

    // What a screen reader hears of each edit, move and selection, offsets in UTF-16 units. The caret stands at
    // `caret` and the keys `before` are pressed unheard; then the keys `keys` (as in tst_memorytextedit: a letter
    // types itself; < > Left Right; S+ with Shift; B Backspace; E Enter; Z undo; Y redo; V paste "p\nq"; A select
    // all; M an input method's correction of the character before the caret; P a new text set; L new lines shown;
    // O "o" dropped from outside at the caret; G the selection dragged to offset 6, the end of the second row).
    void whatAScreenReaderHears_data() {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("typing") << 6 << ""
                                << "x" << QStringList{"insert 6 x", "caret 7"};
        QTest::newRow("backspace over the emoji") << 5 << ""
                                                  << "B" << QStringList{"remove 3 \U0001F600", "caret 3"};
        QTest::newRow("backspace joins rows") << 3 << ""
                                              << "B" << QStringList{"remove 2 \\n", "caret 2"};
        QTest::newRow("enter") << 1 << ""
                               << "E" << QStringList{"insert 1 \\n", "caret 2"};
        QTest::newRow("paste") << 0 << ""
                               << "V" << QStringList{"insert 0 p\\nq", "caret 3"};
        QTest::newRow("undo") << 6 << "xy"
                              << "Z" << QStringList{"remove 6 xy", "caret 6"};
        QTest::newRow("redo") << 6 << "xyZ"
                              << "Y" << QStringList{"insert 6 xy", "caret 8"};
        QTest::newRow("left over the emoji") << 5 << ""
                                             << "<" << QStringList{"caret 3"};
        QTest::newRow("shift+right selects the emoji") << 3 << ""
                                                       << "S>" << QStringList{"selection 3 5", "caret 5"};
        QTest::newRow("right ends the selection") << 3 << "S>"
                                                  << ">" << QStringList{"selection 5 5"};
        QTest::newRow("typing over a selection")
            << 3 << "S>"
            << "x" << QStringList{"update 3 \U0001F600 x", "selection 4 4", "caret 4"};
        QTest::newRow("select all") << 0 << ""
                                    << "A" << QStringList{"selection 0 7", "caret 7"};
        QTest::newRow("input method correction") << 6 << ""
                                                 << "M" << QStringList{"update 5 \u00e9 \u00c9", "caret 6"};
        QTest::newRow("new text set") << 4 << ""
                                      << "P" << QStringList{"update 0 ab\\n\U0001F600\u00e9\\n new", "caret 0"};
        QTest::newRow("new lines shown") << 4 << ""
                                         << "L" << QStringList{"update 0         b\\na\\n", "caret 0"};
        QTest::newRow("drop from outside") << 6 << ""
                                           << "O" << QStringList{"insert 6 o", "caret 7"};
        QTest::newRow("drag the selection")
            << 0 << "S>S>"
            << "G" << QStringList{"update 0 ab\\n\U0001F600\u00e9 \\n\U0001F600\u00e9ab", "selection 6 6", "caret 6"};
    }

    void whatAScreenReaderHears() {
        QFETCH(int, caret);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QStringList, expected);
        ScreenReaderListens listening;
        vessa::test::DroppingTextEdit edit;
        edit.setLines(large(kRows));
        textOf(edit)->setCursorPosition(caret);
        QApplication::clipboard()->setText(QStringLiteral("p\nq"));
        const QHash<QChar, std::pair<Qt::Key, Qt::KeyboardModifiers>> presses = {
            {u'<', {Qt::Key_Left, {}}},
            {u'>', {Qt::Key_Right, {}}},
            {u'B', {Qt::Key_Backspace, {}}},
            {u'E', {Qt::Key_Return, {}}},
            {u'Z', {Qt::Key_Z, Qt::ControlModifier}},
            {u'Y', {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}},
            {u'V', {Qt::Key_V, Qt::ControlModifier}},
            {u'A', {Qt::Key_A, Qt::ControlModifier}},
        };
        const auto press = [&](const QString& sequence) {
            Qt::KeyboardModifiers shift;
            for (const QChar key : sequence) {
                if (key == u'S') {
                    shift = Qt::ShiftModifier;
                } else if (key == u'M') {
                    QInputMethodEvent correction;
                    correction.setCommitString(QStringLiteral("\u00c9"), -1, 1);
                    QApplication::sendEvent(&edit, &correction);
                } else if (key == u'P') {
                    edit.setPlainText(QStringLiteral("new"));
                } else if (key == u'O') {
                    QMimeData dropped;
                    dropped.setText(QStringLiteral("o"));
                    vessa::test::dropOn(*edit.viewport(), edit.caretRect().center(), dropped);
                } else if (key == u'G') {
                    // Pressed on the selection's first character and moved away, dropped where offset 6 is drawn.
                    const auto inViewport = [&edit](int offset) {
                        const QRect rect = textOf(edit)->characterRect(offset);
                        return edit.viewport()->mapFromGlobal(rect.topLeft()) + QPoint(0, rect.height() / 2);
                    };
                    edit.dropAt = inViewport(6);
                    const QPoint from = inViewport(0) + QPoint(1, 0);
                    QMouseEvent down(QEvent::MouseButtonPress, from, edit.viewport()->mapToGlobal(from), Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(edit.viewport(), &down);
                    const QPoint away = from + QPoint(0, 40);
                    QMouseEvent move(QEvent::MouseMove, away, edit.viewport()->mapToGlobal(away), Qt::NoButton,
                                     Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(edit.viewport(), &move);
                } else if (key == u'L') {
                    static const std::string lines = "ba";
                    edit.showLines({std::string_view(lines).substr(0, 1), std::string_view(lines).substr(1, 1)});
                } else if (const auto found = presses.find(key); found != presses.end()) {
                    QTest::keyClick(&edit, found->first, found->second | shift);
                    shift = {};
                } else {
                    QTest::keyClicks(&edit, QString(key));
                }
            }
        };
        press(before);
        heard.clear();
        press(keys);
        QCOMPARE(heard, expected);
    }

    // Nothing is told, and nothing counted for it, while no screen reader listens.
    void silentWhileNoOneListens() {
        MemoryTextEdit edit;
        edit.setLines(large(kRows));
        heard.clear();
        QAccessible::installUpdateHandler(hear);
        QTest::keyClicks(&edit, QStringLiteral("xy"));
        QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier);
        QAccessible::installUpdateHandler(nullptr);
        QCOMPARE(heard, QStringList());
        // A screen reader that starts later still reads the text as it is.
        ScreenReaderListens listening;
        QCOMPARE(textOf(edit)->characterCount(), 9);
        QCOMPARE(textOf(edit)->cursorPosition(), 1);
    }
};

QTEST_MAIN(TestMemoryTextAccessible)
#include "tst_memorytextaccessible.moc"
