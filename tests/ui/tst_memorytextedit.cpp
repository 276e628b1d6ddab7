#include "ui/memory_text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using vessa::ui::MemoryTextEdit;

namespace {

// Lines of different lengths, several to a block, one of them longer than a block.
QStringList manyLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines << (i == count / 2 ? QString(5000, u'x') : QStringLiteral("line %1 ~ reply %2").arg(i).arg(i * i));
    }
    return lines;
}

// The lines as a file holds them, each followed by CR LF.
std::string fileOf(const QStringList& lines) {
    std::string file;
    for (const QString& line : lines) {
        file += line.toStdString() + "\r\n";
    }
    return file;
}

// The lines as the text area holds them, each followed by LF, the last row empty.
std::string textOf(const QStringList& lines) {
    std::string text;
    for (const QString& line : lines) {
        text += line.toStdString() + "\n";
    }
    return text;
}

// The text position where a row starts.
int rowStart(const MemoryTextEdit& edit, int row) {
    const QString text = edit.searchText();
    int position = 0;
    for (int i = 0; i < row; ++i) {
        position = static_cast<int>(text.indexOf(u'\n', position)) + 1;
    }
    return position;
}

void placeCursor(MemoryTextEdit& edit, int position) {
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
}

// A text area as the memory editor has it: rows unwrapped, shown, with the keyboard focus.
struct Shown {
    Shown() {
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.resize(600, 300);
        edit.show();
        edit.setFocus();
    }
    MemoryTextEdit edit;
};

} // namespace

class TestMemoryTextEdit : public QObject {
    Q_OBJECT
private slots:
    // Rows share blocks; the user must still see, scroll and edit one row per line.
    void rowsOfALargeMemory() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        const QStringList lines = manyLines(1000);
        edit.setLines(fileOf(lines));
        QVERIFY(edit.packed());
        QVERIFY(edit.blockCount() < 100);
        QCOMPARE(edit.toPlainText().toStdString(), textOf(lines));
        QCOMPARE(std::string(edit.utf8Text()), textOf(lines));

        // The scroll bar spans the rows, also after a change of width has made the text box lay the text out anew.
        QScrollBar* bar = edit.verticalScrollBar();
        QVERIFY2(bar->maximum() > 950, qPrintable(QString::number(bar->maximum())));
        edit.resize(edit.width() + 100, edit.height());
        QApplication::processEvents();
        QVERIFY2(bar->maximum() > 950, qPrintable(QString::number(bar->maximum())));
        bar->setValue(700);
        QApplication::processEvents();
        QCOMPARE(edit.cursorForPosition(QPoint(1, 1)).position(), rowStart(edit, 700));

        // Typing inside a block, joining two rows with Backspace, undoing that, and a new row after another.
        placeCursor(edit, rowStart(edit, 300));
        QTest::keyClicks(&edit, QStringLiteral("new "));
        placeCursor(edit, rowStart(edit, 302));
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.toPlainText().count(u'\n'), lines.size() - 1);
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        placeCursor(edit, rowStart(edit, 311) - 1);
        QTest::keyClick(&edit, Qt::Key_Return);
        QTest::keyClicks(&edit, QStringLiteral("inserted ~ row"));

        QStringList edited = lines;
        edited[300].prepend(QStringLiteral("new "));
        edited.insert(311, QStringLiteral("inserted ~ row"));
        QCOMPARE(std::string(edit.utf8Text()), textOf(edited));
    }

    // A line separator must stay a character of its line, whether the file holds it or the user types it in.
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
            QVERIFY(edit.packed());
            edit.moveCursor(QTextCursor::End);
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

        QVERIFY(!edit.packed());
        // Giving each row its own block moves neither the text cursor nor the text.
        QVERIFY(edit.textCursor().atEnd() || how == u"file");
        QCOMPARE(std::string(edit.utf8Text()), textOf(lines + QStringList{separated}));
        QCOMPARE(edit.searchText().count(QChar::LineSeparator), 1);
    }

    // Shift+Enter shows a new row like Enter, so it must be a line break like Enter too.
    void shiftEnterBreaksTheLine() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        edit.setLines("a\r\n");
        edit.moveCursor(QTextCursor::End);
        QTest::keyClicks(&edit, QStringLiteral("x"));
        QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&edit, QStringLiteral("y"));

        QVERIFY(edit.packed());
        QCOMPARE(std::string(edit.utf8Text()), std::string("a\nx\ny"));
    }

    void tripleClickSelectsAndCopiesOneRow() {
        Shown shown;
        MemoryTextEdit& edit = shown.edit;
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setLines("first row\r\nsecond row\r\nthird row\r\n");
        QCOMPARE(edit.blockCount(), 1);
        QTextCursor second(edit.document());
        second.setPosition(rowStart(edit, 1) + 2);
        const QPoint at = edit.cursorRect(second).center();

        QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, at);

        QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("second row\u2028"));
        // Copied, the line break between rows is a line feed like any other.
        edit.copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("second row\n"));
    }

    // Every line break is one position, as in the text, so that a hit found in the text is the one selected.
    void searchTextPositions_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("rows in one block") << QByteArray("a b\r\n\r\nc\r\n") << "a b\n\nc\n";
        QTest::newRow("line separator in a line") << QByteArray("a\xE2\x80\xA8"
                                                                "b\r\nc\r\n")
                                                  << "a\u2028b\nc\n";
        QTest::newRow("nothing") << QByteArray() << "";
    }

    void searchTextPositions() {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        MemoryTextEdit edit;
        edit.setLines(file.toStdString());
        QCOMPARE(edit.searchText(), text);
        QCOMPARE(edit.document()->characterCount() - 1, text.size());
    }

    // The search reads the document a block at a time; it must find what the whole text finds, from every position,
    // for needles within a row, across rows and blocks, and longer than a block. The rows are short and alike, so that
    // there are many occurrences; no-break spaces and line separators stay characters of their rows.
    void findIsWhatTheWholeTextFinds_data() {
        QTest::addColumn<bool>("separatorInARow");
        QTest::newRow("rows packed into blocks") << false;
        QTest::newRow("a block for each row") << true;
    }

    void findIsWhatTheWholeTextFinds() {
        QFETCH(bool, separatorInARow);
        std::mt19937 random(5);
        const auto pick = [&random](std::string_view choices) {
            return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
        };
        std::string file;
        for (int row = 0; row < 400; ++row) {
            const int length = std::uniform_int_distribution<int>(0, 4)(random);
            for (int i = 0; i < length; ++i) {
                const char c = pick("abbc ");
                file += c == ' ' ? std::string("\xC2\xA0") : std::string(1, c);
            }
            if (separatorInARow && row == 7) {
                file += "\xE2\x80\xA8";
            }
            file += "\r\n";
        }
        MemoryTextEdit edit;
        edit.setLines(file);
        QCOMPARE(edit.packed(), !separatorInARow);
        const QString text = edit.searchText();

        QStringList needles = {"a", "b\nb", "\n\n", "c\na", "\n", text.mid(300, 2000), text.mid(1, 5000)};
        // A line separator typed into the search box is a character, never a line break.
        needles << QString(QChar::LineSeparator) << QStringLiteral("a\u2028") << QStringLiteral("\u2028b");
        for (int i = 0; i < 20; ++i) {
            QString needle;
            for (int length = std::uniform_int_distribution<int>(1, 5)(random); length > 0; --length) {
                needle += QChar::fromLatin1(pick("abc\n"));
            }
            needles << needle;
        }
        for (const QString& needle : needles) {
            for (qsizetype from = 0; from <= text.size(); ++from) {
                if (edit.find(needle, from) != text.indexOf(needle, from)) {
                    QFAIL(qPrintable(QStringLiteral("%1 from %2").arg(needle).arg(from)));
                }
            }
        }
    }

    // A key typed while the text area may still be looking through the file it read: from then on, what is saved is
    // the document's text, not the file.
    void typingLetsGoOfTheFileRead() {
        MemoryTextEdit edit;
        const std::string file = "b ~ x\r\na ~ y\r\n";
        edit.setLines(vessa::LargeString(file.begin(), file.end()), 0);
        QTest::keyClick(&edit, Qt::Key_Z);

        QCOMPARE(edit.fileText(), std::nullopt);
        std::vector<std::string> lines;
        const auto nextLine = edit.lines();
        for (std::string_view line; nextLine(line);) {
            lines.emplace_back(line);
        }
        QCOMPARE(lines, (std::vector<std::string>{"zb ~ x", "a ~ y"}));
    }

    // The text and its lines are given back from what was put in, without reading the document, only where the
    // document holds exactly that; they must always be what the document holds. The rows stand after enough others to
    // start a block of their own, where the conversion drops a leading byte-order mark.
    void textGivenBackIsTheDocuments_data() {
        QTest::addColumn<QByteArray>("row");
        // Whether a file of such rows, CR LF after each, is already what saving the text area writes.
        QTest::addColumn<bool>("writtenAsRead");
        QTest::newRow("plain") << QByteArray("hello ~ there") << true;
        QTest::newRow("accents and emoji") << QByteArray("caf\xC3\xA9 ~ \xF0\x9F\x98\x80") << true;
        QTest::newRow("malformed UTF-8") << QByteArray("a\xC3 b \xFF c \xED\xA0\x80") << false;
        QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9"
                                                           "b")
                                             << false;
        QTest::newRow("frame marks") << QByteArray("a\xEF\xB7\x90 b\xEF\xB7\x91") << false;
        QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBFhi") << false;
        QTest::newRow("line separator") << QByteArray("x\xE2\x80\xA8y") << true;
        QTest::newRow("NUL and controls") << QByteArray("a\0b\tc\x0B", 7) << true;
        QTest::newRow("LF and lone CR breaks") << QByteArray("a\nb\rc\r\r\nd") << false;
        QTest::newRow("empty lines") << QByteArray("\r\n\n\r\r\n") << false;
        QTest::newRow("empty lines in CR LF") << QByteArray("\r\n\r\n") << true;
        QTest::newRow("CR before CR LF") << QByteArray("a\r\r\n") << false;
        QTest::newRow("LF after CR LF") << QByteArray("a\r\n\n") << false;
    }

    void textGivenBackIsTheDocuments() {
        QFETCH(QByteArray, row);
        QFETCH(bool, writtenAsRead);
        std::string file;
        for (int i = 0; i < 64; ++i) {
            file += "line " + std::to_string(i) + "\r\n";
        }
        file += row.toStdString() + "\r\n" + row.toStdString() + "\r\n";
        // Filled from a view of the lines, and from a file that the text area keeps, after a mark it skips.
        for (const bool kept : {false, true}) {
            for (const char* end : {"last\r\n", "last", "last\r"}) {
                MemoryTextEdit edit;
                if (kept) {
                    const std::string marked = "\xEF\xBB\xBF" + file + end;
                    edit.setLines(vessa::LargeString(marked.begin(), marked.end()), 3);
                } else {
                    edit.setLines(file + end);
                }

                QString shown = edit.document()->toRawText();
                shown.replace(QChar::ParagraphSeparator, u'\n');
                if (edit.packed()) {
                    shown.replace(QChar::LineSeparator, u'\n');
                }
                // The lines first: making the text lets go of the file kept.
                std::string joined;
                std::string crlf;
                const auto nextLine = edit.lines();
                for (std::string_view line; nextLine(line);) {
                    joined.append(line).append("\n");
                    crlf.append(line).append("\r\n");
                }
                QCOMPARE(QString::fromStdString(joined), shown);
                QCOMPARE(joined, shown.toStdString());
                const std::optional<std::string_view> written = edit.fileText();
                QCOMPARE(written.has_value(), kept && writtenAsRead && std::string_view(end) == "last\r\n");
                if (written) {
                    QCOMPARE(std::string(*written), crlf);
                }
                QCOMPARE(QString::fromStdString(std::string(edit.utf8Text())), shown);
                QCOMPARE(std::string(edit.utf8Text()), shown.toStdString());
            }
        }
    }
};

QTEST_MAIN(TestMemoryTextEdit)
#include "tst_memorytextedit.moc"
