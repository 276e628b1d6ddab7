#include "core/line_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace vessa;
using namespace std::string_view_literals;

namespace {

// Lines compare as their bytes with A-Z folded to a-z, '~' ignored; each key starts with a byte of its own, so that
// the key of a line of '~' alone is that of the empty line. It checks that it is asked only what the sort may ask,
// by one thread at a time.
class TestCollation final : public LineCollation {
public:
    static std::string key_of(std::string_view line) {
        std::string key = "\x01";
        for (const char c : line) {
            if (c != '~') {
                key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        return key;
    }

    std::size_t key_head(std::string_view line, bool ascii, std::uint8_t (&head)[kHeadSize]) override {
        const Use use(*this);
        const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
        broken_ = broken_ || line.empty() || ascii != plain;
        const std::string key = key_of(line);
        std::copy_n(key.begin(), std::min(key.size(), kHeadSize), head);
        return key.size();
    }

    int compare(std::string_view a, bool, std::string_view b, bool) override {
        const Use use(*this);
        const std::string key_a = key_of(a);
        const std::string key_b = key_of(b);
        // Only lines whose heads are alike and not both whole are compared here.
        broken_ = broken_ || a.empty() || b.empty() || key_a.compare(0, kHeadSize, key_b, 0, kHeadSize) != 0 ||
                  (key_a.size() <= kHeadSize && key_b.size() <= kHeadSize);
        ++compared_;
        return key_a.compare(key_b);
    }

    bool broken() const { return broken_ || shared_; }
    int compared() const { return compared_; }

private:
    struct Use {
        explicit Use(TestCollation& c) : collation(c) {
            if (collation.busy_.exchange(true)) {
                collation.shared_ = true;
            }
        }
        ~Use() { collation.busy_ = false; }
        TestCollation& collation;
    };
    std::atomic<bool> busy_ = false;
    std::atomic<bool> shared_ = false; // used by two threads at once
    bool broken_ = false;
    int compared_ = 0;
};

// The order the sort must give, compared whole: the empty line first, lines of equal keys in file order, the first
// of them kept.
std::vector<std::uint32_t> reference_order(const std::vector<std::string_view>& lines) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        if (lines[a].empty() || lines[b].empty()) {
            return lines[a].empty() && !lines[b].empty();
        }
        return TestCollation::key_of(lines[a]) < TestCollation::key_of(lines[b]);
    };
    std::vector<std::uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(), less);
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::uint32_t a, std::uint32_t b) { return !less(a, b) && !less(b, a); }),
                order.end());
    return order;
}

struct Sorted {
    std::vector<std::uint32_t> order;
    bool broken = false;
    int compared = 0;
};

Sorted sort_in_parts(const std::vector<std::string_view>& lines, std::size_t parts) {
    std::vector<std::unique_ptr<TestCollation>> collations;
    std::vector<LineCollation*> used;
    for (std::size_t i = 0; i < parts; ++i) {
        used.push_back(collations.emplace_back(std::make_unique<TestCollation>()).get());
    }
    Sorted sorted{sorted_unique_order(lines, used)};
    for (const auto& collation : collations) {
        sorted.broken = sorted.broken || collation->broken();
        sorted.compared += collation->compared();
    }
    return sorted;
}

TEST(SortedUniqueOrder, GivesTheWholeComparisonsOrderInAnyNumberOfParts) {
    // Beginnings longer than a key's head, so that many lines are told apart only past it.
    const std::string_view beginnings[] = {"", "what about the weather today ", "What About The Weather Today "};
    const std::string_view pieces[] = {"a", "A", "b", "~", "\0"sv, "\xC3\xA9", "zz", " "};
    std::mt19937 random(41);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string line(beginnings[random() % std::size(beginnings)]);
        for (std::uint32_t n = random() % 5; n > 0; --n) {
            line += pieces[random() % std::size(pieces)];
        }
        texts.push_back(line);
    }
    const std::vector<std::string_view> lines(texts.begin(), texts.end());
    const std::vector<std::uint32_t> expected = reference_order(lines);
    ASSERT_LT(expected.size(), lines.size()); // some lines are duplicates
    for (const std::size_t parts : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
        SCOPED_TRACE(parts);
        const Sorted sorted = sort_in_parts(lines, parts);
        EXPECT_EQ(sorted.order, expected);
        EXPECT_FALSE(sorted.broken);
        EXPECT_GT(sorted.compared, 0);
    }
}

TEST(SortedUniqueOrder, OrdersTheCasesTheHeadAloneCannotTell) {
    struct Case {
        const char* what;
        std::vector<std::string_view> lines;
        std::vector<std::uint32_t> order;
    };
    const Case cases[] = {
        {"no lines", {}, {}},
        // A key shorter than the head is padded with zero bytes, like a key that holds some.
        {"zero bytes", {"a\0"sv, "b", "A", "a", "a\0"sv, "", "\0"sv}, {5, 6, 2, 0, 1}},
        // The key of "~" is the one the empty line would have; the empty line still comes first, apart.
        {"ignored beside empty", {"b", "~", "", "~~", "a", ""}, {2, 1, 4, 0}},
        {"alike past the head",
         {"0123456789abcdefY", "0123456789ABCDEFx", "0123456789abcdef", "0123456789abcdefx"},
         {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::size_t parts : {std::size_t{1}, std::size_t{2}}) {
            const Sorted sorted = sort_in_parts(c.lines, parts);
            EXPECT_EQ(sorted.order, c.order);
            EXPECT_EQ(sorted.order, reference_order(c.lines));
            EXPECT_FALSE(sorted.broken);
        }
    }
}

} // namespace
