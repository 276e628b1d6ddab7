#pragma once

#include "core/memory_file.h"

#include <QLocale>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::ui {

/// Returns the indices of the UTF-8 lines in the order of the locale's collation with case ignored, as a QCollator
/// set to that locale and to ignore case compares them, keeping only the first, in the given order, of lines that
/// compare equal. The keys of each linesPerPart lines are made and sorted on a thread of their own.
std::vector<std::uint32_t> sortedUniqueOrder(std::span<const std::string_view> lines, const QLocale& locale,
                                             std::size_t linesPerPart = 50'000);

/// The editor's Sort order: sortedUniqueOrder in a locale, which orders as another only in an equal locale.
class LocaleOrdering final : public vessa::MemoryOrdering {
public:
    explicit LocaleOrdering(QLocale locale) : locale_(std::move(locale)) {}
    std::vector<std::uint32_t> sorted_unique(std::span<const std::string_view> lines) const override {
        return sortedUniqueOrder(lines, locale_);
    }
    bool orders_as(const vessa::MemoryOrdering& other) const override {
        const auto* same = dynamic_cast<const LocaleOrdering*>(&other);
        return same != nullptr && same->locale_ == locale_;
    }

private:
    QLocale locale_;
};

} // namespace vessa::ui
