#include "editor_text.h"

#include <QCollator>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

namespace {

// Sorting keeps indices into the lines, so each line is moved exactly once into the result.
template <class Less, class Same>
std::vector<std::string> keepSortedUnique(std::vector<std::string>& lines, Less less, Same same) {
    std::vector<std::uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    // Stable, so the first of a run of equal lines is the one that comes first in the file.
    std::stable_sort(order.begin(), order.end(), less);
    const auto kept = std::unique(order.begin(), order.end(), same);
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(kept - order.begin()));
    for (auto index = order.begin(); index != kept; ++index) {
        result.push_back(std::move(lines[*index]));
    }
    return result;
}

QString fromUtf8(const std::string& line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

} // namespace

namespace vessa::ui {

QString textOfLines(const std::vector<std::string>& lines) {
    // One conversion of the whole text: a QString per line costs more than the load itself on large memories.
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 1;
    }
    std::string joined;
    joined.reserve(size);
    // Every line ends in a break, as a file does: a last line that is empty then survives the trip back to lines.
    for (const std::string& line : lines) {
        joined += line;
        joined += '\n';
    }
    return QString::fromUtf8(joined.data(), static_cast<qsizetype>(joined.size()));
}

std::vector<std::string> linesOfText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view all(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        lines.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> sortedUniqueLines(std::vector<std::string> lines, const QCollator& collator) {
    if (collator.locale().language() == QLocale::C) {
        // The C locale has no collation rules, and its sort keys would not ignore case: compare the case-folded
        // UTF-16 code units, which is what the C locale's case-insensitive comparison amounts to (UTF-8 bytes would
        // put the characters past U+FFFF after U+E000 to U+FFFF, where the collator puts them before).
        std::vector<std::u16string> keys;
        keys.reserve(lines.size());
        for (const std::string& line : lines) {
            const QString folded = fromUtf8(line).toCaseFolded();
            keys.emplace_back(reinterpret_cast<const char16_t*>(folded.utf16()),
                              static_cast<std::size_t>(folded.size()));
        }
        return keepSortedUnique(
            lines, [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; },
            [&](std::uint32_t a, std::uint32_t b) { return keys[a] == keys[b]; });
    }
    // A collator without a working back end hands out empty keys that would make every line a duplicate.
    const bool keysWork = collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("b"))) != 0;
    if (keysWork) {
        // One key per line is far cheaper than collating the strings again in every comparison.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(lines.size());
        for (const std::string& line : lines) {
            keys.push_back(collator.sortKey(fromUtf8(line)));
        }
        // The collator puts the empty line before every other one, but its keys make a line of characters that
        // collation ignores (control characters, a zero-width space) equal to it: one of the two would be dropped.
        const auto order = [&](std::uint32_t a, std::uint32_t b) {
            const bool emptyA = lines[a].empty();
            const bool emptyB = lines[b].empty();
            return emptyA || emptyB ? static_cast<int>(emptyB) - static_cast<int>(emptyA) : keys[a].compare(keys[b]);
        };
        return keepSortedUnique(
            lines, [&](std::uint32_t a, std::uint32_t b) { return order(a, b) < 0; },
            [&](std::uint32_t a, std::uint32_t b) { return order(a, b) == 0; });
    }
    std::vector<QString> texts;
    texts.reserve(lines.size());
    for (const std::string& line : lines) {
        texts.push_back(fromUtf8(line));
    }
    return keepSortedUnique(
        lines, [&](std::uint32_t a, std::uint32_t b) { return collator.compare(texts[a], texts[b]) < 0; },
        [&](std::uint32_t a, std::uint32_t b) { return collator.compare(texts[a], texts[b]) == 0; });
}

} // namespace vessa::ui
