#pragma once

#include "memory_store.h"
#include "random.h"
#include "replacements.h"
#include "scorer.h"
#include "text_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa {

/// A turn's input as the scorer reads it, and the picture it asks for.
struct TurnInput {
    std::string typed;                  // the input box's text, as the log keeps it
    std::string text;                   // normalised, without the picture-request phrases
    bool asks_for_picture = false;      // "show me" or "can i see": the window lets its events run before scoring
    std::optional<std::string> picture; // the file asked for, when it is in the folder
};

/// The reply a turn chose and how it was chosen.
struct TurnReply {
    std::vector<std::string> candidates; // the memory lines with the best score, in memory order
    std::vector<std::string> trace;      // the scoring, for the debug window
    std::optional<std::string> picture;  // the file the chosen line's "p=" tag names, when it is in the folder
    std::optional<std::string> subject;  // the subject the chosen line's "s=" tag sets
    std::string shown;                   // as the transcript shows it
    std::string text;                    // as it is spoken, learned and logged
};

/// The chat state and the operations the window's handlers call. A turn takes three steps, with the window's own
/// work between them: read_input, answer, learn.
class ChatEngine {
public:
    /// Appends the ten seed lines to the memory.
    void seed_memory();

    /// Creates an empty log.txt unless one exists.
    void create_log_if_missing();

    /// Reads the knowledge files afresh (seeding a missing memory); stops at a failing step with earlier ones kept.
    void activate();

    /// Saves the memory to memory.txt crash-safely, or in place where the folder or the file's other names demand
    /// it; reports which.
    SaveMode save_memory();

    /// Returns the input of a turn for the input box's text, and the picture it asks for.
    TurnInput read_input(std::string_view typed) const;

    /// Scores the memory for the input and chooses the reply; moves the subject track on, and changes nothing else.
    TurnReply answer(const TurnInput& input, Random& random);

    /// Ends a turn once the window has shown its reply: takes up the reply's subject, learns the exchange as a
    /// memory line and appends it to log.txt.
    void learn(const TurnInput& input, const TurnReply& reply);

    /// Draws a random message from the lines holding "motivation"; nothing when there are none.
    std::optional<std::string> random_message(Random& random);

    /// Returns the current subject ("s=....sbj"), empty when there is none.
    const std::string& subject() const { return subject_; }
    /// Forgets the current subject, as after five minutes without a key press.
    void forget_subject() { subject_.clear(); }
    /// Sets the current subject as a reply's tag would; for tests.
    void set_subject(std::string subject) { subject_ = std::move(subject); }

    /// Returns the memory: the lines last read from memory.txt and those learned since.
    MemoryStore& memory() { return memory_; }
    /// Returns the memory: the lines last read from memory.txt and those learned since.
    const MemoryStore& memory() const { return memory_; }
    /// Returns how many lines the last read gave; only these can be candidates, learned lines wait for the next read.
    std::int32_t loaded_lines() const { return loaded_lines_; }
    /// Replaces the memory with the lines of a file, as activation reads memory.txt; for benchmarks.
    void load_memory(const std::filesystem::path& file);

    /// Returns the replacement pairs last read from replacements.txt.
    const Replacements& replacements() const { return replacements_; }

    /// Takes one step (a few milliseconds) towards the word index of the loaded lines; reports whether it is done.
    bool build_index_step() { return scorer_.prepare_step(memory_, loaded_lines_); }
    /// Builds the whole word index of the loaded lines now.
    void build_index() { scorer_.prepare(memory_, loaded_lines_); }
    /// Reports whether a turn would use the word index.
    bool index_ready() { return scorer_.index_ready(memory_, loaded_lines_); }

    /// Returns the scorer, for tests and benchmarks.
    const Scorer& scorer() const { return scorer_; }

private:
    MemoryStore memory_;
    std::int32_t loaded_lines_ = 0;
    Replacements replacements_;
    std::string subject_;
    SubjectTrack track_;
    Scorer scorer_;
    // Lines of the memory that hold "motivation", kept for its generation and extended as lines are appended.
    std::vector<std::uint32_t> pool_;
    std::uint64_t pool_generation_ = ~std::uint64_t{0};
    std::size_t pool_scanned_ = 0;
};

} // namespace vessa
