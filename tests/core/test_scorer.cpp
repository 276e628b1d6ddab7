#include "core/scorer.h"
#include "reference_scorer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace vessa {
namespace {

MemoryStore store_of(const std::vector<std::string>& lines) {
    MemoryStore store;
    for (const std::string& line : lines) {
        store.append(line);
    }
    return store;
}

const std::vector<std::string> kWorkedMemory = {
    "what is your name s=bio.sbj ~ my name is vessa",
    "how old are you s=bio.sbj ~ old enough",
    "do you like music ~ i love music",
    "hello~hi",
    "$v good morning ~ good morning to you",
};

struct WorkedTurn {
    std::string input; // normalised, as the turn hands it over
    std::string subject;
    std::vector<std::int32_t> scores;
    std::string candidate;
};

// Three turns in a row over one memory: the subject track carries from turn to turn.
TEST(Scorer, WorkedExampleTurns) {
    const std::vector<WorkedTurn> turns = {
        {" what is your name ", "", {40, -5, 0, -5, -4}, "what is your name s=bio.sbj ~ my name is vessa 40"},
        {" how old are you? ", "s=bio.sbj", {1, 27, 0, -5, -4}, "how old are you s=bio.sbj ~ old enough 27"},
        {" how old are you ", "s=bio.sbj", {}, "how old are you s=bio.sbj ~ old enough 46"},
    };
    MemoryStore store = store_of(kWorkedMemory);
    Scorer scorer;
    SubjectTrack track;
    SubjectTrack reference_track;
    for (const WorkedTurn& turn : turns) {
        const ScoreResult scored = scorer.score({store, 5, turn.subject, track}, turn.input);
        const auto reference = test::reference_score(kWorkedMemory, 5, turn.input, turn.subject, reference_track);
        if (!turn.scores.empty()) {
            EXPECT_EQ(reference.scores, turn.scores) << turn.input;
        }
        ASSERT_EQ(scored.trace.size(), 2U);
        EXPECT_EQ(scored.trace[0], "processsing " + turn.input);
        EXPECT_EQ(scored.trace[1], turn.candidate);
        EXPECT_EQ(scored.trace, reference.trace);
        EXPECT_EQ(scored.track, reference.track);
        track = scored.track;
        reference_track = reference.track;
    }
}

struct EdgeCase {
    const char* name;
    std::vector<std::string> memory;
    std::int32_t loaded;
    std::string input;
    std::string subject;
    std::vector<std::string> expected;
};

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(Scorer, CandidateEdgeCases) {
    const std::vector<EdgeCase> cases = {
        {"empty memory", {}, 0, " hi ", "", {}},
        {"nothing scores", {"a b ~ c"}, 1, " zzz qqq rrr sss ", "", {}},
        {"boost marker alone scores one", {"x $v ~ y", "p q r s t ~ u"}, 2, " x ", "", {"x $v ~ y"}},
        {"ties are all kept in memory order", {"hi ~ a", "zz ~ q", "hi ~ b"}, 3, " hi ", "", {"hi ~ a", "hi ~ b"}},
        {"learned lines are scored but not collected", {"hi ~ a", "hi ~ b"}, 1, " hi ", "", {"hi ~ a"}},
        {"capital prompt words never match", {"Hello ~ a", "hello ~ b"}, 2, " hello ", "", {"hello ~ b"}},
        {"punctuation belongs to the word", {"you ~ a", "you? ~ b"}, 2, " you? ", "", {"you? ~ b"}},
        {"no separator gives an empty match text", {"hello~hi", "hello ~ x"}, 2, " hello ", "", {"hello ~ x"}},
        {"a word typed twice counts twice", {"a b ~ x", "a a ~ y"}, 2, " a a ", "", {"a b ~ x", "a a ~ y"}},
        {"subject in the reply cuts the match text",
         {"how are you ~ i feel s=good.sbj"},
         1,
         " how are you ",
         "",
         {"how are you ~ i feel s=good.sbj"}},
        {"subject .sbj matches every tagged line",
         {"a s=x.sbj ~ 1", "b ~ 2", "c s=y.sbj ~ 3", "d", "e", "f s=z.sbj ~ 4"},
         6,
         " nothing ",
         ".sbj",
         {"f s=z.sbj ~ 4"}},
        {"more lines than were counted", {"hi ~ a"}, 5, " hi ", "", {"hi ~ a"}},
        {"more than eight different words typed",
         {"w1 w2 ~ x", "w3 ~ y", "w20 w21 w22 ~ z"},
         3,
         " w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 ",
         "",
         {"w20 w21 w22 ~ z"}},
        {"a word typed three hundred times",
         {"a b ~ x", "b ~ y", "b a ~ z"},
         3,
         " " + repeated("a ", 300),
         "",
         {"a b ~ x", "b a ~ z"}},
        {"a word typed 256 times, past what a byte counts",
         {"c d ~ y", "a ~ x"},
         2,
         " " + repeated("a ", 256) + "c d ",
         "",
         {"a ~ x"}},
    };
    for (const EdgeCase& c : cases) {
        MemoryStore store = store_of(c.memory);
        Scorer scorer;
        // Read line by line first, then through the word index.
        for (const bool indexed : {false, true}) {
            if (indexed) {
                scorer.prepare(store, c.loaded);
            }
            const SubjectTrack track;
            EXPECT_EQ(scorer.score({store, c.loaded, c.subject, track}, c.input).candidates, c.expected)
                << c.name << (indexed ? ", indexed" : "");
        }
    }
}

// Lines 0 to 4 still see the previous subjects in the track during the first turn after the subject changed.
TEST(Scorer, TrackShiftsOncePerLine) {
    std::vector<std::string> memory(8, "zz s=old.sbj ~ r");
    memory[6] = "zz s=new.sbj ~ r";
    MemoryStore store = store_of(memory);
    SubjectTrack track;
    track.fill("s=old.sbj");
    SubjectTrack reference_track = track;
    Scorer scorer;
    const ScoreResult scored = scorer.score({store, 8, "s=new.sbj", track}, " q ");
    const auto reference = test::reference_score(memory, 8, " q ", "s=new.sbj", reference_track);
    EXPECT_EQ(reference.scores[0], 5); // all five track entries still hold the old subject
    EXPECT_EQ(reference.scores[4], 1); // only entry 5 does
    EXPECT_EQ(reference.scores[6], 6); // the new subject and all five entries
    EXPECT_EQ(scored.candidates, reference.candidates);
    EXPECT_EQ(scored.track, reference.track);
    for (const std::string& entry : scored.track) {
        EXPECT_EQ(entry, "s=new.sbj");
    }
}

// Generated memories with the odd lines users write: the indexed scorer must agree with the literal rules.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : engine_(seed) {}

    std::string word() {
        static const std::vector<std::string> words = {"a",    "b", "you", "are", "who", "is", "x",   "hi",
                                                       "you?", "A", "$v",  "s=",  "~",   "p=", "cat", "a\tb"};
        return words[pick(words.size())];
    }
    std::string subject() {
        static const std::vector<std::string> subjects = {"", "s=a.sbj", "s=b.sbj", ".sbj", "s=a b.sbj", "a"};
        return subjects[pick(subjects.size())];
    }
    std::string line() {
        switch (pick(12)) {
        case 0:
            return "";
        case 1:
            return words(1, 4) + "~" + words(0, 2); // no spaces around the separator
        case 2:
            return words(1, 3); // no separator at all
        case 3:
            return "s=a.sbj ~ " + words(1, 3);
        case 4: // the subject comes after the separator, near it or far past it
            return words(1, 3) + " ~ " + words(1, 8) + " s=b.sbj";
        case 5:
            return "~ " + words(0, 6) + (pick(2) == 0 ? " s=a.sbj" : "");
        case 6:
            return words(1, 3) + " ~";
        case 7:
            return words(1, 3) + "  " + words(1, 2) + " s=a" + " ~ " + words(1, 2);
        case 8: // a line's end must not join with the next line's start: "x ~ y " before "s=a.sbj ~ z"
            return words(1, 3) + (pick(2) == 0 ? " ~ " + words(1, 2) : "") + " ";
        default: {
            std::string line = words(1, 5);
            if (pick(3) == 0) {
                line += " " + subject();
            }
            if (pick(4) == 0) {
                line += " p=cat.jpg";
            }
            return line + " ~ " + words(0, 4);
        }
        }
    }
    std::string input() {
        // One input in ten has more different words than the scan compares one by one.
        std::string text = " " + (pick(10) == 0 ? words(17, 40) : words(0, 6));
        if (pick(4) == 0) {
            text += "  " + word();
        }
        return text + (pick(5) == 0 ? "" : " ");
    }
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }

private:
    std::string words(std::size_t least, std::size_t most) {
        std::string out;
        const std::size_t n = least + pick(most - least + 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                out += ' ';
            }
            out += word();
        }
        return out;
    }
    std::mt19937 engine_;
};

// Scores the input over the store and checks everything the turn leaves against the literal rules applied to lines,
// which are the store's lines; `reference` receives what the literal rules made of it.
void expect_literal_result(Scorer& scorer, const MemoryStore& store, const std::vector<std::string>& lines,
                           std::int32_t loaded, const std::string& input, const std::string& subject,
                           SubjectTrack& track, SubjectTrack& reference_track, test::ReferenceResult& reference) {
    const ScoreResult scored = scorer.score({store, loaded, subject, track}, input);
    reference = test::reference_score(lines, loaded, input, subject, reference_track);
    ASSERT_EQ(scored.trace, reference.trace);
    ASSERT_EQ(scored.candidates, reference.candidates);
    ASSERT_EQ(scorer.biggest(), reference.biggest);
    ASSERT_EQ(scored.track, reference.track);
    track = scored.track;
    reference_track = reference.track;
}

// The same for a generated input and subject.
void expect_literal_result(Scorer& scorer, const MemoryStore& store, const std::vector<std::string>& lines,
                           std::int32_t loaded, Generator& gen, SubjectTrack& track, SubjectTrack& reference_track) {
    const std::string subject = gen.subject();
    test::ReferenceResult reference;
    expect_literal_result(scorer, store, lines, loaded, gen.input(), subject, track, reference_track, reference);
}

TEST(Scorer, AgreesWithLiteralRulesOnGeneratedMemories) {
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        Generator gen(seed);
        std::vector<std::string> memory(gen.pick(seed % 10 == 0 ? 300 : 25));
        for (std::string& line : memory) {
            line = gen.line();
        }
        MemoryStore store = store_of(memory);
        const auto loaded =
            static_cast<std::int32_t>(memory.size() - gen.pick(std::min<std::size_t>(memory.size(), 3) + 1));
        // Small steps, so that turns come before, during and after the index build, as idle time allows.
        Scorer scorer(gen.pick(40) + 1);
        SubjectTrack track;
        for (std::string& entry : track) {
            entry = gen.subject();
        }
        SubjectTrack reference_track = track;
        // Several turns, learning a line between them, as a conversation does.
        for (int turn = 0; turn < 3; ++turn) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " turn " + std::to_string(turn));
            for (std::size_t step = gen.pick(4); step > 0; --step) {
                scorer.prepare_step(store, loaded);
            }
            expect_literal_result(scorer, store, memory, loaded, gen, track, reference_track);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            memory.push_back(gen.line());
            store.append(memory.back());
        }
    }
}

// A conversation with the window left and entered again: reloads of the unchanged file drop the learned lines, and
// lines learned afterwards take their places; the file may change in between, or the memory may be cleared and
// refilled. Whatever the index keeps or rebuilds, the answers are those of the literal rules.
TEST(Scorer, AgreesWithLiteralRulesAcrossReloads) {
    test::TempFolder folder("vessa_scorer");
    const std::filesystem::path file = folder / "memory.txt";
    const auto write = [&](const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
        test::write_bytes(file, bytes);
    };
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Generator gen(seed);
        std::vector<std::string> memory(gen.pick(40) + 1);
        for (std::string& line : memory) {
            line = gen.line();
        }
        write(memory);
        MemoryStore store;
        store.load(file);
        auto loaded = static_cast<std::int32_t>(store.size());
        Scorer scorer(gen.pick(20) + 1);
        SubjectTrack track;
        SubjectTrack reference_track;
        for (int step = 0; step < 12; ++step) {
            // Index steps between the changes: a build may be under way when the lines change under it.
            for (std::size_t n = gen.pick(3); n > 0; --n) {
                scorer.prepare_step(store, loaded);
            }
            switch (gen.pick(6)) {
            case 0: // back to the window: the learned lines are dropped
                store.clear();
                store.load(file);
                loaded = static_cast<std::int32_t>(store.size());
                break;
            case 1: // the file changed meanwhile
                memory.resize(gen.pick(40) + 1);
                for (std::string& line : memory) {
                    line = gen.line();
                }
                write(memory);
                store.clear();
                store.load(file);
                loaded = static_cast<std::int32_t>(store.size());
                break;
            case 2: // emptied and refilled, the loaded count left as it was
                store.clear();
                for (std::size_t i = 0, n = gen.pick(5); i <= n; ++i) {
                    store.append(gen.line());
                }
                break;
            default: // a turn's learned line
                store.append(gen.line());
                break;
            }
            std::vector<std::string> lines;
            for (std::size_t i = 0; i < store.size(); ++i) {
                lines.emplace_back(store[i]);
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            expect_literal_result(scorer, store, lines, loaded, gen, track, reference_track);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// Large enough that the commonest words are kept as bitsets, with a prompt longer than 65535 bytes among them.
TEST(Scorer, AgreesWithLiteralRulesOnALargeMemory) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        Generator gen(seed);
        std::vector<std::string> memory(6000);
        for (std::string& line : memory) {
            line = gen.line();
        }
        memory[4321] = std::string(70'000, 'w') + " you ~ long";
        MemoryStore store = store_of(memory);
        Scorer scorer;
        SubjectTrack track;
        SubjectTrack reference_track;
        for (int turn = 0; turn < 20; ++turn) {
            if (turn == 10) {
                scorer.prepare(store, 6000); // read line by line before, through the index after
            }
            const std::string subject = gen.subject();
            const std::string input = turn == 0 ? " " + std::string(70'000, 'w') + " " : gen.input();
            const ScoreResult scored = scorer.score({store, 6000, subject, track}, input);
            const auto reference = test::reference_score(memory, 6000, input, subject, reference_track);
            ASSERT_EQ(scored.trace, reference.trace) << "seed " << seed << " turn " << turn;
            ASSERT_EQ(scored.track, reference.track);
            track = scored.track;
            reference_track = reference.track;
        }
    }
}

// From 131,072 loaded lines a scan splits its lines among threads, one part each (on a machine with one core it
// still runs in one). The parts' counts, best scores and near-best lines must join into exactly the literal result;
// short generated lines, made once and numbered apart, keep 140,000 of them quick enough for a sanitized run.
TEST(Scorer, AgreesWithLiteralRulesWhenTheScanSplitsAcrossThreads) {
    Generator gen(11);
    std::vector<std::string> kinds(1000);
    for (std::string& line : kinds) {
        line = gen.line();
    }
    // No input holds a number, so the numbers only set the lines apart, each in its own part.
    std::vector<std::string> memory(140'000);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = kinds[i % kinds.size()] + " " + std::to_string(i);
    }
    MemoryStore store = store_of(memory);
    // A few learned lines past the loaded ones, which no part may take as candidates.
    const auto loaded = static_cast<std::int32_t>(memory.size() - 3);
    Scorer scorer;
    SubjectTrack track;
    SubjectTrack reference_track;
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        expect_literal_result(scorer, store, memory, loaded, gen, track, reference_track);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// A line's count of the input's words lives in one byte while the input has at most 255 words, and in four bytes
// past that; a byte would wrap a count of 256 to 0. Inputs on both sides of the switch, in a row on one scorer so
// that it switches both ways between turns, scanned and then through the index.
TEST(Scorer, AgreesWithLiteralRulesAroundTheSwitchToWideCounts) {
    const std::vector<std::string> memory = {
        "a b ~ the first five lines see the older subject track",
        "hi ~ first",
        "you ~ second",
        "x ~ third",
        "y ~ fourth",
        "hi ~ hello",
        "hi you ~ both words",
        "you ~ only you",
        "hi hi hi ~ a line counts each word once",
        "s=a.sbj hi ~ on the subject",
        "$v cat ~ boosted",
    };
    struct Input {
        std::size_t hi; // how often the input says "hi"
        std::size_t you;
    };
    const Input inputs[] = {{254, 0}, {255, 0},   {256, 0},   {255, 0},   {257, 0}, {258, 0}, {1, 0}, {255, 1},
                            {254, 1}, {128, 128}, {127, 128}, {300, 300}, {0, 256}, {0, 255}, {2, 0}};
    const MemoryStore store = store_of(memory);
    const auto loaded = static_cast<std::int32_t>(memory.size());
    Scorer scorer;
    SubjectTrack track;
    SubjectTrack reference_track;
    for (const bool indexed : {false, true}) {
        if (indexed) {
            scorer.prepare(store, loaded);
        }
        for (const Input& in : inputs) {
            SCOPED_TRACE(std::to_string(in.hi) + " hi, " + std::to_string(in.you) + " you" +
                         (indexed ? ", indexed" : ", scanned"));
            std::string input;
            for (std::size_t i = 0; i < in.hi + in.you; ++i) {
                input += i < in.hi ? " hi" : " you";
            }
            test::ReferenceResult reference;
            expect_literal_result(scorer, store, memory, loaded, input, "s=a.sbj", track, reference_track, reference);
            if (HasFatalFailure()) {
                return;
            }
            // The fixture reaches the counts it is about: the line with both words scores every word of the input.
            EXPECT_GE(reference.scores[6], static_cast<std::int32_t>(10 * (in.hi + in.you)) - 5);
        }
    }
}

} // namespace
} // namespace vessa
