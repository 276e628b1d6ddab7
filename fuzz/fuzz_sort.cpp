// The memory editor's Sort against its literal reading: each line of the file, in order, is inserted at its sorted
// place unless it compares equal to a line already held, so the first of equal lines survives and an empty line
// comes first. The first input byte picks the user's locale and whether the sort keys are made in one part or in
// parts of three lines, each on a thread; the rest is the file's lines, cut at LF.

#include "fuzz_support.h"

#include "ui/line_sort.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The C locale takes the editor's own comparison; the others the platform's collation, Turkish for its dotted and
// dotless i, Swedish for letters that sort after z, German for its sharp s.
constexpr std::array<const char*, 4> kLocales = {"C", "en_US", "tr_TR", "sv_SE"};
constexpr std::size_t kLargestInput = 1 << 12;

QString text_of(const std::string& line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

std::vector<std::string> literal_sort(const std::vector<std::string>& lines, const QCollator& collator) {
    std::vector<std::string> held;
    for (const std::string& line : lines) {
        std::size_t at = 0;
        bool equal = false;
        for (; at < held.size(); ++at) {
            const int order = collator.compare(text_of(line), text_of(held[at]));
            if (order == 0) {
                equal = true;
                break;
            }
            if (order < 0) {
                break;
            }
        }
        if (!equal) {
            held.insert(held.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
    }
    return held;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kLargestInput) {
        return 0;
    }
    const QLocale locale(QString::fromLatin1(kLocales[data[0] % kLocales.size()]));
    const std::size_t linesPerPart = data[0] / kLocales.size() % 2 == 0 ? 1'000'000 : 3;
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string_view> views = vessa::fuzz::pieces_at_lf(text);
    const std::vector<std::string> lines(views.begin(), views.end());

    std::vector<std::string> sorted;
    for (const std::uint32_t index : vessa::ui::sortedUniqueOrder(views, locale, linesPerPart)) {
        sorted.push_back(lines[index]);
    }
    FUZZ_CHECK(sorted == literal_sort(lines, collator));
    for (const std::string& line : lines) {
        if (line.empty()) {
            FUZZ_CHECK(collator.compare(text_of(sorted.front()), QString()) == 0);
        }
    }
    return 0;
}
