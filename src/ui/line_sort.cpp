#include "line_sort.h"

#include "core/line_order.h"

#include <QString>

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The collations of the editor's Sort, which are Qt's: QCollator's for a locale, and for the C locale Qt's case
// folding. The sort itself is the core's.

namespace vessa::ui {

namespace {

constexpr std::size_t kHeadSize = vessa::LineCollation::kHeadSize;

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

// A locale's collation: collator keys compare as the collator compares the texts, and only as much of a key as the
// head holds is made; lines whose heads are alike are compared by the collator itself.
class LocaleCollation final : public vessa::LineCollation {
public:
    explicit LocaleCollation(Collator collator) : collator_(std::move(collator)) {}

    std::size_t key_head(std::string_view line, bool ascii, std::uint8_t (&head)[kHeadSize]) override {
        // Only as much of the key as the head holds: the rest of the text is not even looked at.
        const std::int32_t length = toUtf16(line, ascii, textA_);
        UCharIterator characters;
        uiter_setString(&characters, textA_.data(), length);
        std::uint32_t state[2] = {0, 0};
        UErrorCode status = U_ZERO_ERROR;
        std::fill_n(head, kHeadSize, 0);
        const std::int32_t got = ucol_nextSortKeyPart(collator_.get(), &characters, state, head,
                                                      static_cast<std::int32_t>(kHeadSize), &status);
        if (U_SUCCESS(status) && got > 0 && static_cast<std::size_t>(got) < kHeadSize) {
            return static_cast<std::size_t>(got);
        }
        // A key longer than its head, or none to be had: such lines are compared by the collator itself.
        if (U_FAILURE(status)) {
            std::fill_n(head, kHeadSize, 0);
        }
        return kHeadSize + 1;
    }

    int compare(std::string_view a, bool aAscii, std::string_view b, bool bAscii) override {
        const std::int32_t lengthA = toUtf16(a, aAscii, textA_);
        const std::int32_t lengthB = toUtf16(b, bAscii, textB_);
        const UCollationResult order = ucol_strcoll(collator_.get(), textA_.data(), lengthA, textB_.data(), lengthB);
        return order == UCOL_EQUAL ? 0 : order == UCOL_LESS ? -1 : 1;
    }

private:
    Collator collator_;
    std::u16string textA_, textB_;
};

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

// The C locale's, which has no collation rules, and what QCollator falls back on: the key is the case-folded text,
// whose UTF-16 code units are what the C locale's case-insensitive comparison compares.
class FoldedCollation final : public vessa::LineCollation {
public:
    std::size_t key_head(std::string_view line, bool ascii, std::uint8_t (&head)[kHeadSize]) override {
        const std::string_view key = foldedKey(line, ascii, foldedA_);
        std::copy_n(key.begin(), std::min(key.size(), kHeadSize), head);
        return key.size();
    }

    int compare(std::string_view a, bool aAscii, std::string_view b, bool bAscii) override {
        if (aAscii && bAscii) {
            return compareFoldedAscii(a, b);
        }
        return foldedKey(a, aAscii, foldedA_).compare(foldedKey(b, bAscii, foldedB_));
    }

private:
    std::string foldedA_, foldedB_;
};

} // namespace

std::vector<std::uint32_t> sortedUniqueOrder(std::span<const std::string_view> lines, const QLocale& locale,
                                             std::size_t linesPerPart) {
    // Each part of the lines gets its keys made and sorted on a core of its own, with a collator of its own.
    const std::size_t parts = vessa::sort_parts(lines.size(), linesPerPart);
    std::vector<std::unique_ptr<vessa::LineCollation>> collations;
    if (locale.language() != QLocale::C) {
        for (std::size_t part = 0; part < parts; ++part) {
            Collator collator = openCollator(locale);
            if (!collator) {
                // QCollator compares as in the C locale when it cannot make a collator for the locale; so does this.
                collations.clear();
                break;
            }
            collations.push_back(std::make_unique<LocaleCollation>(std::move(collator)));
        }
    }
    while (collations.size() < parts) {
        collations.push_back(std::make_unique<FoldedCollation>());
    }
    std::vector<vessa::LineCollation*> used;
    for (const auto& collation : collations) {
        used.push_back(collation.get());
    }
    return vessa::sorted_unique_order(lines, used);
}

} // namespace vessa::ui
