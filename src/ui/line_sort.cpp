#include "line_sort.h"

#include "core/page_allocator.h"

#include <QString>

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace vessa::ui {

namespace {

bool isAscii(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

QString fromUtf8(std::string_view line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// The collator that QCollator makes for a locale with case ignored, opened directly so that its sort keys can be
// had without an object each.
struct CollatorDeleter {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorDeleter>;

Collator openCollator(const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = locale.bcp47Name().replace(u'-', u'_').toLatin1();
    Collator collator(ucol_open(name.constData(), &status));
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    // Secondary strength tells accents apart but not case.
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return collator;
}

// Converts line (plain ASCII when ascii) into text exactly as QString::fromUtf8 reads it, which is what the collator
// compares in the editor: ICU's own conversion replaces some malformed sequences by a different number of U+FFFD.
// Returns the length.
std::int32_t toUtf16(std::string_view line, bool ascii, std::u16string& text) {
    if (ascii) {
        text.assign(line.begin(), line.end());
    } else {
        const QString converted = fromUtf8(line);
        text.assign(reinterpret_cast<const char16_t*>(converted.utf16()), static_cast<std::size_t>(converted.size()));
    }
    return static_cast<std::int32_t>(text.size());
}

// The first bytes of a line's sort key are all that the sort keeps of it; lines whose keys begin alike are compared
// whole. Collator keys compare as the collator compares the texts; without a collator (the C locale, which has no
// collation rules) the key is the case-folded text, whose UTF-16 code units are what the C locale's case-insensitive
// comparison compares.
constexpr std::size_t kHeadSize = 16;

// Returns the case-folded text of line (plain ASCII when ascii) in key, as UTF-8 whose bytes compare in the order of
// its UTF-16 code units: UTF-8 alone would put U+E000..U+FFFF before the characters past U+FFFF, whose surrogates
// come first in UTF-16. The lead bytes of U+E000..U+FFFF (0xEE, 0xEF) become 0xF5 and 0xF6, which no UTF-8 holds and
// which sort after every lead byte of four-byte characters.
std::string_view foldedKey(std::string_view line, bool ascii, std::string& key) {
    if (ascii) {
        key.assign(line);
        std::transform(key.begin(), key.end(), key.begin(), foldAscii);
    } else {
        key = fromUtf8(line).toCaseFolded().toStdString();
        for (char& c : key) {
            const auto byte = static_cast<unsigned char>(c);
            c = byte == 0xEE || byte == 0xEF ? static_cast<char>(byte + 7) : c;
        }
    }
    return key;
}

// A line in the sort: the first bytes of its key, padded with zero bytes, and the key's size, or kHeadSize + 1 for a
// collator key that goes on past its head. Size 0 marks the empty line, and only it: QCollator puts the empty line
// before every other, while the collator's keys would make it equal to a line of characters that collation ignores
// (control characters, a zero-width space), and Sort would drop one of the two.
struct Entry {
    std::uint64_t head[2];
    std::uint32_t size;
    std::uint32_t index : 31; // a text area holds fewer than 2^31 characters, so fewer lines
    std::uint32_t ascii : 1;  // the line is plain ASCII
};

// Compares two ASCII lines whose first kHeadSize bytes fold alike as their folded keys compare, without making them.
int compareFoldedAscii(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return static_cast<unsigned char>(foldAscii(c)); };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = std::min(kHeadSize, common); i < common; ++i) {
        const unsigned char x = fold(a[i]);
        const unsigned char y = fold(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void writeEntries(std::span<const std::string_view> lines, std::size_t begin, std::size_t end, UCollator* collator,
                  vessa::LargeVector<Entry>& entries) {
    std::string folded;
    std::u16string text;
    std::uint8_t bytes[kHeadSize];
    for (std::size_t i = begin; i < end; ++i) {
        const bool ascii = isAscii(lines[i]);
        std::size_t size = 0;
        if (collator == nullptr) {
            const std::string_view key = foldedKey(lines[i], ascii, folded);
            size = key.size();
            std::copy_n(key.begin(), std::min(size, kHeadSize), bytes);
        } else {
            // Only as much of the key as the head holds: the rest of the text is not even looked at.
            const std::int32_t length = toUtf16(lines[i], ascii, text);
            UCharIterator characters;
            uiter_setString(&characters, text.data(), length);
            std::uint32_t state[2] = {0, 0};
            UErrorCode status = U_ZERO_ERROR;
            std::fill_n(bytes, kHeadSize, 0);
            const std::int32_t got = ucol_nextSortKeyPart(collator, &characters, state, bytes,
                                                          static_cast<std::int32_t>(kHeadSize), &status);
            if (lines[i].empty()) {
                size = 0;
            } else if (U_SUCCESS(status) && got > 0 && static_cast<std::size_t>(got) < kHeadSize) {
                size = static_cast<std::size_t>(got);
            } else {
                // A key longer than its head, or none to be had: such lines are compared by the collator itself.
                size = kHeadSize + 1;
                if (U_FAILURE(status)) {
                    std::fill_n(bytes, kHeadSize, 0);
                }
            }
        }
        Entry& entry = entries[i];
        for (std::size_t half = 0; half < 2; ++half) {
            std::uint64_t head = 0;
            for (std::size_t b = 8 * half; b < 8 * half + 8; ++b) {
                head = head << 8 | (b < size ? bytes[b] : 0u);
            }
            entry.head[half] = head;
        }
        entry.size = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
        entry.index = static_cast<std::uint32_t>(i) & 0x7FFF'FFFFu;
        entry.ascii = ascii ? 1 : 0;
    }
}

// Orders entries as their lines' keys compare, and lines that compare equal by their place in the file. Each thread
// that sorts has one, with a collator and scratch space of its own; copies share them.
class EntryOrder {
public:
    EntryOrder(std::span<const std::string_view> lines, UCollator* collator) : lines_(lines), collator_(collator) {}

    // Returns <0, 0 or >0 as the keys of the lines of a and b compare byte by byte. Sort keys compare as their
    // collator compares the texts, so no whole key needs to be kept for each line.
    int compare(const Entry& a, const Entry& b) const {
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0] ? -1 : 1;
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1] ? -1 : 1;
        }
        if (a.size == 0 || b.size == 0 || (a.size <= kHeadSize && b.size <= kHeadSize)) {
            return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
        }
        const std::string_view lineA = lines_[a.index];
        const std::string_view lineB = lines_[b.index];
        Scratch& s = *scratch_;
        if (collator_ == nullptr) {
            if (a.ascii && b.ascii) {
                return compareFoldedAscii(lineA, lineB);
            }
            return foldedKey(lineA, a.ascii, s.foldedA).compare(foldedKey(lineB, b.ascii, s.foldedB));
        }
        const std::int32_t lengthA = toUtf16(lineA, a.ascii, s.textA);
        const std::int32_t lengthB = toUtf16(lineB, b.ascii, s.textB);
        const UCollationResult order = ucol_strcoll(collator_, s.textA.data(), lengthA, s.textB.data(), lengthB);
        return order == UCOL_EQUAL ? 0 : order == UCOL_LESS ? -1 : 1;
    }

    bool operator()(const Entry& a, const Entry& b) const {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : a.index < b.index;
    }

private:
    struct Scratch {
        std::string foldedA, foldedB;
        std::u16string textA, textB;
    };
    std::span<const std::string_view> lines_;
    UCollator* collator_;
    std::shared_ptr<Scratch> scratch_ = std::make_shared<Scratch>();
};

} // namespace

std::vector<std::uint32_t> sortedUniqueOrder(std::span<const std::string_view> lines, const QLocale& locale,
                                             std::size_t linesPerPart) {
    const bool c = locale.language() == QLocale::C;
    // Making the keys and sorting take most of the time; each part of the lines has both done on a core of its own,
    // with a collator of its own.
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t parts = std::clamp<std::size_t>(lines.size() / std::max<std::size_t>(linesPerPart, 1), 1, cores);
    const std::size_t partSize = (lines.size() + parts - 1) / parts;
    std::vector<Collator> collators(parts);
    for (Collator& collator : collators) {
        collator = c ? nullptr : openCollator(locale);
    }
    // QCollator compares as in the C locale when it cannot make a collator for the locale; so does this.
    if (std::any_of(collators.begin(), collators.end(), [](const Collator& collator) { return !collator; })) {
        collators = std::vector<Collator>(parts);
    }
    // Each part is sorted where its keys were made, and the sorted parts are merged: the order of two entries does
    // not depend on which collator compares them, and lines that compare equal keep their order in the file.
    // In huge pages, as the lines are: a million entries in small fresh pages took longer to touch than to sort.
    vessa::LargeVector<Entry> entries(lines.size());
    std::vector<std::size_t> partEnds(parts);
    {
        std::vector<std::jthread> helpers;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t begin = std::min(lines.size(), part * partSize);
            const std::size_t end = std::min(lines.size(), begin + partSize);
            partEnds[part] = end;
            const auto work = [&, part, begin, end] {
                writeEntries(lines, begin, end, collators[part].get(), entries);
                std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                          entries.begin() + static_cast<std::ptrdiff_t>(end), EntryOrder(lines, collators[part].get()));
            };
            if (part + 1 < parts) {
                helpers.emplace_back(work);
            } else {
                work();
            }
        }
    } // the helpers are joined here
    const EntryOrder order(lines, collators.front().get());
    for (std::size_t part = 1; part < parts; ++part) {
        std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(partEnds[part - 1]),
                           entries.begin() + static_cast<std::ptrdiff_t>(partEnds[part]), order);
    }
    std::vector<std::uint32_t> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || order.compare(entries[i], entries[i - 1]) != 0) {
            kept.push_back(entries[i].index);
        }
    }
    return kept;
}

} // namespace vessa::ui
