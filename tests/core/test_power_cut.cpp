// Power cuts during a save of the memory, simulated from the save's recorded file operations (power_cut.h says what
// a cut may leave): the crash-safe save leaves the old memory or the new one in every state, a save without its
// syncs does not, and a save in place says that it cannot promise it.

#include "core/file_write.h"
#include "core/memory_store.h"
#include "power_cut.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

namespace vessa {
namespace {

using test::check_power_cuts;
using test::PowerCutReport;
using test::RecordingFileOps;
using test::TempFolder;

// Memory lines from first to last, about 31 bytes each: a few 4096-byte blocks for a few hundred lines.
std::vector<std::string> lines(int first, int last, const std::string& reply = "reply") {
    std::vector<std::string> out;
    for (int i = first; i < last; ++i) {
        out.push_back("prompt number " + std::to_string(i) + " ~ " + reply + " " + std::to_string(i));
    }
    return out;
}

// The bytes of a memory file; Vessa writes CR LF, a file written by other tools may end its lines in LF.
std::string file_of(const std::vector<std::string>& memory, const std::string& line_end = "\r\n") {
    std::string bytes;
    for (const std::string& line : memory) {
        bytes += line + line_end;
    }
    return bytes;
}

struct SaveCase {
    std::optional<std::vector<std::string>> before; // memory.txt before the save, if any
    std::vector<std::string> after;                 // what the save writes
    bool learned = false;                           // the save adds lines to the loaded memory, as turns do
    std::string line_end = "\r\n";                  // how the lines of memory.txt end before the save
};

struct SaveRun {
    PowerCutReport report;
    SaveMode mode = SaveMode::Replaced;
};

// Saves the memory as the program does, recorded through ops, and checks every power cut during it.
SaveRun save_and_cut(const SaveCase& setup, const std::function<void(RecordingFileOps&)>& adjust = {},
                     bool second_name = false) {
    TempFolder folder("vessa_power_cut");
    TempFolder scratch("vessa_power_cut_states");
    const auto memory = folder / "memory.txt";
    if (setup.before) {
        test::write_bytes(memory, file_of(*setup.before, setup.line_end));
    }
    if (second_name) {
        // Another name for the same file: saved in place, so that both names keep showing it.
        EXPECT_EQ(::link(memory.c_str(), (folder / "memory-link.txt").c_str()), 0);
    }
    MemoryStore store;
    if (setup.learned) {
        store.load(memory);
        for (std::size_t i = setup.before->size(); i < setup.after.size(); ++i) {
            store.append(setup.after[i]);
        }
    } else {
        for (const std::string& line : setup.after) {
            store.append(line);
        }
    }
    RecordingFileOps recording(folder.path());
    if (adjust) {
        adjust(recording);
    }
    SaveRun run;
    {
        const ScopedFileOps use(recording);
        run.mode = store.save(memory);
    }
    EXPECT_EQ(test::read_bytes(memory), file_of(setup.after));
    run.report = check_power_cuts(recording, "memory.txt", scratch.path());
    return run;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PowerCut, CrashSafeSaveLeavesOldOrNew) {
    struct Case {
        const char* what;
        SaveCase setup;
    };
    const Case cases[] = {
        {"a memory written for the first time", {std::nullopt, lines(0, 400)}},
        {"lines learned since the load", {lines(0, 300), concat(lines(0, 300), lines(300, 320)), true}},
        {"a much shorter memory", {lines(0, 500), lines(0, 40)}},
        {"an emptied memory", {lines(0, 200), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveRun run = save_and_cut(c.setup);
        std::printf("%s\n", run.report.summary(c.what).c_str());
        EXPECT_EQ(run.mode, SaveMode::Replaced);
        EXPECT_EQ(run.report.saves, 1U);
        EXPECT_GT(run.report.states, run.report.points);
        EXPECT_EQ(run.report.bad, 0U);
        for (const std::string& example : run.report.examples) {
            ADD_FAILURE() << example;
        }
    }
}

// The checker must tell a careless save from a careful one: left without the sync of its file before the rename,
// or of the folder after it, the same save loses the memory or the save it reported as done.
TEST(PowerCut, CarelessSavesFailTheCheck) {
    struct Case {
        const char* what;
        std::function<void(RecordingFileOps&)> careless;
    };
    const Case cases[] = {
        {"no sync of the file before the rename", [](RecordingFileOps& ops) { ops.skip_file_sync = true; }},
        {"no sync of the folder after the rename", [](RecordingFileOps& ops) { ops.skip_folder_sync = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveRun run = save_and_cut({lines(0, 300), concat(lines(0, 300), lines(300, 320)), true}, c.careless);
        std::printf("careless save, %s: %s\n", c.what, run.report.summary("learned lines saved").c_str());
        for (const std::string& example : run.report.examples) {
            std::printf("  %s\n", example.c_str());
        }
        EXPECT_GT(run.report.bad, 0U);
    }
}

// A save in place cannot promise old or new: a cut while it writes can leave the file mixed or cut short. Once it
// has synced the file, the new content is there. When it only adds lines to a file whose lines already end in
// CR LF, it writes the old bytes over themselves and every old line survives any cut; a file with Unix line ends
// is rewritten with CR LF, every byte after its first line moves, and a cut can lose old lines or splice two.
TEST(PowerCut, SaveInPlaceSaysWhatItCannotPromise) {
    const auto refuse = [](RecordingFileOps& ops) { ops.refuse_new_files = true; };
    struct Case {
        const char* what;
        SaveCase setup;
        bool second_name;
        bool keeps_old; // every state the save may leave begins with the old lines, in their old bytes
    };
    const Case cases[] = {
        {"in place, lines learned, folder refusing new files",
         {lines(0, 300), concat(lines(0, 300), lines(300, 340)), true},
         false,
         true},
        {"in place, lines learned, a second name",
         {lines(0, 300), concat(lines(0, 300), lines(300, 340)), true},
         true,
         true},
        {"in place, every line changed, a second name", {lines(0, 300), lines(0, 250, "answer")}, true, false},
        {"in place, one line learned, Unix line ends, folder refusing new files",
         {lines(0, 300), concat(lines(0, 300), lines(300, 301)), true, "\n"},
         false,
         false},
        {"in place, lines learned, Unix line ends, a second name",
         {lines(0, 300), concat(lines(0, 300), lines(300, 340)), true, "\n"},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveRun run =
            save_and_cut(c.setup, c.second_name ? std::function<void(RecordingFileOps&)>() : refuse, c.second_name);
        std::printf("%s\n", run.report.summary(c.what).c_str());
        EXPECT_EQ(run.mode, SaveMode::InPlace);
        EXPECT_EQ(run.report.saves_in_place, 1U);
        EXPECT_GT(run.report.unsafe_in_place, 0U);
        EXPECT_EQ(run.report.in_place_keeps_old, c.keeps_old);
        // Not even as lines, whatever their ends: the cuts that lose old lines are real.
        if (c.keeps_old) {
            EXPECT_EQ(run.report.in_place_lost_lines, 0U);
        } else {
            EXPECT_GT(run.report.in_place_lost_lines, 0U);
        }
        EXPECT_EQ(run.report.bad, 0U);
    }
}

} // namespace
} // namespace vessa
