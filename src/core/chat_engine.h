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

/// What a turn needs from the window around it, called at the turn's own steps. Any of them may throw.
class TurnHooks {
public:
    virtual ~TurnHooks() = default;
    /// Lets the window handle its pending events.
    virtual void process_events() = 0;
    /// Loads a picture file (a plain name in the current directory) into the persona picture.
    virtual void load_picture(const std::string& file_name) = 0;
    /// Replaces the transcript with the shown reply.
    virtual void show_reply(const std::string& text) = 0;
    /// Appends the turn's trace lines to the debug trace.
    virtual void trace(const std::vector<std::string>& lines) = 0;
};

/// The chat state and the operations the window's handlers call, in the order they call them.
class ChatEngine {
public:
    MemoryStore DATA;
    TextList DATA2;
    TextList SPELL;
    Replacements REPLACEMENTS;
    std::int32_t NUMOFLINES = 0;
    std::vector<std::string> THERESULTS;
    SubjectTrack TRACKSUBJECT;
    std::string SUBJECTS;
    std::string MYRESULT;

    /// Appends the ten seed lines to DATA.
    void BUILDMAINDATA();

    /// Creates an empty log.txt unless one exists.
    void create_log_if_missing();

    /// Reads the knowledge files afresh (seeding a missing memory); stops at a failing step with earlier ones kept.
    void activate();

    /// Saves DATA to memory.txt crash-safely, or in place where the folder or the file's other names demand it; reports
    /// which.
    SaveMode save_memory();

    /// Runs a turn for the input box's text up to and including the log line; the window does the rest.
    void run_turn(std::string_view box_text, TurnHooks& hooks, Random& random);

    /// Draws a random message from the lines holding "motivation"; nothing when there are none.
    std::optional<std::string> random_message(Random& random);

    /// Returns the scorer, for tests and benchmarks.
    Scorer& scorer() { return scorer_; }

private:
    Scorer scorer_;
    // Lines of DATA that hold "motivation", kept for DATA's generation and extended as lines are appended.
    std::vector<std::uint32_t> pool_;
    std::uint64_t pool_generation_ = ~std::uint64_t{0};
    std::size_t pool_scanned_ = 0;
};

} // namespace vessa
