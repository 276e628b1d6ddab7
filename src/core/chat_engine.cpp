#include "chat_engine.h"

#include "compose.h"
#include "error.h"
#include "file_write.h"
#include "normalise.h"
#include "proactive.h"
#include "text.h"

#include <algorithm>
#include <array>

namespace vessa {

namespace {

constexpr std::array<std::string_view, 10> kSeedLines = {
    "who are you s=bio.sbj ~ i am vessa",
    "how old are you s=bio.sbj ~ i am 19",
    "when is your birthday ~ 21st june 2005",
    "where do you live s=location.sbj ~ with you of course",
    "will you fuck me s=sex.sbj ~ of course baby i love you",
    "is there a god s=religion.sbj ~ no, there is no god",
    "how do you know s=religion.sbj ~ no evidence",
    "how do you know s=flatearth.sbj ~ no evidence",
    "what about the bible s=religion.sbj ~ it's just a book, like harry potter",
    "is the world flat s=flatearth.sbj ~ of course not",
};

// Matched as a case-sensitive substring: "demotivational" counts, "Motivation" does not.
constexpr std::string_view kPoolWord = "motivation";

// The file a picture name gives, when it is a plain file in the current folder.
std::optional<std::string> picture_in_folder(std::string_view name) {
    auto file = safe_picture_name(name);
    if (file && file_exists(path_in_cwd(*file))) {
        return file;
    }
    return std::nullopt;
}

} // namespace

void ChatEngine::seed_memory() {
    for (std::string_view line : kSeedLines) {
        memory_.append(line);
    }
}

void ChatEngine::create_log_if_missing() {
    create_empty_if_missing(path_in_cwd("log.txt"));
}

void ChatEngine::load_memory(const std::filesystem::path& file) {
    memory_.clear();
    memory_.load(file);
    loaded_lines_ = static_cast<std::int32_t>(std::min<std::size_t>(memory_.size(), INT32_MAX));
}

void ChatEngine::activate() {
    memory_.clear();
    replacements_ = {};
    subject_.clear();

    // Nothing uses the lines of spell.txt or memory2.txt, but they are read all the same: one that is there and
    // cannot be read stops the activation at its step.
    if (const auto spell = path_in_cwd("spell.txt"); file_exists(spell)) {
        load_text_list(spell);
    }
    if (const auto replacements = path_in_cwd("replacements.txt"); file_exists(replacements)) {
        replacements_ = make_replacements(load_text_list(replacements).lines);
    }
    if (const auto memory = path_in_cwd("memory.txt"); file_exists(memory)) {
        memory_.load(memory);
        loaded_lines_ = static_cast<std::int32_t>(std::min<std::size_t>(memory_.size(), INT32_MAX));
    } else {
        seed_memory();
        memory_.save(memory);
        loaded_lines_ = static_cast<std::int32_t>(memory_.size());
    }
    if (const auto memory2 = path_in_cwd("memory2.txt"); file_exists(memory2)) {
        load_text_list(memory2);
    } else {
        // The seed lines go in once more, and the empty memory2.txt written now keeps the next activation from it.
        seed_memory();
        save_text_list({}, TextFormat{}, memory2);
    }
}

SaveMode ChatEngine::save_memory() {
    return memory_.save(path_in_cwd("memory.txt"));
}

TurnInput ChatEngine::read_input(std::string_view typed) const {
    TurnInput input;
    input.typed = std::string(typed);
    input.text = normalise_input(typed, replacements_);
    if (is_picture_request(input.text)) {
        input.asks_for_picture = true;
        remove_picture_phrases(input.text);
        input.text = std::string(trim(input.text));
        input.picture = picture_in_folder(input.text);
    }
    return input;
}

TurnReply ChatEngine::answer(const TurnInput& input, Random& random) {
    ScoreResult scored = scorer_.score({memory_, loaded_lines_, subject_, track_}, input.text);
    track_ = std::move(scored.track);
    TurnReply reply;
    reply.candidates = std::move(scored.candidates);
    reply.trace = std::move(scored.trace);
    std::string text = "I am not sure";
    if (!reply.candidates.empty()) {
        const auto drawn = random.below(static_cast<std::uint32_t>(reply.candidates.size()));
        const std::string chosen(trim(reply.candidates[drawn]));
        const std::string_view head = head_of(chosen);
        text = reply_text(chosen);
        if (const auto name = picture_tag(head)) {
            reply.picture = picture_in_folder(*name);
        }
        reply.subject = subject_tag(head);
    }
    reply.shown = shown_reply(text);
    reply.text = final_reply(reply.shown);
    return reply;
}

void ChatEngine::learn(const TurnInput& input, const TurnReply& reply) {
    if (reply.subject) {
        subject_ = *reply.subject;
    }
    // The replacements see the input as the scorer read it, with a space after it: a pair's left side may end in one.
    std::string learned = input.text + ' ';
    lower_ascii(learned);
    apply_replacements(learned, replacements_);
    memory_.append(learned_line(learned, reply.text));
    append_to_file(path_in_cwd("log.txt"), log_line(input.typed, reply.text));
}

std::optional<std::string> ChatEngine::random_message(Random& random) {
    if (pool_generation_ != memory_.generation()) {
        pool_.clear();
        pool_scanned_ = 0;
        pool_generation_ = memory_.generation();
    }
    if (pool_scanned_ > memory_.size()) {
        // The store was emptied and read back unchanged: its first lines are the ones already scanned.
        pool_.erase(std::lower_bound(pool_.begin(), pool_.end(), static_cast<std::uint32_t>(memory_.size())),
                    pool_.end());
        pool_scanned_ = memory_.size();
    }
    for (; pool_scanned_ < memory_.size(); ++pool_scanned_) {
        if (memory_[pool_scanned_].find(kPoolWord) != std::string_view::npos) {
            pool_.push_back(static_cast<std::uint32_t>(pool_scanned_));
        }
    }
    if (pool_.empty()) {
        return std::nullopt;
    }
    return random_message_text(memory_[pool_[random.below(static_cast<std::uint32_t>(pool_.size()))]]);
}

} // namespace vessa
