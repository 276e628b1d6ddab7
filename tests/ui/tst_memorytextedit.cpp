#include "ui/memory_text_edit.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using vessa::ui::MemoryTextEdit;

using vessa::test::large;
using vessa::test::fileOf;

namespace {

// Lines of different lengths, one of them long.
QStringList manyLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << (i == count / 2 ? QString(5000, u'x') : QStringLiteral("line %1 ~ reply %2").arg(i).arg(i * i));
    }
    return lines;
}

// The lines as the text area shows them, each followed by LF, the last row empty.
QString textOf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line + u'\n';
    }
    return text;
}

std::vector<std::string> linesOf(const MemoryTextEdit& edit) {
    std::vector<std::string> lines;
    const auto next = edit.lines();
    for (std::string_view line; next(line);) {
        lines.emplace_back(line);
    }
    return lines;
}

// The position where a row starts.
qsizetype rowStart(const MemoryTextEdit& edit, int row) {
    const QByteArray text = edit.toPlainText().toUtf8();
    qsizetype position = 0;
    for (int i = 0; i < row; ++i) {
        position = text.indexOf('\n', position) + 1;
    }
    return position;
}

// A text area as the memory editor has it: shown, with the keyboard focus.
struct Shown {
    Shown() {
        edit.resize(600, 300);
        edit.show();
        edit.setFocus();
    }
    MemoryTextEdit edit;
};

// Presses keys in a text box: a letter types itself; < > Left and Right; B Backspace; D Delete; W Ctrl+Backspace;
// E Enter; S+ the next key with Shift.
void pressKeys(QWidget& box, const QString& keys) {
    const QHash<QChar, std::pair<Qt::Key, Qt::KeyboardModifiers>> presses = {
        {u'<', {Qt::Key_Left, {}}},   {u'>', {Qt::Key_Right, {}}},  {u'B', {Qt::Key_Backspace, {}}},
        {u'D', {Qt::Key_Delete, {}}}, {u'E', {Qt::Key_Return, {}}}, {u'W', {Qt::Key_Backspace, Qt::ControlModifier}},
    };
    Qt::KeyboardModifiers shift;
    for (const QChar key : keys) {
        if (key == u'S') {
            shift = Qt::ShiftModifier;
        } else if (const auto press = presses.find(key); press != presses.end()) {
            QTest::keyClick(&box, press->first, press->second | shift);
            shift = {};
        } else {
            QTest::keyClicks(&box, QString(key));
        }
    }
}

// The text with '|' where the caret is, given in UTF-16 units.
QString withCaret(QString text, qsizetype caret) {
    return text.insert(caret, u'|');
}

// The same for the text area, whose caret counts bytes of UTF-8.
QString withCaret(const MemoryTextEdit& edit) {
    const QString text = edit.toPlainText();
    return withCaret(text, QString::fromUtf8(text.toUtf8().left(edit.caretPosition())).size());
}

} // namespace

class TestMemoryTextEdit : public QObject {
    Q_OBJECT
private slots:
    // The keys of a plain text box, each row a few keys typed into "ab\ncd" with the caret after the b, and the
    // text and caret they leave ('|' marks the caret, [ ] a selection from its anchor).
    void keysEditAsInATextBox_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        // Keys: a letter types itself; < > ^ v Left Right Up Down; B Backspace; D Delete; E Enter; H Home; N End;
        // S+ the next key with Shift; Z undo; Y redo; A select all; X cut; V paste.
        QTest::newRow("typing") << "xy"
                                << "abxy|\ncd\n";
        QTest::newRow("left and type") << "<x"
                                       << "ax|b\ncd\n";
        QTest::newRow("backspace") << "B"
                                   << "a|\ncd\n";
        QTest::newRow("backspace at a row's start joins the rows") << "vHB"
                                                                   << "ab|cd\n";
        QTest::newRow("delete at a row's end joins the rows") << "D"
                                                              << "ab|cd\n";
        QTest::newRow("enter breaks the row") << "<E"
                                              << "a\n|b\ncd\n";
        QTest::newRow("down keeps the column") << "v"
                                               << "ab\ncd|\n";
        QTest::newRow("down past the last row stays") << "vvv"
                                                      << "ab\ncd\n|";
        QTest::newRow("home and end") << "Hx"
                                      << "x|ab\ncd\n";
        QTest::newRow("shift selects, typing replaces") << "S<S<x"
                                                        << "x|\ncd\n";
        QTest::newRow("selection across rows") << "S>S>"
                                               << "ab[\nc|]d\n";
        QTest::newRow("right ends a selection at its right") << "S<S<>"
                                                             << "ab|\ncd\n";
        QTest::newRow("typing is undone in one") << "xyzZ"
                                                 << "ab|\ncd\n";
        QTest::newRow("undo then redo") << "xyZY"
                                        << "abxy|\ncd\n";
        QTest::newRow("enter is undone on its own") << "xEyZ"
                                                    << "abx\n|\ncd\n";
        QTest::newRow("select all and type") << "Ax"
                                             << "x|";
        QTest::newRow("cut and paste elsewhere") << "S<XvNV"
                                                 << "a\ncdb|\n";
        QTest::newRow("undo a paste") << "S<XVZ"
                                      << "a|\ncd\n";
    }

    void keysEditAsInATextBox() {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        edit.setLines(large("ab\r\ncd\r\n"));
        edit.select(2, 0);
        struct Press {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        const QHash<QChar, Press> presses = {
            {u'<', {Qt::Key_Left, {}}},
            {u'>', {Qt::Key_Right, {}}},
            {u'^', {Qt::Key_Up, {}}},
            {u'v', {Qt::Key_Down, {}}},
            {u'B', {Qt::Key_Backspace, {}}},
            {u'D', {Qt::Key_Delete, {}}},
            {u'E', {Qt::Key_Return, {}}},
            {u'H', {Qt::Key_Home, {}}},
            {u'N', {Qt::Key_End, {}}},
            {u'Z', {Qt::Key_Z, Qt::ControlModifier}},
            {u'Y', {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}},
            {u'A', {Qt::Key_A, Qt::ControlModifier}},
            {u'X', {Qt::Key_X, Qt::ControlModifier}},
            {u'V', {Qt::Key_V, Qt::ControlModifier}},
        };
        Qt::KeyboardModifiers shift;
        for (const QChar key : keys) {
            if (key == u'S') {
                shift = Qt::ShiftModifier;
                continue;
            }
            if (const auto press = presses.find(key); press != presses.end()) {
                QTest::keyClick(&edit, press->key, press->modifiers | shift);
            } else {
                QTest::keyClicks(&edit, QString(key));
            }
            shift = {};
        }
        QString got = edit.toPlainText();
        const auto caret = QString::fromUtf8(got.toUtf8().left(edit.caretPosition())).size();
        if (edit.hasSelection()) {
            const auto start = QString::fromUtf8(got.toUtf8().left(edit.selectionStart())).size();
            const auto end = start + edit.selectedText().size();
            got.insert(end, u']');
            got.insert(caret == start ? start + 1 : end, u'|');
            got.insert(start, u'[');
        } else {
            got.insert(caret, u'|');
        }
        QCOMPARE(got, expected);
    }

    // The undo steps of Backspace and Delete: the keys pressed from `start` ('|' marks the caret), and the text after
    // each Ctrl+Z until none is left to undo. Qt's plain text box, offscreen, must give the same steps, but where
    // asInQt says the text area differs on purpose.
    void backspaceAndDeleteAreUndoneAsInQt_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("undone");
        QTest::addColumn<bool>("asInQt");
        const QString start = QStringLiteral("abc|def\nghi");
        QTest::newRow("backspaces") << start << "BBB" << QStringList{start} << true;
        QTest::newRow("deletes") << start << "DDD" << QStringList{"abcdef|\nghi"} << true;
        QTest::newRow("backspace then delete") << start << "BD" << QStringList{"abcd|ef\nghi"} << true;
        QTest::newRow("delete then backspace") << start << "DB" << QStringList{"abcd|ef\nghi"} << true;
        QTest::newRow("a move ends the run") << start << "B<B" << QStringList{"a|bdef\nghi", start} << true;
        QTest::newRow("a move ends the deletes")
            << start << "D>D" << QStringList{"abcef|\nghi", "abcd|ef\nghi"} << true;
        QTest::newRow("typing ends the run")
            << start << "BxB" << QStringList{"abx|def\nghi", "ab|def\nghi", start} << true;
        QTest::newRow("typing ends the deletes")
            << start << "DxD" << QStringList{"abcxe|f\nghi", "abc|ef\nghi", "abcd|ef\nghi"} << true;
        QTest::newRow("what was typed, erased") << start << "xyBB" << QStringList{"abcxy|def\nghi", start} << true;
        QTest::newRow("enter ends the run")
            << start << "BEB" << QStringList{"ab\n|def\nghi", "ab|def\nghi", start} << true;
        QTest::newRow("a line break is a step of its own")
            << "abcdef\ng|hi"
            << "BBBB" << QStringList{"abcdef|hi", "abcdef\n|hi", "abcdef\ng|hi"} << true;
        QTest::newRow("deleting a line break too")
            << "abcde|f\nghi"
            << "DDDD" << QStringList{"abcdegh|i", "abcde\n|ghi", "abcdef|\nghi"} << true;
        QTest::newRow("a selection taken out") << start << "S<BB" << QStringList{"ab|def\nghi", start} << true;
        QTest::newRow("a selection ends the run") << start << "BBS<B" << QStringList{"a|def\nghi", start} << true;
        QTest::newRow("a word taken out") << start << "BW" << QStringList{"ab|def\nghi", start} << true;
        QTest::newRow("characters of more than a byte") << "a\u00e9\U0001F600\u00e9|b"
                                                        << "BBB" << QStringList{"a\u00e9\U0001F600\u00e9|b"} << true;
        // Qt's box goes on with a run where the caret comes back to it; here any move of the caret ends a run, as it
        // ends typing.
        QTest::newRow("a move away and back") << start << "B<>B" << QStringList{"ab|def\nghi", start} << false;
        // Qt's box gives back on its own what was typed and what was there before, as its document keeps them
        // apart; here one run of keys is one step, whatever the characters are.
        QTest::newRow("typed and older text erased") << start << "xBB" << QStringList{"abcx|def\nghi", start} << false;
    }

    void backspaceAndDeleteAreUndoneAsInQt() {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QStringList, undone);
        QFETCH(bool, asInQt);
        // The text area puts a line break after the last line, as the memory file has it; Qt's box is given it too.
        const qsizetype caret = start.indexOf(u'|');
        const QString text = QString(start).remove(caret, 1) + u'\n';
        QStringList expected{QString()}; // the text after the keys, whatever it is
        for (const QString& step : undone) {
            expected << step + u'\n';
        }

        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        edit.setLines(large(text.toStdString()));
        edit.select(text.left(caret).toUtf8().size(), 0);
        pressKeys(edit, keys);
        QStringList got{QString()};
        for (int i = 0; i <= undone.size(); ++i) {
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            got << withCaret(edit);
        }
        expected << expected.back(); // nothing is left to undo
        QCOMPARE(got, expected);

        if (asInQt) {
            QPlainTextEdit box;
            box.resize(600, 300);
            box.show();
            box.setFocus();
            box.setPlainText(text);
            QTextCursor at = box.textCursor();
            at.setPosition(static_cast<int>(caret));
            box.setTextCursor(at);
            pressKeys(box, keys);
            QStringList inQt{QString()};
            for (int i = 0; i <= undone.size(); ++i) {
                QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
                inQt << withCaret(box.toPlainText(), box.textCursor().position());
            }
            QCOMPARE(inQt, expected);
        }
    }

    // A million rows are not laid out at once; the user must still see, scroll and edit one row per line.
    void rowsOfALargeMemory() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QStringList lines = manyLines(1000);
        edit.setLines(fileOf(lines));
        QCOMPARE(edit.toPlainText(), textOf(lines));

        // The scroll bar spans the rows, also after a change of size.
        QScrollBar* bar = edit.verticalScrollBar();
        QVERIFY2(bar->maximum() > 950, qPrintable(QString::number(bar->maximum())));
        edit.resize(edit.width() + 100, edit.height() - 50);
        QApplication::processEvents();
        QVERIFY2(bar->maximum() > 950, qPrintable(QString::number(bar->maximum())));
        bar->setValue(700);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(1, 5));
        QCOMPARE(edit.caretPosition(), rowStart(edit, 700));

        // Typing in a row, joining two rows with Backspace, undoing that, and a new row after another.
        edit.select(rowStart(edit, 300), 0);
        QTest::keyClicks(&edit, QStringLiteral("new "));
        edit.select(rowStart(edit, 302), 0);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.toPlainText().count(u'\n'), lines.size() - 1);
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        edit.select(rowStart(edit, 311) - 1, 0);
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClicks(&edit, QStringLiteral("inserted ~ row"));
        // The caret was scrolled into view: a click where it is keeps it there.
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, edit.caretRect().center());
        QCOMPARE(edit.caretPosition(), rowStart(edit, 312) - 1);

        QStringList edited = lines;
        edited[300].prepend(QStringLiteral("new "));
        edited.insert(311, QStringLiteral("inserted ~ row"));
        QCOMPARE(edit.toPlainText(), textOf(edited));
    }

    // A line separator must stay a character of its line, whether the file holds it, or the user pastes or types it.
    void lineSeparatorInALine_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("in the file") << "file";
        QTest::newRow("pasted") << "paste";
        QTest::newRow("typed") << "type";
    }

    void lineSeparatorInALine() {
        QFETCH(QString, how);
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        const QStringList lines = manyLines(200);
        const QString separated = QStringLiteral("x\u2028y");
        if (how == u"file") {
            edit.setLines(fileOf(lines + QStringList{separated}));
        } else {
            edit.setLines(fileOf(lines));
            edit.moveCaretToEnd();
        }
        if (how == u"paste") {
            QApplication::clipboard()->setText(separated + u'\n');
            edit.paste();
        } else if (how == u"type") {
            // A key that types the character, as a keyboard layout or a compose sequence may have.
            QTest::keyClicks(&edit, QStringLiteral("x"));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar::LineSeparator));
            QApplication::sendEvent(&edit, &press);
            QTest::keyClicks(&edit, QStringLiteral("y"));
            QTest::keyClick(&edit, Qt::Key_Return);
        }
        QCOMPARE(edit.toPlainText(), textOf(lines + QStringList{separated}));
        QCOMPARE(linesOf(edit).back(), separated.toStdString());
    }

    // Shift+Enter shows a new row like Enter, so it must be a line break like Enter too.
    void shiftEnterBreaksTheLine() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        edit.setLines(large("a\r\n"));
        edit.moveCaretToEnd();
        QTest::keyClicks(&edit, QStringLiteral("x"));
        QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&edit, QStringLiteral("y"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("a\nx\ny"));
    }

    void tripleClickSelectsAndCopiesOneRow() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setLines(large("first row\r\nsecond row\r\nthird row\r\n"));
        edit.select(rowStart(edit, 1) + 2, 0);
        const QPoint at = edit.caretRect().center();

        QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(edit.selectedText(), QStringLiteral("second"));
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(edit.selectedText(), QStringLiteral("second row\n"));
        edit.copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("second row\n"));
    }

    void dragSelects() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setLines(large("first row\r\nsecond row\r\n"));
        edit.select(1, 0);
        const QPoint from = edit.caretRect().center();
        edit.select(rowStart(edit, 1) + 3, 0);
        const QPoint to = edit.caretRect().center();

        QTest::mousePress(edit.viewport(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, edit.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &move);
        QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(edit.selectedText(), QStringLiteral("irst row\nsec"));
    }

    // What an input method composes is not text until it commits it.
    void inputMethodCommits() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        edit.setLines(large("ab\r\n"));
        edit.select(1, 0);
        QInputMethodEvent composing(QStringLiteral("\u00e9t"), {});
        QApplication::sendEvent(&edit, &composing);
        QCOMPARE(edit.toPlainText(), QStringLiteral("ab\n"));
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("\u00e9t\u00e9"));
        QApplication::sendEvent(&edit, &committed);
        QCOMPARE(edit.toPlainText(), QStringLiteral("a\u00e9t\u00e9b\n"));
        QCOMPARE(static_cast<QWidget&>(edit).inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    }

    // An input method may commit text in place of some around the caret (a correction, a conversion), named from
    // the caret in UTF-16 units of its row; the caret stands after "hello" (the accented one counts two bytes for one
    // unit) and '|' marks where it is left.
    void inputMethodReplacesAroundTheCaret_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the last letter") << "hello world"
                                         << "X" << -1 << 1 << "hellX| world";
        QTest::newRow("the whole word") << "hello world"
                                        << "HELLO" << -5 << 5 << "HELLO| world";
        QTest::newRow("the letter after") << "hello world"
                                          << "X" << 0 << 1 << "helloX|world";
        QTest::newRow("a letter further on") << "hello world"
                                             << "X" << 1 << 1 << "hello| Xorld";
        QTest::newRow("past an accent") << "h\u00e9llo world"
                                        << "E" << -4 << 1 << "hEllo| world";
        QTest::newRow("a replacement only") << "hello world"
                                            << "" << -2 << 2 << "hel| world";
        QTest::newRow("no replacement") << "hello world"
                                        << "X" << 0 << 0 << "helloX| world";
    }

    void inputMethodReplacesAroundTheCaret() {
        QFETCH(QString, row);
        QFETCH(QString, commit);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        MemoryTextEdit edit;
        edit.setLines(large(("first\r\n" + row + "\r\n").toStdString()));
        edit.select(edit.find(QStringLiteral(" world"), 0), 0);
        QInputMethodEvent event;
        event.setCommitString(commit, start, length);
        QApplication::sendEvent(&edit, &event);
        QString got = edit.toPlainText();
        got.insert(QString::fromUtf8(got.toUtf8().left(edit.caretPosition())).size(), u'|');
        QCOMPARE(got, "first\n" + expected + u'\n');
    }

    // The search must find what the whole text finds, from every position, for needles within a row, across rows and
    // longer than a row. The rows are short and alike, so that there are many occurrences; no-break spaces and line
    // separators are characters of their rows.
    void findIsWhatTheWholeTextFinds() {
        std::mt19937 random(5);
        const auto pick = [&random](std::string_view choices) {
            return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
        };
        std::string file;
        for (int row = 0; row < 300; ++row) {
            const int length = std::uniform_int_distribution<int>(0, 4)(random);
            for (int i = 0; i < length; ++i) {
                const char c = pick("abbc ");
                file += c == ' ' ? std::string("\xC2\xA0") : std::string(1, c);
            }
            if (row == 7) {
                file += "\xE2\x80\xA8";
            }
            file += "\r\n";
        }
        MemoryTextEdit edit;
        edit.setLines(large(file));
        const QByteArray text = edit.toPlainText().toUtf8();

        QList<QByteArray> needles = {
            "a",         "b\nb",      "\n\n", "c\na", "\n", text.mid(300, 20), text.mid(1, 900), "\xE2\x80\xA8",
            "a\xC2\xA0", "\xC2\xA0\n"};
        for (int i = 0; i < 12; ++i) {
            QByteArray needle;
            for (int length = std::uniform_int_distribution<int>(1, 5)(random); length > 0; --length) {
                needle += pick("abc\n");
            }
            needles << needle;
        }
        for (const QByteArray& needle : needles) {
            for (qsizetype from = 0; from <= text.size() + 1; ++from) {
                const qsizetype expected = from > text.size() ? -1 : text.indexOf(needle, from);
                if (edit.find(QString::fromUtf8(needle), from) != expected) {
                    QFAIL(qPrintable(QStringLiteral("%1 from %2").arg(QString::fromUtf8(needle)).arg(from)));
                }
            }
        }
        QCOMPARE(edit.find(QString(), 0), -1);
    }

    // A key typed after opening: from then on, what is saved is the text shown, not the file.
    void typingLetsGoOfTheFileRead() {
        MemoryTextEdit edit;
        edit.setLines(large("b ~ x\r\na ~ y\r\n"), 0);
        QVERIFY(edit.fileText().has_value());
        QTest::keyClick(&edit, Qt::Key_Z);

        QCOMPARE(edit.fileText(), std::nullopt);
        QCOMPARE(linesOf(edit), (std::vector<std::string>{"zb ~ x", "a ~ y"}));
    }

    // The lines given back are those shown, and the file read is given back as it is only where it is exactly what
    // saving the lines writes.
    void textGivenBackIsTheShownText_data() {
        QTest::addColumn<QByteArray>("row");
        // Whether a file of such rows, CR LF after each, is already what saving the text area writes.
        QTest::addColumn<bool>("writtenAsRead");
        QTest::newRow("plain") << QByteArray("hello ~ there") << true;
        QTest::newRow("accents and emoji") << QByteArray("caf\xC3\xA9 ~ \xF0\x9F\x98\x80") << true;
        QTest::newRow("malformed UTF-8") << QByteArray("a\xC3 b \xFF c \xED\xA0\x80") << false;
        QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9"
                                                           "b")
                                             << true;
        QTest::newRow("frame marks") << QByteArray("a\xEF\xB7\x90 b\xEF\xB7\x91") << true;
        QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBFhi") << true;
        QTest::newRow("line separator") << QByteArray("x\xE2\x80\xA8y") << true;
        QTest::newRow("NUL and controls") << QByteArray("a\0b\tc\x0B", 7) << true;
        QTest::newRow("LF and lone CR breaks") << QByteArray("a\nb\rc\r\r\nd") << false;
        QTest::newRow("empty lines") << QByteArray("\r\n\n\r\r\n") << false;
        QTest::newRow("empty lines in CR LF") << QByteArray("\r\n\r\n") << true;
        QTest::newRow("CR before CR LF") << QByteArray("a\r\r\n") << false;
        QTest::newRow("LF after CR LF") << QByteArray("a\r\n\n") << false;
    }

    void textGivenBackIsTheShownText() {
        QFETCH(QByteArray, row);
        QFETCH(bool, writtenAsRead);
        std::string file = "line\r\n" + row.toStdString() + "\r\n" + row.toStdString() + "\r\n";
        for (const bool marked : {false, true}) {
            for (const char* end : {"last\r\n", "last", "last\r"}) {
                MemoryTextEdit edit;
                const std::string bytes = (marked ? "\xEF\xBB\xBF" : "") + file + end;
                edit.setLines(large(bytes), marked ? 3 : 0);

                // What a text box shows for the bytes, line breaks of every kind as LF.
                QString shown = QString::fromUtf8(file + end);
                shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                if (!shown.endsWith(u'\n')) {
                    shown += u'\n';
                }
                QCOMPARE(edit.toPlainText(), shown);
                std::string joined;
                std::string crlf;
                for (const std::string& line : linesOf(edit)) {
                    joined.append(line).append("\n");
                    crlf.append(line).append("\r\n");
                }
                QCOMPARE(QString::fromStdString(joined), shown);
                const std::optional<std::string_view> written = edit.fileText();
                QCOMPARE(written.has_value(), writtenAsRead && std::string_view(end) == "last\r\n");
                if (written) {
                    QCOMPARE(std::string(*written), crlf);
                }
            }
        }
    }
};

QTEST_MAIN(TestMemoryTextEdit)
#include "tst_memorytextedit.moc"
