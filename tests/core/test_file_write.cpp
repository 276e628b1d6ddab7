/*
 * Checks how files are saved, appended to and created when single system calls fail and when
 * permissions stand in the way. FaultyOps, put in place by ScopedFileOps, stands between the code
 * and the system: it logs the calls, fails a chosen one and passes the rest on, so the tests can
 * step through a save call by call. After each run they compare the file's bytes, the names left
 * in the folder and the error message. Two ways of saving are covered: a temporary file renamed
 * over the target, and a rewrite in place where renaming is not possible or would break a second
 * name. The permission tests use real files and an unprivileged user instead of injected failures.
 */
#include "core/file_write.h"
#include "core/text_file.h"

#include "file_test.h"
#include "temp_folder.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vessa;

namespace {

using namespace vessa::test;

class FileWriteTest : public FileTest {};

// Forwards to the real calls, except that call number fail_at (and, with sticky, every later one) fails with error.
// An open that creates its file is logged as "create".
class FaultyOps : public FileOps {
public:
    // Counted from 1; zero lets every call through.
    int fail_at = 0;
    bool sticky = false;
    // The errno value that an injected failure leaves behind, which the message of the save is
    // expected to carry.
    int error = EIO;

    // Counts failing calls as well as passing ones. If it ends below fail_at, the chosen call was
    // never reached and the run had no failure.
    int calls = 0;
    std::vector<std::string> log;
    // Name of the first call that was made to fail; later failures under sticky do not overwrite
    // it, and it stays empty when none failed.
    std::string failed;
    // The value of renamed at the moment of the first failure. It tells the fsync and close of the
    // folder, which come after the rename, from those of the temporary file, which have the same
    // names in the log.
    bool renamed_before_failure = false;
    // Set once a real rename has succeeded, and never reset.
    bool renamed = false;

    bool refuse_creating = false; // a folder that lets no one create a file in it

    int open(const char* path, int flags, int mode) override {
        const bool creating = (flags & O_CREAT) != 0;
        // The chosen failure is tried before the refusal below, so a refused create is still
        // counted and logged, and an injected error takes precedence over EACCES.
        if (hit(creating ? "create" : "open"))
            return -1;
        // This refusal is a condition of the folder, not the failure under test, so it is not
        // recorded in failed.
        if (creating && refuse_creating) {
            errno = EACCES;
            return -1;
        }
        return ::open(path, flags, mode);
    }
    long write(int fd, const void* data, unsigned long size) override {
        return hit("write") ? -1 : ::write(fd, data, size);
    }
    int fsync(int fd) override { return hit("fsync") ? -1 : ::fsync(fd); }
    int close(int fd) override {
        // The real close always happens: a failing close still releases the descriptor.
        const bool fails = hit("close");
        ::close(fd);
        return fails ? -1 : 0;
    }
    int rename(const char* from, const char* to) override {
        if (hit("rename"))
            return -1;
        const int result = ::rename(from, to);
        renamed = renamed || result == 0;
        return result;
    }
    int unlink(const char* path) override { return hit("unlink") ? -1 : ::unlink(path); }
    int fchmod(int fd, unsigned mode) override { return hit("fchmod") ? -1 : ::fchmod(fd, mode); }
    int ftruncate(int fd, long long length) override { return hit("ftruncate") ? -1 : ::ftruncate(fd, length); }

private:
    // Counts and logs one call and decides whether it fails, setting errno if so. With fail_at =
    // 3, calls 1 and 2 pass, call 3 fails and call 4 passes again, unless sticky makes it and the
    // later ones fail too.
    bool hit(const char* name) {
        ++calls;
        log.emplace_back(name);
        if (fail_at == 0 || calls < fail_at || (calls > fail_at && !sticky))
            return false;
        // Only the first failure is recorded, since what a failed save does next depends on where
        // it first went wrong.
        if (failed.empty()) {
            failed = name;
            renamed_before_failure = renamed;
        }
        errno = error;
        return true;
    }
};

TEST_F(FileWriteTest, SyncsTheFileBeforeTheRenameAndTheDirectoryAfter) {
    FaultyOps ops;
    const ScopedFileOps scope(ops);
    write_file_atomic(at("new.txt"), "data");
    // The first open is the folder, which stays open for the last fsync and close. The data must
    // be on disk before the rename makes it visible, or a crash could leave the new name on an
    // incomplete file; the sync of the folder then makes the rename itself last.
    EXPECT_EQ(ops.log,
              (std::vector<std::string>{"open", "create", "write", "fsync", "close", "rename", "fsync", "close"}));
    ops.log.clear();
    write_file_atomic(at("new.txt"), "more");
    // Replacing a file adds one call: fchmod gives the temporary file the permissions of the old
    // one before any data goes in.
    EXPECT_EQ(ops.log, (std::vector<std::string>{"open", "create", "fchmod", "write", "fsync", "close", "rename",
                                                 "fsync", "close"}));
    EXPECT_EQ(read_bytes(at("new.txt")), "more");
}

TEST_F(FileWriteTest, FailureAtAnyCallKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string old_bytes = "old content\r\n";
    const std::string new_bytes(100000, 'n');
    for (const int error : {EIO, ENOSPC, EACCES, EROFS}) {
        for (const bool existed : {true, false}) {
            bool reached_end = false;
            // Moves the failure one call further each round until a run gets through untouched. A
            // new file takes 8 calls, so n = 9 is the clean run; the bound of 100 merely stops a
            // save that never finishes.
            for (int n = 1; !reached_end && n < 100; ++n) {
                SCOPED_TRACE(std::string(std::strerror(error)) + (existed ? ", old file" : ", no file") +
                             ", failing call " + std::to_string(n));
                const fs::path target = at("memory.txt");
                fs::remove(target);
                if (existed)
                    write_bytes(target, old_bytes);
                FaultyOps ops;
                ops.fail_at = n;
                ops.error = error;
                std::string message;
                {
                    const ScopedFileOps scope(ops);
                    message = error_message([&] { write_file_atomic(target, new_bytes); });
                }
                // Fewer calls than n means that the chosen failure never happened, so this round
                // is the plain successful save.
                reached_end = ops.calls < n;
                // Holds for failed and finished saves alike: the folder has the target or nothing,
                // and never a temporary file.
                EXPECT_EQ(folder_.names(),
                          existed || ops.renamed ? std::set<std::string>{"memory.txt"} : std::set<std::string>{});
                // Before the rename the old file is untouched; after it, only the directory sync can still fail,
                // and that is reported although the new content is in place. A temporary file refused for lack of
                // permission sends the save to rewrite the existing file in place.
                const bool in_place = existed && ops.failed == "create" && error == EACCES;
                // Three ways for the new bytes to be in place: no failure at all, a failure after
                // the rename, or the fallback to writing in place.
                const bool committed = reached_end || ops.renamed_before_failure || in_place;
                // Closing the folder after its sync can no longer affect the data, so that failure
                // is not reported, whereas a failed sync of the folder is.
                const bool quiet = reached_end || (ops.failed == "close" && ops.renamed_before_failure) || in_place;
                EXPECT_EQ(message, quiet ? "(no error)" : create_message(target, error)) << "failed: " << ops.failed;
                if (committed) {
                    EXPECT_EQ(read_bytes(target), new_bytes);
                } else {
                    // With no old file, an uncommitted save must not leave a new one either.
                    EXPECT_EQ(existed, fs::exists(target));
                    EXPECT_EQ(existed ? read_bytes(target) : "", existed ? old_bytes : "");
                }
            }
            // Makes sure that the loop ended with a clean run and not at its bound.
            EXPECT_TRUE(reached_end);
        }
    }
}

TEST_F(FileWriteTest, EveryCallFailingFromSomePointOnStillKeepsTheOldFile) {
    const std::string old_bytes = "old\r\n";
    // With an old file the calls run open, create, fchmod, write, fsync, so n from 1 to 5 starts
    // the failures at each of these.
    for (int n = 1; n < 6; ++n) { // up to the rename
        SCOPED_TRACE("failing from call " + std::to_string(n));
        write_bytes(at("memory.txt"), old_bytes);
        FaultyOps ops;
        ops.fail_at = n;
        // The clean-up fails as well now, so a temporary file may stay behind; that is why this
        // test checks the content of the target and not the names in the folder.
        ops.sticky = true;
        ops.error = ENOSPC;
        const ScopedFileOps scope(ops);
        EXPECT_EQ(error_message([&] { write_file_atomic(at("memory.txt"), "new\r\n"); }),
                  create_message(at("memory.txt"), ENOSPC));
        EXPECT_EQ(read_bytes(at("memory.txt")), old_bytes);
        EXPECT_FALSE(ops.renamed);
    }
}

// A save in place under one failing call. Until its first byte is written the file is untouched; then it holds the
// new bytes over the old ones, cut to length unless the cut itself failed. Every failure is reported, except the
// close of a folder the save no longer needs.
TEST_F(FileWriteTest, FailureAtAnyCallOfASaveInPlace) {
    const std::string old_bytes = "old content, longer than the new\r\n";
    const std::string new_bytes = "new content\r\n";
    // What a failed cut leaves: 13 new bytes over the first 13 of 34 old ones, followed by the
    // remaining 21, "longer than the new" and its line end.
    const std::string new_over_old = new_bytes + old_bytes.substr(new_bytes.size());
    // One reason for saving in place, with the calls expected of a clean save. The list also sets
    // how many failures are tried, so it must match the real order exactly.
    struct Way {
        const char* what;
        bool second_name;
        bool locked_folder;
        std::vector<std::string> calls;
    };
    // A second name is known before any temporary file is tried, so that save opens the file
    // directly. In the locked folder the create is tried first and refused; the folder is then
    // closed and the file itself opened.
    const Way ways[] = {
        {"a file with a second name", true, false, {"open", "write", "ftruncate", "fsync", "close"}},
        {"a folder that refuses new files",
         false,
         true,
         {"open", "create", "close", "open", "write", "ftruncate", "fsync", "close"}},
    };
    const fs::path target = at("memory.txt");
    for (const Way& way : ways) {
        // Position of the first call with that name, or the length of the list if there is none.
        const auto at_call = [&](const std::string& name, std::size_t from = 0) {
            return static_cast<std::size_t>(
                std::find(way.calls.begin() + static_cast<std::ptrdiff_t>(from), way.calls.end(), name) -
                way.calls.begin());
        };
        const std::size_t write_at = at_call("write");
        const std::size_t cut_at = at_call("ftruncate");
        // Neither error is EACCES, so a create that fails with one of them does not count as a
        // refusal: the save stops there instead of going on in place.
        for (const int error : {EIO, ENOSPC}) {
            // Zero is the run without failure; from 1 on, n is the number of the failing call.
            for (std::size_t n = 0; n <= way.calls.size(); ++n) {
                SCOPED_TRACE(std::string(way.what) + ", " + std::strerror(error) + ", failing call " +
                             std::to_string(n));
                // Clears the folder, second name included, so that each round starts from the same
                // old file.
                for (const auto& name : folder_.names())
                    fs::remove(at(name));
                write_bytes(target, old_bytes);
                if (way.second_name)
                    fs::create_hard_link(target, at("second name.txt"));
                FaultyOps ops;
                ops.refuse_creating = way.locked_folder;
                ops.fail_at = static_cast<int>(n);
                ops.error = error;
                std::string message;
                {
                    const ScopedFileOps scope(ops);
                    message = error_message([&] { write_file_atomic(target, new_bytes); });
                }
                const std::set<std::string> names = way.second_name
                                                        ? std::set<std::string>{"memory.txt", "second name.txt"}
                                                        : std::set<std::string>{"memory.txt"};
                EXPECT_EQ(folder_.names(), names);
                if (way.second_name) {
                    // Both names must show the same bytes even after a failure, which holds only
                    // while they still name one file; a rename would have parted them.
                    EXPECT_EQ(read_bytes(at("second name.txt")), read_bytes(target));
                }
                // Turns the call number into an index into the list. For n = 0 the unsigned value
                // wraps round, so it must not be used before n has been checked; both uses below
                // keep to that.
                const std::size_t failed = n - 1;
                // In the locked folder the close at index 2 comes before the write at index 4 and
                // belongs to the folder; the last close belongs to the file and its failure is
                // reported.
                const bool folder_close =
                    way.locked_folder && n > 0 && way.calls[failed] == "close" && failed < write_at;
                if (n == 0 || folder_close) {
                    EXPECT_EQ(ops.log, way.calls);
                    EXPECT_EQ(message, "(no error)");
                    EXPECT_EQ(read_bytes(target), new_bytes);
                    continue;
                }
                EXPECT_EQ(ops.failed, way.calls[failed]);
                EXPECT_EQ(message, create_message(target, error));
                // For the file with a second name, write is index 1 and ftruncate index 2. A
                // failure at 0 or 1 leaves the old bytes, at 2 the mixture, and at 3 or 4 the new
                // bytes, although the save still reports an error.
                EXPECT_EQ(read_bytes(target), failed <= write_at ? old_bytes
                                              : failed == cut_at ? new_over_old
                                                                 : new_bytes);
            }
        }
    }
}

TEST_F(FileWriteTest, PiecesAreWrittenInOrderAndAThrowingSourceKeepsTheOldFile) {
    const std::string pieces[] = {"one\r\n", "two\r\n", "three\r\n"};
    std::size_t given = 0;
    // The source is asked again and again until it returns an empty view, which marks the end. The
    // views point into pieces, which outlives the call.
    write_file_atomic(at("memory.txt"), [&]() -> std::string_view {
        return given < std::size(pieces) ? std::string_view(pieces[given++]) : std::string_view();
    });
    EXPECT_EQ(read_bytes(at("memory.txt")), "one\r\ntwo\r\nthree\r\n");

    // A type of its own, so the test can tell that the source's exception comes through as it was
    // thrown.
    struct Refused : std::exception {};
    given = 0;
    EXPECT_THROW(write_file_atomic(at("memory.txt"),
                                   [&]() -> std::string_view {
                                       // Throws on the second request, when "one\r\n" has already
                                       // been handed over, so the save is abandoned halfway with a
                                       // temporary file to remove.
                                       if (given == 1)
                                           throw Refused();
                                       return pieces[given++];
                                   }),
                 Refused);
    EXPECT_EQ(read_bytes(at("memory.txt")), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(folder_.names(), std::set<std::string>{"memory.txt"});
}

// Writes at most three bytes a call and is interrupted every other call.
class ChoppyOps : public FaultyOps {
public:
    long write(int fd, const void* data, unsigned long size) override {
        // Odd calls write and even ones fail with EINTR before reaching the base class, so
        // interrupted calls are missing from its log and count.
        if (++writes % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return FaultyOps::write(fd, data, std::min(size, 3ul));
    }
    // Includes the interrupted calls.
    int writes = 0;
};

TEST_F(FileWriteTest, PartialAndInterruptedWritesStillWriteEverything) {
    const std::string bytes = "a line\r\nanother line\r\n\xC3\xA9\r\n";
    ChoppyOps ops;
    const ScopedFileOps scope(ops);
    write_file_atomic(at("atomic.txt"), bytes);
    append_to_file(at("log.txt"), bytes);
    EXPECT_EQ(read_bytes(at("atomic.txt")), bytes);
    EXPECT_EQ(read_bytes(at("log.txt")), bytes);
    // The 26 bytes need 9 writes of at most three bytes, with an interruption between each two, so
    // one file takes 17 calls. More than 20 shows that the save and the append both went through
    // the chopped writes.
    EXPECT_GT(ops.writes, 20);
}

TEST_F(FileWriteTest, ReplacedFileKeepsItsPermissionsAndNewFileFollowsUmask) {
    for (const auto mode : {0640u, 0604u, 0755u, 0600u}) {
        SCOPED_TRACE(mode);
        write_bytes(at("kept.txt"), "old");
        ASSERT_EQ(::chmod(at("kept.txt").c_str(), mode), 0);
        write_file_atomic(at("kept.txt"), "new");
        struct stat info {};
        ASSERT_EQ(::stat(at("kept.txt").c_str(), &info), 0);
        // Masks off the file type, leaving the permission bits to compare.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(read_bytes(at("kept.txt")), "new");
    }
    // The umask belongs to the whole process, so it is put back straight after the save, before
    // any check can end the test.
    const mode_t mask = ::umask(027);
    write_file_atomic(at("fresh.txt"), "x");
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(at("fresh.txt").c_str(), &info), 0);
    // Mask 027 takes writing from the group and everything from others, which leaves 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileWriteTest, ReplacedFileKeepsItsOwnerWhenTheSystemAllows) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    write_bytes(at("theirs.txt"), "old");
    ASSERT_EQ(::chown(at("theirs.txt").c_str(), 65534, 65534), 0);
    write_file_atomic(at("theirs.txt"), "new");
    struct stat info {};
    ASSERT_EQ(::stat(at("theirs.txt").c_str(), &info), 0);
    // The test runs as root here, so a replacement file would belong to root if the save did not
    // hand it over to the old owner.
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
}

TEST_F(FileWriteTest, SavingThroughALinkUpdatesTheFileItNames) {
    fs::create_directory(at("real"));
    write_bytes(at("real") / "memory.txt", "old");
    // A relative target is resolved from the folder of the link, not from the current directory.
    fs::create_symlink("real/memory.txt", at("link.txt"));
    write_file_atomic(at("link.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_EQ(read_bytes(at("real") / "memory.txt"), "new");
    // The link is still there and no temporary file was left beside it.
    EXPECT_EQ(folder_.names(), (std::set<std::string>{"link.txt", "real"}));

    // A link to a file that does not exist yet: the save creates the file it names instead of
    // putting a file in the place of the link.
    fs::create_symlink("real/created.txt", at("dangling.txt"));
    write_file_atomic(at("dangling.txt"), "made");
    EXPECT_EQ(read_bytes(at("real") / "created.txt"), "made");
}

// Where the folder refuses new files but memory.txt may be written (a folder of someone else's, a file shared with a
// group), or where memory.txt has a second name, a save rewrites the file in place: the same file, owner, mode and
// names. Elsewhere it replaces the file by renaming, and what may not be written is refused. The saves run as a
// user whom permission bits bind.
TEST_F(FileWriteTest, SavesWhereverTheFileCanBeWritten) {
    const Unprivileged saver = Unprivileged::get();
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0); // nobody must reach the folders inside
    enum class Owner { Saver, Group };         // the saver, or root sharing the file with the saver's group
    enum class Outcome { Replaced, InPlace, Refused };
    struct Case {
        const char* what;
        mode_t folder_mode;
        mode_t file_mode; // 0: no file
        Owner owner;
        bool second_name;
        Outcome outcome;
    };
    // The folder's mode decides whether a new file can be renamed into place, the file's mode
    // whether it may be changed at all. A read-only file in a writable folder is therefore
    // refused, even though the system would allow the rename.
    const Case cases[] = {
        {"writable folder and file", 0755, 0644, Owner::Saver, false, Outcome::Replaced},
        {"read-only folder, writable file", 0555, 0644, Owner::Saver, false, Outcome::InPlace},
        {"read-only folder, file shared with the group", 0555, 0664, Owner::Group, false, Outcome::InPlace},
        {"file with a second name", 0755, 0640, Owner::Saver, true, Outcome::InPlace},
        {"read-only folder, file with a second name", 0555, 0600, Owner::Saver, true, Outcome::InPlace},
        {"read-only folder and file", 0555, 0444, Owner::Saver, false, Outcome::Refused},
        {"writable folder, read-only file", 0755, 0444, Owner::Saver, false, Outcome::Refused},
        {"read-only folder, file the group may only read", 0555, 0644, Owner::Group, false, Outcome::Refused},
        {"read-only folder, no file", 0555, 0, Owner::Saver, false, Outcome::Refused},
    };
    const std::string old_bytes = "old content, longer than the new\r\n";
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner == Owner::Group && !saver.separate)
            continue; // only root can make a file that belongs to someone else
        const fs::path folder = at("case" + std::to_string(++number));
        const fs::path file = folder / "memory.txt";
        fs::create_directory(folder);
        std::set<std::string> names;
        if (c.file_mode != 0) {
            write_bytes(file, old_bytes);
            // Group cases leave the file with root and share it through the saver's group, so the
            // group bits of file_mode decide what the saver may do.
            ASSERT_EQ(::chown(file.c_str(), c.owner == Owner::Saver ? saver.uid : 0, saver.gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
            names.insert("memory.txt");
        }
        if (c.second_name) {
            fs::create_hard_link(file, folder / "second name.txt");
            names.insert("second name.txt");
        }
        // The folder gets its owner and mode last: once it is read-only, an ordinary user could no
        // longer create the file or its second name in it.
        ASSERT_EQ(::chown(folder.c_str(), saver.uid, saver.gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        // Stays zeroed when there is no file. That case is refused and leaves the loop before the
        // values are compared.
        struct stat before {};
        ::stat(file.c_str(), &before);

        // Only the save runs as the other user; the set-up and the checks keep the rights of the
        // test itself.
        const std::string message = saver.run([&] {
            write_file_atomic(file, "new\r\n");
            return std::string("(no error)");
        });

        // Writable again, since removing the files in a folder needs write permission on it.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        std::set<std::string> after;
        for (const auto& entry : fs::directory_iterator(folder))
            after.insert(entry.path().filename().string());
        // No name is lost and no temporary file remains, whether the save worked or was refused.
        EXPECT_EQ(after, names);
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(message, create_message(file, EACCES));
            EXPECT_EQ(read_bytes(file), c.file_mode != 0 ? old_bytes : "");
            continue;
        }
        EXPECT_EQ(message, "(no error)");
        EXPECT_EQ(read_bytes(file), "new\r\n");
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_gid, before.st_gid);
        // A rename would have taken one link away from the old file and put a file with a single
        // link in its place.
        EXPECT_EQ(now.st_nlink, before.st_nlink);
        // The crash-safe save puts a new file in place; a save in place keeps the very file.
        EXPECT_EQ(now.st_ino == before.st_ino, c.outcome == Outcome::InPlace);
        if (c.second_name) {
            EXPECT_EQ(read_bytes(folder / "second name.txt"), "new\r\n");
        }
    }

    // The log is appended to, never replaced: a folder that refuses new files refuses a missing log.
    const fs::path folder = at("log");
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), saver.uid, saver.gid), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The missing log is reported as a failure to open, while a refused save is reported as a
    // failure to create.
    EXPECT_EQ(saver.run([&] {
        append_to_file(folder / "log.txt", "x");
        return std::string("(no error)");
    }),
              open_message(folder / "log.txt", EACCES));
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

TEST(DeviceFile, FullDeviceReportsNoSpace) {
    // On Linux, /dev/full is a character device on which every write fails with ENOSPC, a full
    // disk without filling one.
    struct stat info {};
    if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode))
        GTEST_SKIP() << "no /dev/full here";
    // A device is written in place, never replaced by a renamed file.
    EXPECT_EQ(error_message([] { write_file_atomic("/dev/full", "x"); }), create_message("/dev/full", ENOSPC));
    EXPECT_EQ(error_message([] { append_to_file("/dev/full", "x"); }), open_message("/dev/full", ENOSPC));
    // The name must still lead to the device: a save by renaming would have left an ordinary file
    // there.
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(FileWriteTest, AppendCreatesTheFileThenAddsToIt) {
    append_to_file(at("log.txt"), "first\r\n");
    // An empty append is accepted and leaves the content as it was.
    append_to_file(at("log.txt"), "");
    append_to_file(at("log.txt"), "second\r\n");
    EXPECT_EQ(read_bytes(at("log.txt")), "first\r\nsecond\r\n");
    // Appending creates a missing file but not a missing folder.
    const fs::path nowhere = at("missing-dir") / "log.txt";
    EXPECT_EQ(error_message([&] { append_to_file(nowhere, "x"); }), open_message(nowhere, ENOENT));
}

TEST_F(FileWriteTest, CreateEmptyIfMissingNeverTouchesAnExistingFile) {
    create_empty_if_missing(at("new.txt"));
    EXPECT_TRUE(file_exists(at("new.txt")));
    EXPECT_EQ(read_bytes(at("new.txt")), "");
    write_bytes(at("full.txt"), "keep me");
    create_empty_if_missing(at("full.txt"));
    EXPECT_EQ(read_bytes(at("full.txt")), "keep me");
    // Here too a missing folder is an error and is not created, but the message is that of a
    // failed creation.
    const fs::path nowhere = at("missing-dir") / "x.txt";
    EXPECT_EQ(error_message([&] { create_empty_if_missing(nowhere); }), create_message(nowhere, ENOENT));
}

} // namespace
