#include "ui/line_sort.h"

#include <QCollator>
#include <QLocale>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The order Sort must give: QCollator's own comparison of every pair, equal lines in file order, the first kept.
std::vector<std::uint32_t> referenceOrder(const std::vector<std::string>& lines, const QLocale& locale) {
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> texts;
    for (const std::string& line : lines) {
        texts.push_back(QString::fromStdString(line));
    }
    std::vector<std::uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return collator.compare(texts[a], texts[b]) < 0; });
    order.erase(
        std::unique(order.begin(), order.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return collator.compare(texts[a], texts[b]) == 0; }),
        order.end());
    return order;
}

// Lines made of pieces that collations treat in their own ways: case, accents composed and decomposed, letters that
// some languages sort apart or together, combining marks out of their canonical order, digits, punctuation, characters
// outside the basic plane, empty lines.
std::vector<std::string> generatedLines(std::size_t count, std::uint32_t seed) {
    static const char* const pieces[] = {"a",
                                         "A",
                                         "b",
                                         "B",
                                         "e",
                                         "E",
                                         "\u00e9",
                                         "\u00c9",
                                         "e\u0301",
                                         "E\u0301",
                                         "\u00e4",
                                         "\u00c4",
                                         "a\u0308",
                                         "z",
                                         "Z",
                                         "\u00df",
                                         "ss",
                                         "SS",
                                         "i",
                                         "I",
                                         "\u0131",
                                         "\u0130",
                                         "ch",
                                         "c",
                                         "h",
                                         "aa",
                                         "\u00e5",
                                         "\u00f8",
                                         "o",
                                         "1",
                                         "\u0301\u0323",
                                         "\u0323\u0301",
                                         "2",
                                         "10",
                                         " ",
                                         "-",
                                         "~",
                                         " s=x.sbj ~ ",
                                         "\U0001F600",
                                         "\u00a0",
                                         "y",
                                         "\u00fc"};
    // Half the lines begin alike, longer than the part of a key that is compared first.
    static const char* const beginnings[] = {"", "what about the weather today ", "What About The Weather Today "};
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = beginnings[random() % std::size(beginnings)];
        for (std::uint32_t n = random() % 6; n > 0; --n) {
            line += pieces[random() % std::size(pieces)];
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

class TestLineSort : public QObject {
    Q_OBJECT
private slots:
    void sameOrderAsQCollator_data() {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"en_US", "de_DE", "sv_SE", "da_DK", "tr_TR", "cs_CZ", "fr_FR", "ja_JP", "C"}) {
            QTest::newRow(name) << name;
        }
    }

    void sameOrderAsQCollator() {
        QFETCH(QString, locale);
        const std::vector<std::string> lines = generatedLines(3000, 17);
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        const std::vector<std::uint32_t> expected = referenceOrder(lines, QLocale(locale));
        QVERIFY(expected.size() < lines.size()); // some lines are duplicates
        // One part, and as many parts as there are cores, each with its own keys and collator.
        for (const std::size_t linesPerPart : {std::size_t{1'000'000}, std::size_t{7}}) {
            QVERIFY(vessa::ui::sortedUniqueOrder(views, QLocale(locale), linesPerPart) == expected);
        }
    }

    // Keys shorter than the part of them compared first are padded with zero bytes, like a key that holds some.
    void zeroBytesInTheCLocale() {
        using namespace std::string_view_literals;
        const std::vector<std::string_view> lines = {"a\0"sv, "b"sv, "A"sv, "a"sv, "a\0"sv, ""sv, "\0"sv};
        const std::vector<std::uint32_t> expected = {5, 6, 2, 0, 1};
        QVERIFY(vessa::ui::sortedUniqueOrder(lines, QLocale::c()) == expected);
    }

    // The empty line comes before every other line and equals none of them, though the collator's keys give a line
    // of ignorable characters the empty line's key; in the C locale the order is that of UTF-16 code units, where
    // the characters past U+FFFF come before U+E000..U+FFFF.
    void orderOfQCollatorWhereKeysDiffer_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("ignorable beside empty, en_US")
            << "en_US" << QStringList{u"b"_s, u"\u200B"_s, u""_s, u"\x01"_s, u"a"_s, u""_s, u"\u200B"_s};
        QTest::newRow("ignorable beside empty, C") << "C" << QStringList{u"\x01"_s, u""_s, u"\u200B"_s, u""_s};
        QTest::newRow("past U+FFFF, C") << "C" << QStringList{u"\U0001F600"_s, u"\uE000"_s, u"\uFFFD"_s,
                                                              u"\uD7FF"_s,     u"z"_s,      u"\U00010000"_s};
        QTest::newRow("past U+FFFF, en_US") << "en_US" << QStringList{u"\U0001F600"_s, u"\uE000"_s, u"\uFFFD"_s};
    }

    void orderOfQCollatorWhereKeysDiffer() {
        QFETCH(QString, locale);
        QFETCH(QStringList, lines);
        std::vector<std::string> utf8;
        for (const QString& line : lines) {
            utf8.push_back(line.toStdString());
        }
        const std::vector<std::string_view> views(utf8.begin(), utf8.end());
        const std::vector<std::uint32_t> expected = referenceOrder(utf8, QLocale(locale));
        for (const std::size_t linesPerPart : {std::size_t{1'000'000}, std::size_t{2}}) {
            QVERIFY(vessa::ui::sortedUniqueOrder(views, QLocale(locale), linesPerPart) == expected);
        }
    }

    // Malformed UTF-8 is read as the editor reads it, whatever number of U+FFFD that makes.
    void malformedUtf8AsTheEditorReadsIt_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << "en_US";
        QTest::newRow("tr_TR") << "tr_TR";
        QTest::newRow("C") << "C";
    }

    void malformedUtf8AsTheEditorReadsIt() {
        QFETCH(QString, locale);
        const std::vector<std::string> lines = {"\xF2\xA0",
                                                "\xEF\xBF\xBD\xEF\xBF\xBD",
                                                "\xEF\xBF\xBD",
                                                "\xF5\xFF\xCD\xF5",
                                                "\xC3",
                                                "\xED\xA0\x80",
                                                "a\xF2\xA0"
                                                "b",
                                                "a\xEF\xBF\xBD"
                                                "b",
                                                "\xE0\x80\xAF",
                                                "\xF4\x90\x80\x80"};
        const std::vector<std::string_view> views(lines.begin(), lines.end());
        const std::vector<std::uint32_t> expected = referenceOrder(lines, QLocale(locale));
        for (const std::size_t linesPerPart : {std::size_t{1'000'000}, std::size_t{3}}) {
            QVERIFY(vessa::ui::sortedUniqueOrder(views, QLocale(locale), linesPerPart) == expected);
        }
    }

    void noLines() { QVERIFY(vessa::ui::sortedUniqueOrder({}, QLocale(QStringLiteral("en_US"))).empty()); }
};

QTEST_MAIN(TestLineSort)
#include "tst_linesort.moc"
