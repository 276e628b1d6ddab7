#include "core/memory_store.h"
#include "core/text_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vessa;

namespace {

using vessa::test::read_bytes;
using vessa::test::write_bytes;

class CrashSaveTest : public ::testing::Test {
protected:
    vessa::test::TempFolder folder_{"vessa_crash_save"};
    const fs::path dir_ = folder_.path();
};

// Two memories of 100,000 lines that differ in every line and in length, so any mix or cut of them shows.
MemoryStore memory_of(const std::string& tag, std::size_t extra) {
    MemoryStore store;
    for (std::size_t i = 0; i < 100000; ++i)
        store.append("prompt " + std::to_string(i) + " " + tag + std::string(i % 7 + extra, 'x') + " ~ reply " + tag);
    return store;
}

int kills_wanted() {
    const char* text = std::getenv("VESSA_CRASH_KILLS");
    const int kills = text ? std::atoi(text) : 1000;
    return kills > 0 ? kills : 1000;
}

} // namespace

// A child saves two memories in turn without end and is killed at random moments: after every kill the file is one
// memory or the other, whole. Temporary files of killed saves are swept by the next save that completes.
TEST_F(CrashSaveTest, KilledSaveLeavesTheOldOrTheNewFileWhole) {
    MemoryStore first = memory_of("first", 0);
    MemoryStore second = memory_of("second", 3);
    const fs::path path = dir_ / "memory.txt";
    second.save(path);
    const std::string second_bytes = read_bytes(path);
    first.save(path);
    const std::string first_bytes = read_bytes(path);
    ASSERT_NE(first_bytes.size(), second_bytes.size());

    // The kills are spread over about three of the slowest saves, so they land in every step of a save, in the
    // first save as in a later one.
    std::chrono::microseconds slowest{0};
    for (int i = 0; i < 4; ++i) {
        const auto started = std::chrono::steady_clock::now();
        (i % 2 ? first : second).save(path);
        slowest = std::max(
            slowest, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started));
    }
    const auto window = 3 * slowest;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long long> moment(0, window.count());

    const int kills = kills_wanted();
    int firsts = 0;
    int leftovers_seen = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            for (std::uint64_t n = 0;; ++n)
                (n % 2 ? first : second).save(path);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;

        const std::string now = read_bytes(path);
        ASSERT_TRUE(now == first_bytes || now == second_bytes)
            << "after kill " << kill << ": " << now.size() << " bytes, neither memory";
        firsts += now == first_bytes;
        leftovers_seen += folder_.names().size() > 1;
    }
    std::cout << kills << " kills within " << window.count() / 1000 << " ms of the start: " << firsts
              << " left the first memory, " << kills - firsts << " the second; a temporary file was left "
              << leftovers_seen << " times\n";

    first.save(path);
    EXPECT_EQ(folder_.names(), std::set<std::string>{"memory.txt"});
    EXPECT_EQ(read_bytes(path), first_bytes);
}

// Only temporaries of the saved file that no living save holds are swept; everything else in the folder stays.
TEST_F(CrashSaveTest, SweepRemovesOnlyAbandonedTemporariesOfTheSavedFile) {
    struct Case {
        std::string name;
        bool swept;
    };
    const Case cases[] = {
        {".memory.txt.vessa-tmp-Ab3xY9", true},
        {".memory.txt.vessa-tmp-000000", true},
        {".memory.txt.vessa-tmp-Ab3xY", false},   // too short to be one of ours
        {".memory.txt.vessa-tmp-Ab3xY9z", false}, // too long
        {".memory.txt.vessa-tmp-Ab3-Y9", false},  // not a letter or digit
        {".memory.txt.backup", false},            // a user's own file
        {".memory.txt.Ab3xY9", false},
        {".memory2.txt.vessa-tmp-Ab3xY9", false}, // another file's: its own saves sweep it
        {"memory.txt.vessa-tmp-Ab3xY9", false},
    };
    for (const Case& c : cases)
        std::ofstream(dir_ / c.name) << "partial";
    // A save in progress in another process holds its temporary locked.
    const fs::path held = dir_ / ".memory.txt.vessa-tmp-HELD01";
    std::ofstream(held) << "partial";
    const int held_fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held_fd, 0);
    ASSERT_EQ(::flock(held_fd, LOCK_EX), 0);
    // A link named like a temporary is not followed nor taken for a file.
    fs::create_symlink(dir_ / "memory2.txt", dir_ / ".memory.txt.vessa-tmp-Link01");

    MemoryStore store;
    store.append("hello ~ hi");
    store.save(dir_ / "memory.txt");

    const std::set<std::string> left = folder_.names();
    for (const Case& c : cases)
        EXPECT_EQ(left.count(c.name), c.swept ? 0U : 1U) << c.name;
    EXPECT_EQ(left.count(held.filename().string()), 1U);
    EXPECT_EQ(left.count(".memory.txt.vessa-tmp-Link01"), 1U);
    ::close(held_fd);
}
