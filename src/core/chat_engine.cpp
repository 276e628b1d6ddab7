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

constexpr std::string_view kPoolWord = "motivation";

} // namespace

void ChatEngine::BUILDMAINDATA() {
    for (std::string_view line : kSeedLines) {
        DATA.append(line);
    }
}

void ChatEngine::create_log_if_missing() {
    create_empty_if_missing(path_in_cwd("log.txt"));
}

void ChatEngine::activate() {
    DATA.clear();
    DATA2 = {};
    REPLACEMENTS = {};
    SUBJECTS.clear();

    if (const auto spell = path_in_cwd("spell.txt"); file_exists(spell)) {
        SPELL = load_text_list(spell);
    }
    if (const auto replacements = path_in_cwd("replacements.txt"); file_exists(replacements)) {
        REPLACEMENTS = make_replacements(load_text_list(replacements).lines);
    }
    if (const auto memory = path_in_cwd("memory.txt"); file_exists(memory)) {
        DATA.load(memory);
        NUMOFLINES = static_cast<std::int32_t>(std::min<std::size_t>(DATA.size(), INT32_MAX));
    } else {
        BUILDMAINDATA();
        DATA.save(memory);
        NUMOFLINES = static_cast<std::int32_t>(DATA.size());
    }
    if (const auto memory2 = path_in_cwd("memory2.txt"); file_exists(memory2)) {
        DATA2 = load_text_list(memory2);
    } else {
        BUILDMAINDATA();
        save_text_list(DATA2.lines, DATA2.format, memory2);
    }
}

SaveMode ChatEngine::save_memory() {
    return DATA.save(path_in_cwd("memory.txt"));
}

void ChatEngine::run_turn(std::string_view box_text, TurnHooks& hooks, Random& random) {
    THERESULTS.clear();
    std::string input = normalise_input(box_text, REPLACEMENTS);
    if (is_picture_request(input)) {
        remove_picture_phrases(input);
        hooks.process_events();
        input = std::string(trim(input));
        if (const auto file = safe_picture_name(input); file && file_exists(path_in_cwd(*file))) {
            hooks.load_picture(*file);
        }
    }

    ScoreResult scored = scorer_.score({DATA, NUMOFLINES, SUBJECTS, TRACKSUBJECT}, input);
    TRACKSUBJECT = std::move(scored.track);
    THERESULTS = std::move(scored.candidates);
    hooks.trace(scored.trace);
    // The replacements of the learned line see the input as the scorer read it, with a space after it.
    input.push_back(' ');

    if (THERESULTS.empty()) {
        MYRESULT = "I am not sure";
    } else {
        const std::string chosen(trim(THERESULTS[random.below(static_cast<std::uint32_t>(THERESULTS.size()))]));
        const std::string_view head = head_of(chosen);
        std::string reply = reply_text(chosen);
        if (const auto name = picture_tag(head)) {
            if (const auto file = safe_picture_name(*name); file && file_exists(path_in_cwd(*file))) {
                hooks.load_picture(*file);
            }
        }
        if (auto subject = subject_tag(head)) {
            SUBJECTS = std::move(*subject);
        }
        MYRESULT = std::move(reply);
    }
    MYRESULT = shown_reply(MYRESULT);
    hooks.show_reply(MYRESULT);

    MYRESULT = final_reply(MYRESULT);
    lower_ascii(input);
    apply_replacements(input, REPLACEMENTS);
    DATA.append(learned_line(input, MYRESULT));
    append_to_file(path_in_cwd("log.txt"), log_line(box_text, MYRESULT));
}

std::optional<std::string> ChatEngine::random_message(Random& random) {
    if (pool_generation_ != DATA.generation()) {
        pool_.clear();
        pool_scanned_ = 0;
        pool_generation_ = DATA.generation();
    }
    if (pool_scanned_ > DATA.size()) {
        // The store was emptied and read back unchanged: its first lines are the ones already scanned.
        pool_.erase(std::lower_bound(pool_.begin(), pool_.end(), static_cast<std::uint32_t>(DATA.size())), pool_.end());
        pool_scanned_ = DATA.size();
    }
    for (; pool_scanned_ < DATA.size(); ++pool_scanned_) {
        if (DATA[pool_scanned_].find(kPoolWord) != std::string_view::npos) {
            pool_.push_back(static_cast<std::uint32_t>(pool_scanned_));
        }
    }
    if (pool_.empty()) {
        return std::nullopt;
    }
    return random_message_text(DATA[pool_[random.below(static_cast<std::uint32_t>(pool_.size()))]]);
}

} // namespace vessa
