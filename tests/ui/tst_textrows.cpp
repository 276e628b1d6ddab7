#include "ui/text_rows.h"
#include "ui_test_support.h"

#include <QTest>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using vessa::ui::RowPos;
using vessa::ui::TextRows;

using vessa::test::large;

namespace {

std::string wholeText(const TextRows& text) {
    return text.text({}, text.end());
}

// A row of a mebibyte, between two short ones, as a memory with one very long line has it.
constexpr std::size_t kLongRow = std::size_t{1} << 20;
std::string fileWithALongRow() {
    std::string row(kLongRow, 'x');
    for (std::size_t i = 0; i < row.size(); i += 7) {
        row[i] = ' ';
    }
    return "first ~ line\r\n" + row + "\r\nlast ~ line\r\n";
}

// The straightforward text the rows must agree with: one string, and a copy of it before and after each undo step.
// Typing and erasing run into the step before them by the rules TextRows states, restated here in offsets.
struct PlainText {
    enum class Run { None, Typing, Erasing };
    struct Step {
        std::string before;
        std::string after;
    };
    std::string text;
    std::vector<Step> steps;
    std::size_t undone = 0;
    Run run = Run::None;
    std::size_t runFrom = 0; // where the run's text starts
    std::size_t runEnd = 0;  // where typing goes on

    void change(std::size_t from, std::size_t to, const std::string& with, Run kind) {
        std::string after = text;
        after.replace(from, to - from, with);
        const bool typingOn = kind == Run::Typing && run == Run::Typing && from == runEnd;
        const bool erasingOn = kind == Run::Erasing && run == Run::Erasing && (to == runFrom || from == runFrom);
        if (typingOn || erasingOn) {
            steps.back().after = after;
        } else {
            steps.resize(steps.size() - undone);
            undone = 0;
            steps.push_back({text, after});
        }
        text = after;
        run = kind;
        runFrom = from;
        runEnd = from + with.size();
    }
};

} // namespace

class TestTextRows : public QObject {
    Q_OBJECT
private slots:
    // Edits, runs of typing and erasing, undo and redo, drawn at random over rows of the file, rows typed into and
    // rows put in: the text must be the plain one after each step, the undo steps the plain ones, and what each
    // change reports must turn the text before it into the text after it.
    void editsAgreeWithAPlainText() {
        std::mt19937 random(17);
        const auto draw = [&random](std::size_t below) {
            return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
        };
        std::string file;
        for (int row = 0; row < 40; ++row) {
            file += row % 9 == 0 ? std::string() : row % 13 == 0 ? std::string(300, 'L') : "row " + std::to_string(row);
            file += row % 5 == 0 ? "\n" : "\r\n";
        }
        TextRows text;
        text.load(large(file), 0);
        PlainText plain;
        plain.text = wholeText(text);
        std::string reported = plain.text;
        text.onChange([&](RowPos from, std::string_view removed, std::string_view inserted) {
            const auto at = static_cast<std::size_t>(text.offset(from));
            QCOMPARE(std::string_view(reported).substr(at, removed.size()), removed);
            reported.replace(at, removed.size(), inserted);
        });
        const std::vector<std::string> pieces = {"a", "xyz", "\n", "p\nq", "\nlong\n\nrows\n", "cr\r\nlf", ""};
        std::size_t caret = 0;
        for (int step = 0; step < 3000; ++step) {
            const std::string& now = plain.text;
            const std::size_t choice = draw(20);
            if (choice < 5) {
                // Keys typed at the caret, which goes on after them.
                const std::string typed(1 + draw(3), static_cast<char>('a' + draw(26)));
                text.replace(text.place(caret), text.place(caret), typed);
                plain.change(caret, caret, typed, PlainText::Run::Typing);
                caret += typed.size();
            } else if (choice < 9 && caret > 0) {
                text.erase(text.place(caret - 1), text.place(caret));
                plain.change(caret - 1, caret, {},
                             now[caret - 1] == '\n' ? PlainText::Run::None : PlainText::Run::Erasing);
                --caret;
            } else if (choice < 12 && caret < now.size()) {
                text.erase(text.place(caret), text.place(caret + 1));
                plain.change(caret, caret + 1, {}, now[caret] == '\n' ? PlainText::Run::None : PlainText::Run::Erasing);
            } else if (choice < 14) {
                const std::size_t from = draw(now.size() + 1);
                const std::size_t to = std::min(now.size(), from + draw(400));
                std::string with = pieces[draw(pieces.size())];
                if (from == to && with.empty()) {
                    continue;
                }
                text.replace(text.place(from), text.place(to), with);
                for (std::size_t cr; (cr = with.find("\r\n")) != std::string::npos;) {
                    with.erase(cr, 1);
                }
                // A text put in where nothing is selected, on one row, is typed.
                const bool typed = from == to && with.find('\n') == std::string::npos;
                plain.change(from, to, with, typed ? PlainText::Run::Typing : PlainText::Run::None);
                caret = from + with.size();
            } else if (choice < 16) {
                const std::optional<RowPos> at = text.undo();
                QCOMPARE(at.has_value(), plain.undone < plain.steps.size());
                if (at) {
                    ++plain.undone;
                    plain.text = plain.steps[plain.steps.size() - plain.undone].before;
                    caret = static_cast<std::size_t>(text.offset(*at));
                }
                plain.run = PlainText::Run::None;
            } else if (choice < 18) {
                const std::optional<RowPos> at = text.redo();
                QCOMPARE(at.has_value(), plain.undone > 0);
                if (at) {
                    plain.text = plain.steps[plain.steps.size() - plain.undone].after;
                    --plain.undone;
                    caret = static_cast<std::size_t>(text.offset(*at));
                }
                plain.run = PlainText::Run::None;
            } else {
                // The caret moves, which ends any run.
                caret = draw(plain.text.size() + 1);
                text.closeChange();
                plain.run = PlainText::Run::None;
            }
            if (wholeText(text) != plain.text || reported != plain.text) {
                QFAIL(qPrintable(QStringLiteral("step %1 (choice %2)").arg(step).arg(choice)));
            }
        }
    }

    // Each key typed, or taken out with Backspace or Delete, into a row of a mebibyte: the row is copied once when
    // it is first edited, and every key after that keeps only about what it changed, in one run or with the caret
    // moved away and back between keys.
    void keysIntoALongRowKeepWhatTheyChange_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("closeEachChange");
        for (const char* key : {"type", "backspace", "delete"}) {
            QTest::addRow("%s in one run", key) << key << false;
            QTest::addRow("%s, moving the caret between keys", key) << key << true;
        }
    }

    void keysIntoALongRowKeepWhatTheyChange() {
        QFETCH(QString, key);
        QFETCH(bool, closeEachChange);
        TextRows text;
        text.load(large(fileWithALongRow()), 0);
        RowPos caret{1, kLongRow / 2};
        const auto press = [&] {
            if (key == u"type") {
                caret = text.replace(caret, caret, "k");
            } else if (key == u"backspace") {
                caret = text.erase({caret.row, caret.column - 1}, caret);
            } else {
                text.erase(caret, {caret.row, caret.column + 1});
            }
            if (closeEachChange) {
                text.closeChange();
            }
        };
        constexpr int kKeys = 100;
        for (int i = 0; i < kKeys; ++i) {
            press();
        }
        const std::size_t afterFirstKeys = text.keptBytes();
        for (int i = 0; i < kKeys; ++i) {
            press();
        }
        const std::size_t afterMoreKeys = text.keptBytes();
        const QString figures = QStringLiteral("kept %1 bytes after %2 keys, %3 after %4")
                                    .arg(afterFirstKeys)
                                    .arg(kKeys)
                                    .arg(afterMoreKeys)
                                    .arg(2 * kKeys);
        QVERIFY2(afterFirstKeys < kLongRow + kLongRow / 4 + (128 << 10), qPrintable(figures));
        QVERIFY2(afterMoreKeys - afterFirstKeys < kKeys * 256, qPrintable(figures));
        QCOMPARE(text.row(1).size(), key == u"type" ? kLongRow + 2 * kKeys : kLongRow - 2 * kKeys);
    }

    // A change of many rows, undone and redone again and again: each time puts back the text that the change keeps
    // for it, never another copy.
    void undoAndRedoKeepNoCopies_data() {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("insertedRows");
        QTest::newRow("rows taken out") << 10 << 99'990 << 0;
        QTest::newRow("rows put into the long row") << 50'000 << 50'000 << 100'000;
        QTest::newRow("rows put in place of others") << 10 << 99'990 << 50'000;
    }

    void undoAndRedoKeepNoCopies() {
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        QFETCH(int, insertedRows);
        std::string file;
        std::string inserted;
        for (int row = 0; row < 100'000; ++row) {
            file += row == 50'000 ? std::string(kLongRow, 'y') : "line " + std::to_string(row) + " ~ reply";
            file += "\r\n";
        }
        for (int row = 0; row < insertedRows; ++row) {
            inserted += "\ninserted " + std::to_string(row);
        }
        TextRows text;
        text.load(large(file), 0);
        const std::string before = wholeText(text);
        const RowPos from{static_cast<std::size_t>(fromRow), 3};
        const RowPos to{static_cast<std::size_t>(toRow), static_cast<std::size_t>(fromRow == toRow ? 3 : 2)};
        text.replace(from, to, inserted);
        const std::string after = wholeText(text);
        const std::size_t changed = text.keptBytes();
        for (int round = 0; round < 5; ++round) {
            text.undo();
            text.redo();
        }
        QCOMPARE(wholeText(text), after);
        text.undo();
        QCOMPARE(wholeText(text), before);
        const QString figures =
            QStringLiteral("kept %1 bytes after the change, %2 after five undos and redos and an undo")
                .arg(changed)
                .arg(text.keptBytes());
        QVERIFY2(text.keptBytes() < changed + (64 << 10), qPrintable(figures));
        // What the change keeps is the text it took out and put in, and copies of the two rows it cuts at most.
        const std::size_t removed = before.size() + inserted.size() - after.size();
        const std::size_t cut = fromRow == toRow ? kLongRow : 64;
        QVERIFY2(changed < removed + inserted.size() + 2 * cut + (256 << 10), qPrintable(figures));
    }
};

QTEST_MAIN(TestTextRows)
#include "tst_textrows.moc"
