/*
 * Builds repeatable chat memories and user inputs from seeded random engines. Both draw from one
 * shared vocabulary, so the words of an input also turn up in the memory. The vocabulary is built
 * at first use from its own fixed seed and then only read, so the caller's seed changes which
 * words are picked, not which exist. Each draw advances the caller's engine, so an added or
 * reordered draw changes all the text after it.
 */
#include "synthetic_memory.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vessa::bench {

namespace {

constexpr std::size_t kVocabulary = 4000;

class Vocabulary {
public:
    Vocabulary() {
        static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "be", "da", "fo", "gu",
                                          "he", "ji", "pa", "qu", "re", "si", "tu", "wo", "xa", "yo", "ze", "an"};
        std::mt19937 engine(3);
        // The most frequent words are the short everyday ones.
        for (const char* common : {"you", "i", "the", "a", "is", "are", "what", "do", "how", "me", "to", "it"}) {
            words_.emplace_back(common);
        }
        while (words_.size() < kVocabulary) {
            std::string word;
            const int parts = 1 + static_cast<int>(engine() % 3);
            for (int p = 0; p < parts; ++p) {
                word += syllables[engine() % std::size(syllables)];
            }
            // The suffix is the word's own index modulo 97: the first made word, at index 12, ends
            // in 12.
            words_.push_back(word + std::to_string(words_.size() % 97));
        }
        // Rank r weighs 1/r, and dividing by the total makes the last sum 1: "you" gets about 11%
        // of draws, "i" half that.
        double total = 0;
        for (std::size_t rank = 1; rank <= kVocabulary; ++rank) {
            total += 1.0 / static_cast<double>(rank);
            cumulative_.push_back(total);
        }
        for (double& c : cumulative_) {
            c /= total;
        }
    }
    const std::string& draw(std::mt19937& engine) const {
        const double u = std::uniform_real_distribution<double>(0, 1)(engine);
        // Finds the first rank whose running sum reaches u; the clamp keeps the index inside
        // words_.
        const auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin();
        return words_[std::min<std::size_t>(static_cast<std::size_t>(at), kVocabulary - 1)];
    }

private:
    std::vector<std::string> words_;
    std::vector<double> cumulative_;
};

const Vocabulary& vocabulary() {
    static const Vocabulary instance;
    return instance;
}

// Needs least <= most, both inclusive; 2 and 8 give 2 + (0 to 6) words.
void append_words(std::string& out, std::mt19937& engine, int least, int most) {
    const int count = least + static_cast<int>(engine() % static_cast<unsigned>(most - least + 1));
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += vocabulary().draw(engine);
    }
}

} // namespace

std::string synthetic_memory(std::size_t lines, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::string out;
    out.reserve(lines * 56);
    for (std::size_t i = 0; i < lines; ++i) {
        append_words(out, engine, 2, 8);
        // One roll decides all the extras, so they overlap: 7 adds both a subject and a picture,
        // 57 only a picture, and 3 a subject and $v.
        const unsigned roll = engine() % 100;
        if (roll < 20) {
            out += " s=topic" + std::to_string(engine() % 40) + ".sbj";
        }
        if (roll % 50 == 7) {
            out += " p=vessa" + std::to_string(1 + engine() % 24) + ".jpg";
        }
        if (roll % 97 == 3) {
            out += " $v";
        }
        out += " ~ ";
        append_words(out, engine, 2, 9);
        if (roll % 211 == 5) {
            out += " motivation";
        }
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> synthetic_inputs(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::string> inputs(count);
    for (std::string& input : inputs) {
        append_words(input, engine, 2, 6);
    }
    return inputs;
}

} // namespace vessa::bench
