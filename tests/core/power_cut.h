#pragma once

// Power cuts during a save, simulated from a recording of its file operations. What a cut may leave on the disk:
//
// - Data written to a file reaches the disk only when the file is synced. Until then each file is found after the
//   cut with its synced content, with everything written since, or with part of it, cut at a 4096-byte block
//   boundary either way round (the blocks before the cut new and the rest old, or the other way), at its synced
//   length, its new length or, between the two, the length of the cut. Bytes of a file's new length that no synced
//   data covers read as zeros, as the unwritten blocks of a file whose size reached the disk first do.
// - Creating, renaming and removing a name reaches the disk only when its folder is synced. Until then any subset
//   of those operations may have reached it, applied in the order they were made (one whose name is missing then is
//   skipped). A file's sync does not make its name durable, though ext4 often does so in practice.
// - Nothing else changes content: closing, permission bits and the folder's opening have no effect on it.
//
// This is stricter than ext4 in its default mode, which writes a file's data before the rename that replaces
// another file, and it is what other file systems and mount options allow. A cut is simulated before the first
// operation, between every two and after the last; each state is built as real files in a fresh folder, and the
// watched file is read back from there.

#include "core/file_write.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vessa::test {

/// One file operation as the save made it, with what it did.
struct FileOp {
    enum Kind { OpenFolder, Create, Open, Write, Truncate, SyncFile, SyncFolder, Close, Rename, Unlink, Other };
    Kind kind = Other;
    int fd = -1;
    std::string name;       // Create, Open: the file's name; Rename: from; Unlink: the name
    std::string to;         // Rename: the new name
    long long offset = 0;   // Write: where; Truncate: the new length
    std::string bytes;      // Write: what
    bool truncates = false; // Open: with O_TRUNC
    bool failed = false;    // the call failed and changed nothing
};

/// The real calls, made and recorded, in one folder; names outside it are not followed.
class RecordingFileOps final : public FileOps {
public:
    /// Starts from the regular files of folder, all of them on the disk.
    explicit RecordingFileOps(std::filesystem::path folder);

    /// A careless save: syncs of files are left out (they succeed without being made).
    bool skip_file_sync = false;
    /// A careless save: syncs of the folder are left out.
    bool skip_folder_sync = false;
    /// A folder that refuses new files: creating one fails with EACCES.
    bool refuse_new_files = false;

    int open(const char* path, int flags, int mode) override;
    long write(int fd, const void* data, unsigned long size) override;
    int fsync(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int fchmod(int fd, unsigned mode) override;
    int ftruncate(int fd, long long length) override;

    /// Returns the operations made so far.
    const std::vector<FileOp>& ops() const { return ops_; }
    /// Returns the starting files: name to content, names of one file sharing an id.
    const std::map<std::string, std::pair<int, std::string>>& start() const { return start_; }

private:
    std::optional<std::string> name_in_folder(const char* path) const;

    std::filesystem::path folder_;
    std::map<std::string, std::pair<int, std::string>> start_;
    std::map<int, long long> offsets_; // per open file: where the next write goes
    std::map<int, std::string> names_; // per open file: its name when opened
    std::vector<int> folder_fds_;
    std::vector<FileOp> ops_;
};

/// What checking every power cut during a handler's saves found for one file.
struct PowerCutReport {
    std::size_t points = 0;              // places between operations where a cut was simulated
    std::size_t states = 0;              // distinct on-disk states built and checked
    std::size_t bad = 0;                 // states where a save that replaces the file left neither content
    std::size_t unsafe_in_place = 0;     // states where a save in place left neither content
    bool in_place_keeps_old = true;      // every such state begins with the whole old content
    std::size_t in_place_lost_lines = 0; // such states that do not begin with every old line, line ends aside
    std::size_t saves = 0;               // saves of the file seen
    std::size_t saves_in_place = 0;
    std::vector<std::string> examples; // the first few bad states, described

    /// Returns the one line of figures printed for a save point.
    std::string summary(const std::string& save_point) const;
};

/// Checks every state a power cut during the recorded operations may leave: the file name holds the content it had
/// before the save under way or the content that save wrote, and exactly what the last finished save wrote once a
/// save has returned. A missing file counts as a content of its own.
PowerCutReport check_power_cuts(const RecordingFileOps& recording, const std::string& name,
                                const std::filesystem::path& scratch);

} // namespace vessa::test
