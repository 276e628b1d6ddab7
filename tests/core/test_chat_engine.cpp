/*
 * Runs the chat engine end to end on real files: a test writes memory.txt, memory2.txt and any
 * word, replacement or picture files into its own folder, then activate() loads them. After that,
 * run_turn() takes one typed line through picture, reply, learning and log. Recording hooks catch
 * what the user would see, and a random source that gives zero keeps the choice of reply
 * repeatable. Learned lines sit in DATA beyond NUMOFLINES until save_memory() and another
 * activate() bring them into play, so the order of these calls decides what a turn can answer.
 */
#include "core/chat_engine.h"
#include "core/error.h"

#include "core_checks.h"
#include "engine_doubles.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

namespace fs = std::filesystem;
using test::AlwaysZeroRandom;
using test::lines_of;
using test::read_bytes;
using test::RecordingHooks;
using test::write_bytes;

// Each test runs in a fresh folder made the current directory, since every file lives there.
class InFolder : public ::testing::Test {
protected:
    // Must stay declared before folder_, whose initialiser calls temp_.path(): members are built
    // in the order of declaration.
    test::TempFolder temp_{"vessa_engine", true};
    const fs::path folder_ = temp_.path();
};

// The exact bytes expected in memory.txt after a first start, ten lines with CRLF ends. The word
// index test also writes it as a ready-made memory.
constexpr const char* kSeedFile = "who are you s=bio.sbj ~ i am vessa\r\n"
                                  "how old are you s=bio.sbj ~ i am 19\r\n"
                                  "when is your birthday ~ 21st june 2005\r\n"
                                  "where do you live s=location.sbj ~ with you of course\r\n"
                                  "will you fuck me s=sex.sbj ~ of course baby i love you\r\n"
                                  "is there a god s=religion.sbj ~ no, there is no god\r\n"
                                  "how do you know s=religion.sbj ~ no evidence\r\n"
                                  "how do you know s=flatearth.sbj ~ no evidence\r\n"
                                  "what about the bible s=religion.sbj ~ it's just a book, like harry potter\r\n"
                                  "is the world flat s=flatearth.sbj ~ of course not\r\n";

TEST_F(InFolder, FirstStartSeedsBothMemories) {
    ChatEngine engine;
    engine.activate();
    EXPECT_EQ(read_bytes("memory.txt"), kSeedFile);
    EXPECT_EQ(read_bytes("memory2.txt"), "");
    // A missing memory2.txt puts ten more lines into DATA without counting them in NUMOFLINES: ten
    // loaded and ten added make 20 here, and a memory of one line gives 11 in the next test.
    EXPECT_EQ(engine.DATA.size(), 20U);
    EXPECT_EQ(engine.NUMOFLINES, 10);
    engine.activate(); // memory2.txt exists now: nothing is seeded again
    EXPECT_EQ(engine.DATA.size(), 10U);
    EXPECT_EQ(engine.NUMOFLINES, 10);
}

TEST_F(InFolder, ActivationReadsEveryFile) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "anything\r\n");
    write_bytes("spell.txt", "word\n");
    // Rows are cut at the first " = ", so "a = b = c" gives "a" and "b = c". A blank row still
    // takes a place, as an empty pair, and "x=y", which lacks the spaces, gets an empty left side.
    // Both lists therefore keep one entry for each row.
    write_bytes("replacements.txt", "whats = what is\r\n\r\nx=y\r\na = b = c\r\nim = i am\r\n");
    ChatEngine engine;
    // A subject left over from an earlier conversation, which activation has to clear.
    engine.SUBJECTS = "s=old.sbj";
    engine.activate();
    EXPECT_EQ(engine.DATA.size(), 0U);
    EXPECT_EQ(engine.NUMOFLINES, 0);
    EXPECT_EQ(engine.SUBJECTS, "");
    EXPECT_EQ(engine.SPELL.lines, std::vector<std::string>{"word"});
    EXPECT_EQ(engine.DATA2.lines, std::vector<std::string>{"anything"});
    EXPECT_EQ(engine.REPLACEMENTS.left, (std::vector<std::string>{"whats", "", "", "a", "im"}));
    EXPECT_EQ(engine.REPLACEMENTS.right, (std::vector<std::string>{"what is", "", "y", "b = c", "i am"}));

    fs::remove("replacements.txt");
    fs::remove("spell.txt");
    write_bytes("memory.txt", "a ~ b\n");
    fs::remove("memory2.txt");
    engine.activate();
    // A missing replacements file empties the table, unlike a missing word list.
    EXPECT_TRUE(engine.REPLACEMENTS.lines.empty());
    EXPECT_EQ(engine.SPELL.lines, std::vector<std::string>{"word"}); // a missing word list keeps what it held
    EXPECT_EQ(engine.DATA.size(), 11U);
    EXPECT_EQ(engine.NUMOFLINES, 1);
}

TEST_F(InFolder, ActivationStopsAtAFailingStepKeepingEarlierOnes) {
    write_bytes("replacements.txt", "a = b\n");
    fs::create_directory("memory.txt"); // no memory file, and the seeded one cannot be written in its place
    ChatEngine engine;
    EXPECT_EQ(test::error_message([&] { engine.activate(); }),
              "Unable to create file \"" + (folder_ / "memory.txt").string() + "\": Is a directory");
    // Replacements are loaded before the memory, so their row outlives the error. memory2.txt
    // would come after the failing step and so is never created.
    EXPECT_EQ(engine.REPLACEMENTS.left, std::vector<std::string>{"a"});
    EXPECT_FALSE(fs::exists("memory2.txt"));
}

TEST_F(InFolder, TurnComposesLearnsAndLogs) {
    write_bytes("memory.txt", "hello there s=greet.sbj p=wave.jpg ~ hi, nice to see you!\r\n");
    write_bytes("memory2.txt", "");
    write_bytes("wave.jpg", "x");
    ChatEngine engine;
    engine.activate();
    engine.create_log_if_missing();
    RecordingHooks hooks;
    AlwaysZeroRandom random;
    // One typed line ends up in several forms: shown with a capital and an added full stop, even
    // after "!"; learned in lower case with the end mark of the reply dropped; logged with the
    // user's text exactly as typed.
    engine.run_turn("Hello there!", hooks, random);
    EXPECT_EQ(hooks.pictures, std::vector<std::string>{"wave.jpg"});
    EXPECT_EQ(engine.SUBJECTS, "s=greet.sbj");
    EXPECT_EQ(hooks.shown, std::vector<std::string>{"Hi, nice to see you!."});
    EXPECT_EQ(engine.MYRESULT, "hi, nice to see you");
    // The typed "!" stays in the learned prompt, because only the reply loses its punctuation.
    EXPECT_EQ(engine.DATA[engine.DATA.size() - 1], "hello there! ~ hi, nice to see you");
    EXPECT_EQ(read_bytes("log.txt"), "user input:=  Hello there!   bots response:= hi, nice to see you\r\n");
    // The whole string is compared, so its spelling and its spaces are part of the expected trace.
    EXPECT_EQ(hooks.traced.front(), "processsing  hello there! ");
}

TEST_F(InFolder, SeededMemoryAnswersWhoAreYou) {
    ChatEngine engine;
    engine.activate();
    RecordingHooks hooks;
    AlwaysZeroRandom random;
    engine.run_turn("who are you", hooks, random);
    EXPECT_EQ(hooks.shown.back(), "I am vessa.");
    EXPECT_EQ(read_bytes("log.txt"),
              "user input:=  who are you   bots response:= i am vessa\r\n"); // created when missing
    engine.run_turn("zzz", hooks, random);
    EXPECT_EQ(hooks.shown.back(), "I am not sure.");
    // An input that nothing matches is learned too, paired with the fallback reply.
    EXPECT_EQ(lines_of(engine.DATA).back(), "zzz ~ i am not sure");
    engine.run_turn("", hooks, random); // the subject of the first answer still steers an empty input
    EXPECT_EQ(lines_of(engine.DATA).back(), " ~ i am vessa");
}

TEST_F(InFolder, LearnedLinesWaitForTheNextLoad) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingHooks hooks;
    AlwaysZeroRandom random;
    engine.run_turn("ping", hooks, random);
    engine.run_turn("ping", hooks, random);
    EXPECT_EQ(hooks.shown.back(), "I am not sure.");
    // Activation replaces DATA with what memory.txt holds, so the learned lines must be saved
    // first or they would be dropped.
    engine.save_memory();
    engine.activate();
    engine.run_turn("ping", hooks, random);
    EXPECT_EQ(hooks.shown.back(), "I am not sure."); // the learned reply itself
    // The shown text is the same with or without a match, so this count is what proves the reload:
    // the two earlier turns learned one "ping" line each, and both are now found.
    EXPECT_EQ(engine.THERESULTS.size(), 2U);
}

// The word index costs a pass over the whole memory. Coming back to the window reloads an unchanged memory.txt
// without reading it, and the lines then learned take the places of the dropped ones: the indexed lines are the same,
// and so is the index. Only a memory.txt changed from outside is indexed again.
TEST_F(InFolder, ComingBackToTheWindowKeepsTheWordIndex) {
    write_bytes("memory.txt", kSeedFile);
    write_bytes("memory2.txt", "");
    ChatEngine engine;
    RecordingHooks hooks;
    AlwaysZeroRandom random;
    const auto turns = [&](int count) {
        for (int i = 0; i < count; ++i)
            engine.run_turn("who are you", hooks, random);
    };
    // What the window does after each activation while it is idle.
    const auto activate = [&] {
        engine.activate();
        // Indexing is done in steps, and prepare_step() returns true once nothing is left to do,
        // so the empty loop finishes the index before any turn runs.
        while (!engine.scorer().prepare_step(engine.DATA, engine.NUMOFLINES)) {
        }
    };
    activate();
    turns(2);
    activate(); // back from the information window
    turns(3);
    activate(); // back from the debug window
    turns(1);
    // Three activations, one build: neither the reloads nor the learned lines made the index
    // stale.
    EXPECT_EQ(engine.scorer().index_builds(), 1U);
    // Ten lines from the file and the one learned since the last activation. The two and three
    // lines learned before the earlier reloads were never saved, so they are gone.
    EXPECT_EQ(engine.DATA.size(), 11U);
    EXPECT_EQ(hooks.shown.back(), "I am vessa.");

    // New content under the same name has to be noticed, or the old index would keep answering "i
    // am vessa".
    write_bytes("memory.txt", "who are you ~ somebody else\r\n");
    activate();
    turns(1);
    EXPECT_EQ(engine.scorer().index_builds(), 2U);
    EXPECT_EQ(hooks.shown.back(), "Somebody else.");
}

TEST_F(InFolder, PictureRequests) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    write_bytes("cat.jpg", "x");
    write_bytes("photo of you.jpg", "x");
    ChatEngine engine;
    engine.activate();
    AlwaysZeroRandom random;
    // The request is matched without regard to case. "your" is not part of the name looked for in
    // the first case, while "photo of you" is used whole. A name without a file, or one with path
    // separators, brings no picture.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Show me your cat", {"cat.jpg"}},
        {"can i see a photo of you", {"photo of you.jpg"}},
        {"show me a dog", {}},
        {"show me ../memory", {}},
        {"show me /etc/passwd", {}},
    };
    for (const auto& [typed, pictures] : cases) {
        // Fresh hooks for each case keep one case's pictures and event count out of the next.
        RecordingHooks hooks;
        engine.run_turn(typed, hooks, random);
        EXPECT_EQ(hooks.pictures, pictures) << typed;
        EXPECT_EQ(hooks.events, 1) << typed;
    }
}

TEST_F(InFolder, FailingPictureEndsTheTurnBeforeAnythingIsLearned) {
    write_bytes("memory.txt", "wave s=greet.sbj p=wave.jpg ~ hi\r\n");
    write_bytes("memory2.txt", "");
    write_bytes("wave.jpg", "\x89PNG");
    write_bytes("log.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingHooks hooks;
    // The picture comes first in a turn, so when it fails the subject, the shown reply, the
    // learned line and the log must all be as they were before.
    hooks.fail_pictures = true;
    AlwaysZeroRandom random;
    EXPECT_THROW(engine.run_turn("wave", hooks, random), Error);
    EXPECT_EQ(engine.SUBJECTS, "");
    EXPECT_TRUE(hooks.shown.empty());
    // Still the one loaded line: nothing was learned.
    EXPECT_EQ(engine.DATA.size(), 1U);
    EXPECT_EQ(read_bytes("log.txt"), "");
}

TEST_F(InFolder, PictureTagsCannotLeaveTheFolder) {
    fs::create_directory("sub");
    // The file really exists, so the missing picture below comes from the folder in the tag and
    // not from a missing file. The reply itself is still shown.
    write_bytes("sub/x.jpg", "x");
    write_bytes("memory.txt", "hi p=sub/x.jpg ~ look\r\n");
    write_bytes("memory2.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingHooks hooks;
    AlwaysZeroRandom random;
    engine.run_turn("hi", hooks, random);
    EXPECT_TRUE(hooks.pictures.empty());
    EXPECT_EQ(hooks.shown.back(), "Look.");
}

TEST_F(InFolder, ReplacementsActTwiceOnTheLearnedInput) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    write_bytes("replacements.txt", "a = aa\r\n");
    ChatEngine engine;
    engine.activate();
    RecordingHooks hooks;
    AlwaysZeroRandom random;
    engine.run_turn("a", hooks, random);
    // The first pass turns "a" into "aa" without rescanning its own output, and the second doubles
    // each of those letters, giving "aaaa".
    EXPECT_EQ(lines_of(engine.DATA).back(), "aaaa ~ i am not sure");
}

} // namespace
} // namespace vessa
