#include "line_sort.h"

#include <QCollator>
#include <QString>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>

namespace vessa::ui {

namespace {

QString fromUtf8(std::string_view line) {
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// The sort keys of all lines back to back. Comparing two keys byte by byte gives the order of their lines.
class Keys {
public:
    /// Makes room for count keys of about bytes in all; only what is written takes memory.
    Keys(std::size_t count, std::size_t bytes) {
        offsets_.reserve(count + 1);
        bytes_.reserve(bytes);
    }

    /// Returns room for the next key, at least size bytes.
    char* room(std::size_t size) {
        bytes_.resize(offsets_.back() + size);
        return bytes_.data() + offsets_.back();
    }
    /// Ends the next key after size bytes of its room.
    void add(std::size_t size) {
        offsets_.push_back(offsets_.back() + size);
        bytes_.resize(offsets_.back());
    }
    std::string_view operator[](std::size_t i) const {
        return std::string_view(bytes_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> offsets_{0};
};

// Sorts by key, equal keys in the given order, and keeps the first of each run of equal keys. Each entry carries the
// first sixteen bytes of its key, so that most comparisons look at no key at all.
template <class KeyOf> std::vector<std::uint32_t> keepSortedUnique(std::size_t count, KeyOf keyOf) {
    struct Entry {
        std::uint64_t head[2];
        const char* key;
        std::uint32_t size;
        std::uint32_t index;
        std::string_view rest() const { return std::string_view(key, size).substr(std::min<std::size_t>(16, size)); }
    };
    std::vector<Entry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = keyOf(i);
        Entry& entry = entries[i];
        // Shorter keys are padded with zero bytes; their sizes tell them from keys that end in zero bytes.
        for (std::size_t half = 0; half < 2; ++half) {
            std::uint64_t head = 0;
            for (std::size_t b = 8 * half; b < 8 * half + 8; ++b) {
                head = head << 8 | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
            }
            entry.head[half] = head;
        }
        entry.key = key.data();
        entry.size = static_cast<std::uint32_t>(key.size());
        entry.index = static_cast<std::uint32_t>(i);
    }
    // Returns <0, 0 or >0 as the keys of a and b compare byte by byte.
    const auto compare = [](const Entry& a, const Entry& b) {
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0] ? -1 : 1;
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1] ? -1 : 1;
        }
        if (const int order = a.rest().compare(b.rest()); order != 0) {
            return order;
        }
        return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<std::uint32_t> kept;
    kept.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 || compare(entries[i], entries[i - 1]) != 0) {
            kept.push_back(entries[i].index);
        }
    }
    return kept;
}

// The collator that QCollator makes for a locale and case ignored, opened directly so that the keys can be written
// into one buffer instead of an object each.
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

// Writes the keys of lines into keys: the case-folded text for the C locale (no collator), else the collator's.
void writeKeys(const std::vector<std::string_view>& lines, std::size_t begin, std::size_t end, UCollator* collator,
               Keys& keys) {
    std::u16string utf16;
    for (std::size_t i = begin; i < end; ++i) {
        const std::string_view line = lines[i];
        if (collator == nullptr) {
            // The C locale has no collation rules: compare the case-folded code points, which is what the C
            // locale's case-insensitive comparison amounts to.
            const QByteArray folded = fromUtf8(line).toCaseFolded().toUtf8();
            const auto size = static_cast<std::size_t>(folded.size());
            std::memcpy(keys.room(size), folded.constData(), size);
            keys.add(size);
            continue;
        }
        // As QString::fromUtf8 reads it: a malformed sequence becomes U+FFFD.
        utf16.resize(line.size() + 1);
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t length = 0;
        u_strFromUTF8WithSub(utf16.data(), static_cast<std::int32_t>(utf16.size()), &length, line.data(),
                             static_cast<std::int32_t>(line.size()), 0xFFFD, nullptr, &status);
        // A key is seldom much longer than twice its text; a longer one is written again.
        std::size_t room = 2 * static_cast<std::size_t>(length) + 16;
        for (;;) {
            const std::int32_t size =
                ucol_getSortKey(collator, utf16.data(), length, reinterpret_cast<std::uint8_t*>(keys.room(room)),
                                static_cast<std::int32_t>(room));
            if (static_cast<std::size_t>(size) <= room) {
                keys.add(size > 0 ? static_cast<std::size_t>(size) - 1 : 0); // without the closing zero byte
                break;
            }
            room = static_cast<std::size_t>(size);
        }
    }
}

std::vector<std::uint32_t> compareEachPair(const std::vector<std::string_view>& lines, const QLocale& locale) {
    // Without a collator of our own, QCollator compares every pair itself: slow, but the same order.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> texts;
    texts.reserve(lines.size());
    for (const std::string_view line : lines) {
        texts.push_back(fromUtf8(line));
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

} // namespace

std::vector<std::uint32_t> sortedUniqueOrder(const std::vector<std::string_view>& lines, const QLocale& locale,
                                             std::size_t linesPerPart) {
    const bool c = locale.language() == QLocale::C;
    // The keys of a large memory take most of the time, and each part of the lines can have its keys made on a core
    // of its own, each with a collator of its own.
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t parts = std::clamp<std::size_t>(lines.size() / std::max<std::size_t>(linesPerPart, 1), 1, cores);
    const std::size_t partSize = (lines.size() + parts - 1) / parts;
    std::vector<Collator> collators(parts);
    for (Collator& collator : collators) {
        if (!c && !(collator = openCollator(locale))) {
            return compareEachPair(lines, locale);
        }
    }
    std::vector<Keys> keys;
    keys.reserve(parts);
    std::vector<std::jthread> helpers;
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t begin = std::min(lines.size(), part * partSize);
        const std::size_t end = std::min(lines.size(), begin + partSize);
        std::size_t bytes = 0;
        for (std::size_t i = begin; i < end; ++i) {
            bytes += lines[i].size();
        }
        // Keys are seldom more than twice as long as their text.
        keys.emplace_back(end - begin, 2 * bytes + 16 * (end - begin));
        const auto work = [&, part, begin, end] { writeKeys(lines, begin, end, collators[part].get(), keys[part]); };
        if (part + 1 < parts) {
            helpers.emplace_back(work);
        } else {
            work();
        }
    }
    helpers.clear(); // joins them
    return keepSortedUnique(lines.size(), [&](std::size_t i) { return keys[i / partSize][i % partSize]; });
}

} // namespace vessa::ui
