/*
 * Drives a chat engine through whole turns against real files in a temporary working folder and
 * checks what the user would see, what is learned and what reaches disk. A test writes its files,
 * calls activate() to load them, then types through a RecordingWindow, which collects the replies,
 * pictures and trace lines. AlwaysZeroRandom takes chance out of the choice of reply, so exact
 * texts can be expected. Learned lines live in the engine's memory until save_memory() writes
 * them, so the order of typing, saving and activating decides what a later turn can find.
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
using test::RecordingWindow;
using test::write_bytes;

// Each test runs in a fresh folder made the current directory, since every file lives there.
class InFolder : public ::testing::Test {
protected:
    // Must stay declared before folder_: members are initialised in declaration order, and folder_
    // reads its path from here.
    test::TempFolder temp_{"vessa_engine", true};
    const fs::path folder_ = temp_.path();
};

// Serves both as the expected content of a freshly seeded memory.txt and as an input file. It has
// ten lines, and the sizes 10, 11 and 20 expected below are built on that number, so adding a line
// here changes them.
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
    // The ten seeds are put in memory and then read again from the memory.txt just written, giving
    // 20, while loaded_lines counts only the ten that came from the file.
    EXPECT_EQ(engine.memory().size(), 20U);
    EXPECT_EQ(engine.loaded_lines(), 10);
    engine.activate(); // memory2.txt exists now: nothing is seeded again
    EXPECT_EQ(engine.memory().size(), 10U);
    EXPECT_EQ(engine.loaded_lines(), 10);
}

TEST_F(InFolder, ActivationReadsEveryFile) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "anything\r\n");
    write_bytes("spell.txt", "word\n");
    write_bytes("replacements.txt", "whats = what is\r\n\r\nx=y\r\na = b = c\r\nim = i am\r\n");
    ChatEngine engine;
    // Set beforehand to show that activation clears the subject.
    engine.set_subject("s=old.sbj");
    engine.activate();
    EXPECT_EQ(engine.memory().size(), 0U);
    EXPECT_EQ(engine.loaded_lines(), 0);
    EXPECT_EQ(engine.subject(), "");
    // Both sides keep one entry per line of the file, so the blank second line holds its place as
    // an empty pair. A line is split at its first equals sign, which leaves "b = c" whole on the
    // right, and "x=y", with no space before the sign, gets an empty left side.
    EXPECT_EQ(engine.replacements().left, (std::vector<std::string>{"whats", "", "", "a", "im"}));
    EXPECT_EQ(engine.replacements().right, (std::vector<std::string>{"what is", "", "y", "b = c", "i am"}));

    fs::remove("replacements.txt");
    fs::remove("spell.txt");
    write_bytes("memory.txt", "a ~ b\n");
    // The absence of memory2.txt alone triggers seeding. The existing memory.txt is kept, so
    // memory ends with ten seeds plus the one line loaded, 11 in all.
    fs::remove("memory2.txt");
    engine.activate();
    EXPECT_TRUE(engine.replacements().lines.empty());
    EXPECT_EQ(engine.memory().size(), 11U);
    EXPECT_EQ(engine.loaded_lines(), 1);
}

TEST_F(InFolder, ActivationStopsAtAFailingStepKeepingEarlierOnes) {
    write_bytes("replacements.txt", "a = b\n");
    fs::create_directory("memory.txt"); // no memory file, and the seeded one cannot be written in its place
    ChatEngine engine;
    EXPECT_EQ(test::error_message([&] { engine.activate(); }),
              "Unable to create file \"" + (folder_ / "memory.txt").string() + "\": Is a directory");
    // Replacements are read before the memory is seeded, so they survive the failure. memory.txt
    // is written before memory2.txt, so the second file is never created.
    EXPECT_EQ(engine.replacements().left, std::vector<std::string>{"a"});
    EXPECT_FALSE(fs::exists("memory2.txt"));
}

TEST_F(InFolder, TurnComposesLearnsAndLogs) {
    write_bytes("memory.txt", "hello there s=greet.sbj p=wave.jpg ~ hi, nice to see you!\r\n");
    write_bytes("memory2.txt", "");
    write_bytes("wave.jpg", "x");
    ChatEngine engine;
    engine.activate();
    engine.create_log_if_missing();
    RecordingWindow window;
    AlwaysZeroRandom random;
    const TurnReply reply = window.type(engine, "Hello there!", random);
    EXPECT_EQ(window.pictures, std::vector<std::string>{"wave.jpg"});
    EXPECT_EQ(engine.subject(), "s=greet.sbj");
    // The window gets a capitalised reply with a full stop added even after the "!", whereas
    // reply.text, the learned line and the log carry it in lower case without the "!".
    EXPECT_EQ(window.shown, std::vector<std::string>{"Hi, nice to see you!."});
    EXPECT_EQ(reply.text, "hi, nice to see you");
    EXPECT_EQ(engine.memory()[engine.memory().size() - 1], "hello there! ~ hi, nice to see you");
    // The log keeps the input as typed, capital included, while the learned line above holds it in
    // lower case.
    EXPECT_EQ(read_bytes("log.txt"), "user input:=  Hello there!   bots response:= hi, nice to see you\r\n");
    EXPECT_EQ(window.traced.front(), "processsing  hello there! ");
}

TEST_F(InFolder, SeededMemoryAnswersWhoAreYou) {
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    AlwaysZeroRandom random;
    window.type(engine, "who are you", random);
    EXPECT_EQ(window.shown.back(), "I am vessa.");
    EXPECT_EQ(read_bytes("log.txt"),
              "user input:=  who are you   bots response:= i am vessa\r\n"); // created when missing
    // Nothing in memory matches, so the fallback answer is given, and it is learned like any other
    // reply. The subject set by the first answer is left in place, which the empty input below
    // relies on.
    window.type(engine, "zzz", random);
    EXPECT_EQ(window.shown.back(), "I am not sure.");
    EXPECT_EQ(lines_of(engine.memory()).back(), "zzz ~ i am not sure");
    window.type(engine, "", random); // the subject of the first answer still steers an empty input
    EXPECT_EQ(lines_of(engine.memory()).back(), " ~ i am vessa");
}

TEST_F(InFolder, LearnedLinesWaitForTheNextLoad) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    AlwaysZeroRandom random;
    window.type(engine, "ping", random);
    window.type(engine, "ping", random);
    EXPECT_EQ(window.shown.back(), "I am not sure.");
    // Writes the two learned "ping" lines to memory.txt. Without this the next activation would
    // reload the empty file and drop them.
    engine.save_memory();
    engine.activate();
    const TurnReply reply = window.type(engine, "ping", random);
    EXPECT_EQ(window.shown.back(), "I am not sure."); // the learned reply itself
    // The shown text is the same whether the fallback or a learned line answers, so the count of
    // candidates is what proves that both learned lines are now found.
    EXPECT_EQ(reply.candidates.size(), 2U);
}

// The word index costs a pass over the whole memory. Coming back to the window reloads an unchanged memory.txt
// without reading it, and the lines then learned take the places of the dropped ones: the indexed lines are the same,
// and so is the index. Only a memory.txt changed from outside is indexed again.
TEST_F(InFolder, ComingBackToTheWindowKeepsTheWordIndex) {
    write_bytes("memory.txt", kSeedFile);
    write_bytes("memory2.txt", "");
    ChatEngine engine;
    RecordingWindow window;
    AlwaysZeroRandom random;
    const auto turns = [&](int count) {
        for (int i = 0; i < count; ++i)
            window.type(engine, "who are you", random);
    };
    // What the window does after each activation while it is idle.
    const auto activate = [&] {
        engine.activate();
        // build_index_step() does part of the work per call and returns true once the index is
        // complete.
        while (!engine.build_index_step()) {
        }
    };
    activate();
    turns(2);
    activate(); // back from the information window
    turns(3);
    activate(); // back from the debug window
    turns(1);
    EXPECT_EQ(engine.scorer().index_builds(), 1U);
    // Ten lines from the file plus the one learned since the last activation. The two and three
    // learned earlier were never saved, so each reload dropped them.
    EXPECT_EQ(engine.memory().size(), 11U);
    EXPECT_EQ(window.shown.back(), "I am vessa.");

    write_bytes("memory.txt", "who are you ~ somebody else\r\n");
    activate();
    turns(1);
    EXPECT_EQ(engine.scorer().index_builds(), 2U);
    EXPECT_EQ(window.shown.back(), "Somebody else.");
}

TEST_F(InFolder, PictureRequests) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    write_bytes("cat.jpg", "x");
    write_bytes("photo of you.jpg", "x");
    ChatEngine engine;
    engine.activate();
    AlwaysZeroRandom random;
    // A request is recognised under more than one phrasing and regardless of capitals, and the
    // rest of the input plus ".jpg" names the file. A name with no such file in the folder yields
    // no picture.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Show me your cat", {"cat.jpg"}},
        {"can i see a photo of you", {"photo of you.jpg"}},
        {"show me a dog", {}},
        {"show me ../memory", {}},
        {"show me /etc/passwd", {}},
    };
    for (const auto& [typed, pictures] : cases) {
        // A fresh window per case keeps the recorded pictures apart, while the engine is shared
        // and goes on learning from case to case.
        RecordingWindow window;
        window.type(engine, typed, random);
        EXPECT_EQ(window.pictures, pictures) << typed;
        EXPECT_EQ(window.events, 1) << typed;
    }
}

TEST_F(InFolder, FailingPictureEndsTheTurnBeforeAnythingIsLearned) {
    write_bytes("memory.txt", "wave s=greet.sbj p=wave.jpg ~ hi\r\n");
    write_bytes("memory2.txt", "");
    write_bytes("wave.jpg", "\x89PNG");
    // Created empty so that an unchanged read at the end shows the failed turn logged nothing.
    write_bytes("log.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    window.fail_pictures = true;
    AlwaysZeroRandom random;
    EXPECT_THROW(window.type(engine, "wave", random), Error);
    // The window records the request before it fails, so this proves the picture was attempted. It
    // comes before the subject change, the reply, the learning and the log, all of which are
    // checked to be untouched.
    EXPECT_EQ(window.pictures, std::vector<std::string>{"wave.jpg"});
    EXPECT_EQ(engine.subject(), "");
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(engine.memory().size(), 1U);
    EXPECT_EQ(read_bytes("log.txt"), "");
}

TEST_F(InFolder, PictureTagsCannotLeaveTheFolder) {
    fs::create_directory("sub");
    // The file really exists, so it is the folder in the tag's path, not a missing file, that
    // keeps the picture from being shown. The reply itself is still given.
    write_bytes("sub/x.jpg", "x");
    write_bytes("memory.txt", "hi p=sub/x.jpg ~ look\r\n");
    write_bytes("memory2.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    AlwaysZeroRandom random;
    window.type(engine, "hi", random);
    EXPECT_TRUE(window.pictures.empty());
    EXPECT_EQ(window.shown.back(), "Look.");
}

TEST_F(InFolder, ReplacementsActTwiceOnTheLearnedInput) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    write_bytes("replacements.txt", "a = aa\r\n");
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    AlwaysZeroRandom random;
    window.type(engine, "a", random);
    // One pass turns "a" into "aa" and the second doubles each of those to "aaaa". Text inserted
    // during a pass is not searched again in that pass, or this pair would never finish.
    EXPECT_EQ(lines_of(engine.memory()).back(), "aaaa ~ i am not sure");
}

// A picture request leaves the input trimmed; the learned input still ends in the space the scorer read after it,
// which a pair's left side may match.
TEST_F(InFolder, LearnedInputEndsInTheSpaceTheScorerRead) {
    write_bytes("memory.txt", "");
    write_bytes("memory2.txt", "");
    // Two spaces before the equals sign leave one on the left side, so the pair looks for "bye "
    // with its space. "cat bye" matches only because of the space added after it, and the match
    // consumes that space, leaving "cat ciao".
    write_bytes("replacements.txt", "bye  = ciao\r\n");
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    AlwaysZeroRandom random;
    window.type(engine, "show me your cat bye", random);
    EXPECT_EQ(lines_of(engine.memory()).back(), "cat ciao ~ i am not sure");
}

} // namespace
} // namespace vessa
