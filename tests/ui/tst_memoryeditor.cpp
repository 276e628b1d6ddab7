/*
 * Runs a MemoryEditor the way a user would, through its search box, text area and menu actions,
 * and checks the outcome in the text area, in the bytes of memory.txt and in the messages the
 * fixture's presenter collected. A test writes memory.txt through a UiFixture first and then calls
 * activate(), which loads the file. From there edits live only in the text area until Sort or Save
 * and Exit writes them. File contents are compared with CR LF breaks and the text area with LF, so
 * two helpers build both forms from one list of lines. The default QLocale, on which the sort
 * order depends, is shared by the whole process and is therefore reset after every test.
 */
#include "ui/memory_editor.h"
#include "ui/memory_text_edit.h"
#include "ui_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>

using vessa::test::UiFixture;
using vessa::ui::MemoryEditor;

namespace {

QPlainTextEdit* searchBox(MemoryEditor& editor) {
    return &vessa::test::textBoxOf(editor, "searchBox");
}

vessa::ui::MemoryTextEdit* textArea(MemoryEditor& editor) {
    return &vessa::test::child<vessa::ui::MemoryTextEdit>(editor, "memoryText");
}

QAction* menuItem(MemoryEditor& editor, const char* name) {
    return &vessa::test::itemOf(editor, name);
}

// Each line followed by CR LF, as every save writes it.
QByteArray crlfFile(const QStringList& lines) {
    // An empty list gives an empty file, while a list holding one empty string gives "\r\n". The
    // tests rely on the two being different memories.
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8() + "\r\n";
    }
    return bytes;
}

// Each line followed by LF, as the editor shows a loaded file.
QString editorText(const QStringList& lines) {
    // The last line gets its LF too, so {"b", "a"} becomes "b\na\n" and an empty list becomes an
    // empty text.
    QString text;
    for (const QString& line : lines) {
        text += line + u'\n';
    }
    return text;
}

// Writes the two bytes of each UTF-16 code unit in the order asked for and adds no byte-order
// mark; callers put that in front. A character outside the basic plane is two units, each swapped
// on its own: U+1F600 is D83D DE00, so it gives 3D D8 00 DE in little endian and D8 3D DE 00 in
// big endian.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar unit : text) {
        const char high = static_cast<char>(unit.unicode() >> 8);
        const char low = static_cast<char>(unit.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Lines of different lengths, several to a block of the text area, one of them longer than a block.
QStringList manyLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << (i == count / 2 ? QString(5000, u'x')
                                 : QStringLiteral("line %1 ~ reply %2").arg(i).arg(qint64{i} * i));
    }
    return lines;
}

// The focus is set each time because a successful search moves it to the text area. Without that,
// a check that the focus stayed in the search box after a miss would depend on the step before.
void pressEnterInSearchBox(MemoryEditor& editor) {
    searchBox(editor)->setFocus();
    QTest::keyClick(searchBox(editor), Qt::Key_Return);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Every test builds its own fixture and editor, with the fixture
// declared first so that it outlives the editor.
class TestMemoryEditor : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each data row, also when one fails
    // halfway, so a locale set by a sort test cannot change the order another test expects.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void search_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("searchText");
        // E: Enter in the search box, C: a click in the search box.
        QTest::addColumn<QString>("steps");
        // After each step: the start of the new selection, or "-" when the step left the text area as it was.
        QTest::addColumn<QStringList>("selections");

        // The loaded text is "who are you\nyou too\n", with hits at 8 and 12. The third Enter
        // finds nothing more, the click changes nothing, and the Enter after it starts from the
        // top and finds 8 again.
        QTest::newRow("next occurrence, then none, then restart") << QByteArray("who are you\r\nyou too\r\n") << "you"
                                                                  << "EEECE" << QStringList{"8", "12", "-", "-", "8"};
        QTest::newRow("case matters") << QByteArray("you\r\n") << "You"
                                      << "E" << QStringList{"-"};
        QTest::newRow("empty search text") << QByteArray("you\r\n") << ""
                                           << "EE" << QStringList{"-", "-"};
        // Offset 0 is a real hit and must not be taken for "not found".
        QTest::newRow("hit at the first character") << QByteArray("ab ab\r\n") << "ab"
                                                    << "EEE" << QStringList{"0", "3", "-"};
        // The next search starts one character after the start of the last hit, not after its end;
        // otherwise the hit at 1 in "aaa" would be skipped.
        QTest::newRow("overlapping occurrences") << QByteArray("aaa\r\n") << "aa"
                                                 << "EE" << QStringList{"0", "1"};
        // A break counts as the single LF of the loaded text, so a search text with LF matches
        // across what the file stores as CR LF.
        QTest::newRow("across a line break") << QByteArray("who are you\r\nyou too\r\n") << "you\nyou"
                                             << "E" << QStringList{"8"};
        // Positions count bytes of UTF-8.
        QTest::newRow("line separator inside a line is a character")
            << QString::fromUtf8("a\u2028you\r\nyou\r\n").toUtf8() << "you"
            << "EE" << QStringList{"4", "8"};
        // The emoji takes four bytes and the space one, which puts the hits at 5 and 9. Counted in
        // UTF-16 units they would be at 3 and 7.
        QTest::newRow("after a character outside the basic plane")
            << QString::fromUtf8("\U0001F600 you you\r\n").toUtf8() << "you"
            << "EE" << QStringList{"5", "9"};
    }

    // Plays the steps one by one; selections must have one entry for each character of steps. The
    // window is never shown, so the focus is read from editor.focusWidget(), which works without
    // an active window.
    void search() {
        QFETCH(QByteArray, file);
        QFETCH(QString, searchText);
        QFETCH(QString, steps);
        QFETCH(QStringList, selections);
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), file);
        MemoryEditor editor;
        editor.activate();
        searchBox(editor)->setPlainText(searchText);

        for (qsizetype step = 0; step < steps.size(); ++step) {
            // Both ends are recorded, since a step that finds nothing must leave the selection and
            // the caret exactly as they were.
            const auto before = std::pair(textArea(editor)->selectionStart(), textArea(editor)->caretPosition());
            if (steps[step] == u'C') {
                QTest::mouseClick(searchBox(editor)->viewport(), Qt::LeftButton);
            } else {
                pressEnterInSearchBox(editor);
            }
            const auto after = std::pair(textArea(editor)->selectionStart(), textArea(editor)->caretPosition());
            // The search box is a multi-line edit, so an Enter that got through to it would add a
            // line break to the search text.
            QCOMPARE(searchBox(editor)->toPlainText(), searchText);
            if (selections[step] == u'-') {
                QCOMPARE(after, before);
                // Only a fruitless Enter has to keep the focus in the search box; for a click just
                // the text area's state is checked.
                if (steps[step] == u'E') {
                    QCOMPARE(editor.focusWidget(), searchBox(editor));
                }
            } else {
                QCOMPARE(after.first, selections[step].toInt());
                QCOMPARE(textArea(editor)->selectedText(), searchText);
                QCOMPARE(editor.focusWidget(), textArea(editor));
            }
        }
    }

    // A selected hit must survive Tab: it moves on to the search box, where Enter finds the next occurrence.
    void tabMovesBetweenTextAndSearchBox() {
        UiFixture fixture;
        const QByteArray file = "who are you\r\nyou too\r\n";
        fixture.writeFile(QStringLiteral("memory.txt"), file);
        MemoryEditor editor;
        editor.show();
        // QApplication::focusWidget(), used below, is null while no window of the application is
        // active, so the test has to wait for the activation.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.activate();
        searchBox(editor)->setPlainText(QStringLiteral("you"));
        pressEnterInSearchBox(editor);
        QCOMPARE(QApplication::focusWidget(), textArea(editor));

        QTest::keyClick(textArea(editor), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), searchBox(editor));
        QTest::keyClick(searchBox(editor), Qt::Key_Return);
        // Offset 12 is the second hit. It shows that the search went on from the first hit at 8
        // after the trip through Tab.
        QCOMPARE(textArea(editor)->selectionStart(), 12);
        // The Enter above left the focus in the text area, so the first Shift+Tab leads to the
        // search box and the second one back.
        QTest::keyClick(textArea(editor), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(searchBox(editor), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), textArea(editor));

        // A Tab that typed a character would have replaced the selected "you" here or added to the
        // search text below.
        QCOMPARE(textArea(editor)->toPlainText(), editorText({"who are you", "you too"}));
        QCOMPARE(searchBox(editor)->toPlainText(), QStringLiteral("you"));
        menuItem(editor, "saveAndExitAction")->trigger();
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), file);
    }

    void typingInSearchBoxStillTypes() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "you\r\n");
        MemoryEditor editor;
        editor.activate();
        searchBox(editor)->setFocus();
        QTest::keyClicks(searchBox(editor), QStringLiteral("yo"));
        // Key_Enter is the key on the number pad; the other tests press Key_Return, and both have
        // to start the search.
        QTest::keyClick(searchBox(editor), Qt::Key_Enter);
        QCOMPARE(searchBox(editor)->toPlainText(), QStringLiteral("yo"));
        QCOMPARE(textArea(editor)->selectedText(), QStringLiteral("yo"));
    }

    void activationReloadsAndDiscardsEdits() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "who are you ~ vessa\r\nyou too ~ me\r\n");
        MemoryEditor editor;
        editor.activate();
        searchBox(editor)->setPlainText(QStringLiteral("you"));
        pressEnterInSearchBox(editor);
        pressEnterInSearchBox(editor);
        textArea(editor)->setPlainText(QStringLiteral("an edit that was never saved"));

        // The user went to the main window and came back.
        editor.activate();

        QCOMPARE(textArea(editor)->toPlainText(), editorText({"who are you ~ vessa", "you too ~ me"}));
        // The position counts from 1, so 1 means the next search begins at the first character.
        // The two hits before had moved it on, and the reload puts it back.
        QCOMPARE(editor.searchPosition(), 1);
        QVERIFY(!textArea(editor)->hasSelection());
        // The caret goes to the end of the text. Caret positions are byte offsets in UTF-8, hence
        // the size of the converted text and not of the QString.
        QCOMPARE(textArea(editor)->caretPosition(), textArea(editor)->toPlainText().toUtf8().size());
        QCOMPARE(editor.focusWidget(), textArea(editor));
        pressEnterInSearchBox(editor);
        QCOMPARE(textArea(editor)->selectionStart(), 8);
        QCOMPARE(fixture.presenter.messages, QStringList());
    }

    void activationWithoutMemoryKeepsEverything() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "you and you\r\n");
        MemoryEditor editor;
        editor.activate();
        searchBox(editor)->setPlainText(QStringLiteral("you"));
        pressEnterInSearchBox(editor);
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("memory.txt"))));

        editor.activate();

        // Exactly one message: the failed load is reported once and nothing after it adds another.
        QCOMPARE(fixture.presenter.messages.size(), 1);
        QVERIFY(fixture.presenter.messages[0].startsWith(QStringLiteral("Unable to open file \"")));
        QVERIFY(fixture.presenter.messages[0].contains(QStringLiteral("memory.txt")));
        QCOMPARE(textArea(editor)->toPlainText(), editorText({"you and you"}));
        // The steps after the failed load did not run: the selection and the search position stay.
        QCOMPARE(textArea(editor)->selectedText(), QStringLiteral("you"));
        // The hit was at offset 0, so the next search begins at offset 1, which is position 2
        // counted from 1. The Enter below then finds the second "you" at 8.
        QCOMPARE(editor.searchPosition(), 2);
        pressEnterInSearchBox(editor);
        QCOMPARE(textArea(editor)->selectionStart(), 8);
    }

    void sort_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("sorted");

        // "B ~ x" equals "b ~ x" when case is ignored, so sorting drops it as a duplicate and
        // keeps the spelling that came first.
        const QStringList caseDuplicates{"", "b ~ x", "A ~ y", "B ~ x"};
        const QStringList caseSorted{"", "A ~ y", "b ~ x"};
        QTest::newRow("case ignored, C") << "C" << caseDuplicates << caseSorted;
        QTest::newRow("case ignored, en_US") << "en_US" << caseDuplicates << caseSorted;
        QTest::newRow("first in file order survives")
            << "en_US" << QStringList{"Hello ~ 1", "b", "HELLO ~ 1", "hello ~ 1"} << QStringList{"b", "Hello ~ 1"};
        // Enough lines that an unstable sort would reorder equal ones.
        QStringList manyVariants;
        QStringList manySorted{"HeLlo ~ x"};
        for (int i = 0; i < 100; ++i) {
            QString variant = QStringLiteral("hello ~ x");
            for (int letter = 0; letter < 5; ++letter) {
                // The low five bits of i + 5 choose which letters of "hello" become capitals. For
                // i = 0 that is binary 101, letters 0 and 2, which gives the "HeLlo" expected to
                // survive. Starting at 5 makes the survivor a mixed spelling rather than plain
                // "hello".
                if ((i + 5) & (1 << letter)) {
                    variant[letter] = variant[letter].toUpper();
                }
            }
            // The k lines run from k99 down to k00 between the variants, so the equal lines lie
            // apart in the file and the sort has to move them together.
            manyVariants << variant << QStringLiteral("k%1").arg(99 - i, 2, 10, QChar(u'0'));
            manySorted << QStringLiteral("k%1").arg(i, 2, 10, QChar(u'0'));
        }
        QTest::newRow("first of many equal lines survives") << "en_US" << manyVariants << manySorted;
        // The second empty line is dropped as a duplicate, but a line of two spaces is a line of
        // its own and is kept.
        QTest::newRow("one empty line, first")
            << "en_US" << QStringList{"x", "", "  ", ""} << QStringList{"", "  ", "x"};
        QTest::newRow("accents by locale, en_US")
            << "en_US" << QStringList{"f", "\u00e9", "e", "E", "\u00c9"} << QStringList{"e", "\u00e9", "f"};
        QTest::newRow("accents by code point, C")
            << "C" << QStringList{"f", "\u00e9", "e", "E", "\u00c9"} << QStringList{"e", "f", "\u00e9"};
        QTest::newRow("letters after z, sv_SE")
            << "sv_SE" << QStringList{"\u00e4", "z", "a"} << QStringList{"a", "z", "\u00e4"};
        QTest::newRow("empty memory") << "en_US" << QStringList{} << QStringList{};
    }

    void sort() {
        QFETCH(QString, locale);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, sorted);
        // Set before the editor exists, because activate() already begins to order the lines under
        // the default locale.
        QLocale::setDefault(QLocale(locale));
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), crlfFile(lines));
        MemoryEditor editor;
        editor.activate();

        menuItem(editor, "sortAction")->trigger();

        QCOMPARE(fixture.presenter.messages, QStringList());
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), crlfFile(sorted));
        QCOMPARE(textArea(editor)->toPlainText(), editorText(sorted));
    }

    // Sort writes the file and loads it back twice; what comes back may differ from what was written, when the text
    // begins with what reads as a byte-order mark. Then the sorted lines and the format are those of the file read.
    void sortLoadsWhatItWrote_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QByteArray>("sorted");
        QTest::addColumn<QString>("shown");

        const QByteArray mark = "\xEF\xBB\xBF";
        // Sorting moves the line with U+FEFF to the top, and its bytes EF BB BF then open the
        // file. Read back, they count as a mark, so the text area shows "a" without the character.
        QTest::newRow("sorted first line begins with a mark")
            << QString::fromUtf8("b\r\n\uFEFFa\r\n").toUtf8() << QString() << mark + "a\r\nb\r\n"
            << "a\nb\n";
        // Here the first save already puts the mark in front. The lines read back are "c" and "b",
        // and sorting these leaves the mark at the start of the file and not with "c".
        QTest::newRow("edited first line begins with a mark")
            << QByteArray("b\r\n") << QStringLiteral("\uFEFFc\nb\n") << mark + "b\r\nc\r\n"
            << "b\nc\n";
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE") + utf16(QStringLiteral("b\r\n\u00e9\r\na\r\n"), false)
                                << QString()
                                << QByteArray("\xFF\xFE") + utf16(QStringLiteral("a\r\nb\r\n\u00e9\r\n"), false)
                                << QStringLiteral("a\nb\n\u00e9\n");
    }

    void sortLoadsWhatItWrote() {
        QFETCH(QByteArray, file);
        QFETCH(QString, edited);
        QFETCH(QByteArray, sorted);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), file);
        MemoryEditor editor;
        editor.show();
        editor.activate();
        // An empty value means the row sorts the file as it was loaded.
        if (!edited.isEmpty()) {
            textArea(editor)->setPlainText(edited);
        }

        menuItem(editor, "sortAction")->trigger();

        QCOMPARE(fixture.presenter.messages, QStringList());
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), sorted);
        QCOMPARE(textArea(editor)->toPlainText(), shown);
        // The text area writes in the format of the file it loaded last.
        menuItem(editor, "saveAndExitAction")->trigger();
        // In the first row the file had no mark when it was opened. Saving in that earlier format
        // would lose the three bytes that the sorted file now begins with.
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), sorted);
    }

    void sortSavesUnsavedEdits() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "b ~ x\r\n");
        MemoryEditor editor;
        editor.activate();
        textArea(editor)->setPlainText(QStringLiteral("z ~ 1\ny ~ 2"));

        menuItem(editor, "sortAction")->trigger();

        // The edit had no break after its last line, yet both lines are written with CR LF. The
        // old "b ~ x" is gone because Sort saves the edited text before it orders anything.
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), QByteArray("y ~ 2\r\nz ~ 1\r\n"));
        QCOMPARE(textArea(editor)->toPlainText(), editorText({"y ~ 2", "z ~ 1"}));
    }

    // Opening begins ordering the lines on other cores; Sort takes that order only while it is still right.
    void sortTakesTheLocaleOfTheMoment() {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), crlfFile({"\u00e4", "z", "a"}));
        MemoryEditor editor;
        editor.activate();
        editor.waitForIdleWork();
        QLocale::setDefault(QLocale(QStringLiteral("sv_SE")));

        menuItem(editor, "sortAction")->trigger();

        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), crlfFile({"a", "z", "\u00e4"}));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void sortAfterReopeningSortsTheFileReadLast() {
        QStringList first, second;
        // Both files have 20,000 lines, so the number of lines cannot tell an order made for the
        // first from one made for the second. The second has just seven different lines, which
        // makes a mix-up plain in the result.
        for (int i = 0; i < 20000; ++i) {
            first << QStringLiteral("first %1 ~ x").arg(20000 - i);
            second << QStringLiteral("second %1 ~ y").arg(i % 7);
        }
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), crlfFile(first));
        MemoryEditor editor;
        editor.show();
        editor.activate();
        // Back to the editor from another window at once, the file changed meanwhile: the first order may still be
        // in the making.
        fixture.writeFile(QStringLiteral("memory.txt"), crlfFile(second));
        editor.activate();

        menuItem(editor, "sortAction")->trigger();

        QStringList sorted;
        for (int i = 0; i < 7; ++i) {
            sorted << QStringLiteral("second %1 ~ y").arg(i);
        }
        QCOMPARE(fixture.presenter.messages, QStringList());
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), crlfFile(sorted));
        QCOMPARE(textArea(editor)->toPlainText(), editorText(sorted));
    }

    void saveAndExitWritesAndHides() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "old ~ line\r\n");
        MemoryEditor editor;
        editor.show();
        editor.activate();
        textArea(editor)->setPlainText(QStringLiteral("new ~ line\n\nlast ~ line\n"));

        menuItem(editor, "saveAndExitAction")->trigger();

        // The empty line in the middle is kept, and the LF at the end of the text closes the last
        // line without adding an empty one after it.
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), QByteArray("new ~ line\r\n\r\nlast ~ line\r\n"));
        QVERIFY(editor.isHidden());
    }

    void closingByFrameSavesNothing() {
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "old ~ line\r\n");
        MemoryEditor editor;
        editor.show();
        editor.activate();
        textArea(editor)->setPlainText(QStringLiteral("new ~ line"));

        // close() takes the same path as the button in the window frame and returns true only if
        // the window accepted it.
        QVERIFY(editor.close());

        QVERIFY(editor.isHidden());
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), QByteArray("old ~ line\r\n"));
    }

    void fileSurvivesTheEditor_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        // Covers accents, a surrogate pair, an empty line, and spaces at both ends of a line, none
        // of which may be changed or trimmed.
        const QString text = QString::fromUtf8("h\u00e9llo ~ w\u00f6rld \U0001F600\r\n\r\n  spaced ~ out  \r\n");
        const QByteArray utf16le = QByteArray("\xFF\xFE") + utf16(text, false);
        const QByteArray utf16be = QByteArray("\xFE\xFF") + utf16(text, true);
        const QByteArray utf8bom = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-16 LE with mark") << utf16le << utf16le;
        QTest::newRow("UTF-16 BE with mark") << utf16be << utf16be;
        QTest::newRow("UTF-8 with mark") << utf8bom << utf8bom;
        QTest::newRow("UTF-8 without mark") << text.toUtf8() << text.toUtf8();
        QTest::newRow("LF breaks come back as CR LF") << QByteArray("a\nb") << QByteArray("a\r\nb\r\n");
        QTest::newRow("empty last line") << QByteArray("a\r\n\r\n") << QByteArray("a\r\n\r\n");
        // One empty line and no line at all look alike on screen, but must be saved as "\r\n" and
        // as an empty file.
        QTest::newRow("only an empty line") << QByteArray("\r\n") << QByteArray("\r\n");
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        // Qt's own text documents turn both characters into others in their plain text, a no-break
        // space into a space and U+2028 into a line break, so this row checks that neither happens
        // on the way through the editor.
        const QByteArray special = QString::fromUtf8("no\u00a0break and line\u2028separator ~ kept\r\n").toUtf8();
        QTest::newRow("no-break space and line separator") << special << special;
        const QByteArray many = crlfFile(manyLines(1000));
        QTest::newRow("many blocks of many lines, one line longer than a block") << many << many;
        const QByteArray manySeparated = many + special;
        QTest::newRow("many lines and a line separator") << manySeparated << manySeparated;
        // Saves write a mebibyte at a time.
        QStringList piecesOfLines = manyLines(100'000);
        // Lines from number 10,000 on take at least 30 bytes each, so this file is well over two
        // mebibytes and its save is split in several places. In UTF-16 it is twice as long.
        const QByteArray pieces = crlfFile(piecesOfLines);
        QTest::newRow("pieces of a mebibyte") << pieces << pieces;
        const QByteArray piecesMarked = QByteArray("\xFE\xFF") + utf16(QString::fromUtf8(pieces), true);
        QTest::newRow("pieces of a mebibyte in UTF-16 with mark") << piecesMarked << piecesMarked;
        piecesOfLines.replace(1, QString(std::size_t{1} << 20, u'y'));
        QTest::newRow("a line longer than a piece") << crlfFile(piecesOfLines) << crlfFile(piecesOfLines);
    }

    void fileSurvivesTheEditor() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), before);
        MemoryEditor editor;
        editor.show();
        editor.activate();

        menuItem(editor, "saveAndExitAction")->trigger();

        QCOMPARE(fixture.presenter.messages, QStringList());
        QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), after);
    }

    void failedSaveKeepsWindowAndText_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("Sort") << "sortAction";
        QTest::newRow("Save and Exit") << "saveAndExitAction";
    }

    void failedSaveKeepsWindowAndText() {
        QFETCH(QString, item);
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), "b\r\na\r\n");
        MemoryEditor editor;
        editor.show();
        editor.activate();
        textArea(editor)->setPlainText(QStringLiteral("edited\n"));
        // A directory in the file's place cannot be replaced by a file, whoever runs the test.
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("memory.txt"))));
        // The relative name is resolved against the current directory, so the test counts on that
        // being the directory the fixture writes to.
        QVERIFY(QDir().mkdir(QStringLiteral("memory.txt")));

        menuItem(editor, item.toLatin1().constData())->trigger();

        // A single message also shows that Sort stops at the failed save. Going on to load the
        // file would fail as well and report a second time.
        QCOMPARE(fixture.presenter.messages.size(), 1);
        QVERIFY(fixture.presenter.messages[0].contains(QStringLiteral("memory.txt")));
        QVERIFY(editor.isVisible());
        QCOMPARE(textArea(editor)->toPlainText(), QStringLiteral("edited\n"));
    }

    // A memory of many lines comes whole through opening, Sort and Save and Exit. How long
    // these take at a hundred thousand lines and more is measured by bench_editor.
    void largeMemorySortedAndSaved() {
        const int count = 5000;
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            // Spread over the alphabet and the numbers so that the sort has real work to do.
            const int scrambled = static_cast<int>((static_cast<long long>(i) * 7919) % count);
            lines << QStringLiteral("what about word %1 s=topic%2.sbj ~ Reply Number %3 for you")
                         .arg(QChar(u'a' + scrambled % 26))
                         .arg(scrambled % 97)
                         .arg(scrambled);
        }
        UiFixture fixture;
        fixture.writeFile(QStringLiteral("memory.txt"), crlfFile(lines));
        MemoryEditor editor;
        editor.show();

        editor.activate();
        menuItem(editor, "sortAction")->trigger();
        menuItem(editor, "saveAndExitAction")->trigger();

        QCOMPARE(fixture.presenter.messages, QStringList());
        QCOMPARE(textArea(editor)->toPlainText().count(u'\n'), count);
        QStringList saved = vessa::test::linesOf(fixture.readFile(QStringLiteral("memory.txt")));
        QCOMPARE(saved.size(), count);
        // Both lists are put in the same plain order, so this checks that no line was lost, added
        // or changed, whatever order the locale gave the file.
        saved.sort();
        lines.sort();
        QCOMPARE(saved, lines);
    }
};

// Supplies a main() that creates the QApplication the widgets need. The .moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestMemoryEditor)
#include "tst_memoryeditor.moc"
