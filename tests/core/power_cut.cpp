/*
 * Checks what a power cut at each moment of a recorded run could leave of one watched file.
 * RecordingFileOps notes the folder's content when it is made, then carries out file calls for
 * real and logs them, so it has to exist before the calls under test. check_power_cuts() replays
 * that log into a Model that keeps synced and unsynced bytes and names apart. After each operation
 * it lists the states the disk may be in, builds each as real files, and compares the watched file
 * with the last finished save and the one in progress. The replay follows the order of the log, so
 * each wrapper must add its entry in the order of the calls.
 */
#include "power_cut.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::test {

namespace fs = std::filesystem;

namespace {

// The step in which new bytes are taken to reach the disk when a file has not been synced.
constexpr std::size_t kBlock = 4096;
// Limits the failures written out in words; the counters of the report go on past it.
constexpr std::size_t kExamples = 5;

using Content = std::optional<std::string>;

FileOp op_of(FileOp::Kind kind, int fd = -1) {
    FileOp op;
    op.kind = kind;
    op.fd = fd;
    return op;
}

// A file that cannot be opened reads as empty, so callers that must tell a missing file apart
// check for it first.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the file system holds while the operations run: per file its synced and its current bytes, and the names
// that are on the disk next to those whose change is still to be synced with the folder.
struct Model {
    // The bytes as of the last successful sync, and the bytes a reader sees now. While they
    // differ, a cut may leave either or a mixture.
    struct File {
        std::string synced, current;
    };
    struct NameChange {
        FileOp::Kind kind; // Create, Rename or Unlink
        std::string name, to;
        int id = -1;
    };
    // Files are kept by number, not by name: a rename leaves the content alone, and a file that
    // has lost its name stays here because durable_names may still lead to it.
    std::map<int, File> files;
    // The names a cut is sure to find when nothing is pending, and the names a running program
    // sees.
    std::map<std::string, int> durable_names, names;
    std::vector<NameChange> pending;
    std::map<int, int> open; // descriptor to file
    int next_id = 0;

    explicit Model(const std::map<std::string, std::pair<int, std::string>>& start) {
        // What was in the folder at the start counts as synced, names and bytes alike. New files
        // are numbered from above the highest number in use.
        for (const auto& [name, file] : start) {
            files[file.first] = {file.second, file.second};
            names[name] = file.first;
            next_id = std::max(next_id, file.first + 1);
        }
        durable_names = names;
    }

    Content current(const std::string& name) const {
        const auto at = names.find(name);
        return at == names.end() ? Content() : Content(files.at(at->second).current);
    }

    void apply(const FileOp& op) {
        // Failed operations, among them opens, renames and unlinks of paths outside the folder,
        // leave the model as it is.
        if (op.failed) {
            return;
        }
        switch (op.kind) {
        case FileOp::Create:
            // The new file starts empty and its name is only pending: until the folder is synced,
            // a cut may leave the file without a name, even if its bytes were synced.
            files[next_id] = {};
            names[op.name] = next_id;
            pending.push_back({FileOp::Create, op.name, {}, next_id});
            open[op.fd] = next_id++;
            break;
        case FileOp::Open:
            open[op.fd] = names.at(op.name);
            // Only the current bytes go; the synced ones stay, since a cut may still bring them
            // back.
            if (op.truncates) {
                files[open[op.fd]].current.clear();
            }
            break;
        case FileOp::Write: {
            std::string& bytes = files[open.at(op.fd)].current;
            const auto end = static_cast<std::size_t>(op.offset) + op.bytes.size();
            // A write beyond the end leaves zeros in the gap: 4 bytes at offset 12 of a 10-byte
            // file make it 16 bytes long, with zeros at 10 and 11.
            if (bytes.size() < end) {
                bytes.resize(end, '\0');
            }
            bytes.replace(static_cast<std::size_t>(op.offset), op.bytes.size(), op.bytes);
            break;
        }
        case FileOp::Truncate:
            files[open.at(op.fd)].current.resize(static_cast<std::size_t>(op.offset), '\0');
            break;
        case FileOp::SyncFile:
            // A descriptor the model has no file for is passed over, such as that of a folder
            // other than the recorded one.
            if (const auto at = open.find(op.fd); at != open.end()) {
                files[at->second].synced = files[at->second].current;
            }
            break;
        case FileOp::SyncFolder:
            // One sync of the folder settles all name changes so far, so nothing before it needs
            // to be tried in subsets any more.
            durable_names = names;
            pending.clear();
            break;
        case FileOp::Close:
            open.erase(op.fd);
            break;
        case FileOp::Rename:
            // The target name now leads to the moved file. A file it led to before keeps its entry
            // in files, for the cuts in which this rename did not reach the disk.
            if (const auto at = names.find(op.name); at != names.end()) {
                const int id = at->second;
                names.erase(at);
                names[op.to] = id;
                pending.push_back({FileOp::Rename, op.name, op.to, id});
            }
            break;
        case FileOp::Unlink:
            names.erase(op.name);
            pending.push_back({FileOp::Unlink, op.name, {}, -1});
            break;
        case FileOp::OpenFolder:
        case FileOp::Other:
            break;
        }
    }
};

// Every content a file may have after a cut, from its synced bytes and its current ones.
std::set<std::string> possible_contents(const std::string& synced, const std::string& current) {
    std::set<std::string> out{synced, current};
    const std::size_t shortest = std::min(synced.size(), current.size());
    const std::size_t longest = std::max(synced.size(), current.size());
    // Each cut divides the file into a new and an old part, tried both ways round. With 5000
    // synced and 9000 current bytes the cuts are 0, 4096, 8192 and 12288; the last lies past the
    // end, so one side covers the whole file. At 4096 the first block may be new and the rest old,
    // with a length of 5000 or 9000.
    for (std::size_t cut = 0; cut < longest + kBlock; cut += kBlock) {
        for (const bool new_first : {true, false}) {
            // A file that grows reaches the disk block by block; none ends up shorter than both its lengths.
            for (const std::size_t length : {synced.size(), current.size(), std::clamp(cut, shortest, longest)}) {
                std::string bytes(length, '\0');
                for (std::size_t i = 0; i < length; ++i) {
                    const bool is_new = new_first ? i < cut : i >= cut;
                    // A place past the end of the current bytes takes the synced byte, if there is
                    // one. A place that the chosen side has no byte for stays zero, as when the
                    // length has grown on the disk but the data has not arrived.
                    if (is_new && i < current.size()) {
                        bytes[i] = current[i];
                    } else if (i < synced.size()) {
                        bytes[i] = synced[i];
                    }
                }
                out.insert(std::move(bytes));
            }
        }
    }
    return out;
}

// The on-disk states a cut at this moment may leave: name to content.
std::set<std::map<std::string, std::string>> states_after_cut(const Model& model) {
    std::set<std::map<std::string, std::string>> states;
    const std::size_t changes = model.pending.size();
    // The number of subsets doubles with each pending change; 16 already give 65536, each
    // multiplied by the contents its files may have.
    if (changes > 16) {
        throw std::runtime_error("too many name changes between two syncs of the folder to try every subset");
    }
    // Bit k of the mask says whether pending change k reached the disk. Those that did are applied
    // in their original order, on top of the names that are certain.
    for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << changes); ++mask) {
        std::map<std::string, int> names = model.durable_names;
        for (std::size_t k = 0; k < changes; ++k) {
            if ((mask & (std::uint32_t{1} << k)) == 0) {
                continue;
            }
            const Model::NameChange& change = model.pending[k];
            if (change.kind == FileOp::Create) {
                names[change.name] = change.id;
            } else if (change.kind == FileOp::Rename) {
                // The source name may be absent because the change that created it is not in this
                // subset; the rename then does nothing. With a create and a rename pending, mask 2
                // therefore gives the same names as mask 0.
                if (const auto at = names.find(change.name); at != names.end()) {
                    const int id = at->second;
                    names.erase(at);
                    names[change.to] = id;
                }
            } else {
                names.erase(change.name);
            }
        }
        // Each file that is named and not yet synced takes each of its possible contents, in every combination.
        std::map<int, std::set<std::string>> choices;
        // The choice is made per file number, so two names of one file show the same content in
        // each state.
        for (const auto& [name, id] : names) {
            const Model::File& file = model.files.at(id);
            if (!choices.contains(id)) {
                choices[id] = file.synced == file.current ? std::set<std::string>{file.synced}
                                                          : possible_contents(file.synced, file.current);
            }
        }
        // Starts from one empty pick and multiplies it file by file: two files with 2 and 3
        // possible contents end in 6 picks. With no files the empty pick remains, and gives the
        // state of an empty folder.
        std::vector<std::map<int, std::string>> picks{{}};
        for (const auto& [id, contents] : choices) {
            std::vector<std::map<int, std::string>> next;
            for (const auto& pick : picks) {
                for (const std::string& content : contents) {
                    auto extended = pick;
                    extended[id] = content;
                    next.push_back(std::move(extended));
                }
            }
            picks = std::move(next);
        }
        for (const auto& pick : picks) {
            std::map<std::string, std::string> state;
            for (const auto& [name, id] : names) {
                state[name] = pick.at(id);
            }
            // Different subsets and picks often come to the same state; the set keeps it once, so
            // it is built and counted once for this cut.
            states.insert(std::move(state));
        }
    }
    return states;
}

// Builds the state as real files in a fresh folder and reads the watched file back from there.
Content built_and_read(const std::map<std::string, std::string>& state, const std::string& name,
                       const fs::path& scratch, std::size_t serial) {
    const fs::path folder = scratch / ("state-" + std::to_string(serial));
    fs::create_directories(folder);
    for (const auto& [file, bytes] : state) {
        // The stream closes at the end of each round, so the bytes are written out before the file
        // is read back below.
        std::ofstream out(folder / file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Content found;
    // Tells a missing file, which gives no content, from an empty one, which gives an empty
    // string.
    if (fs::exists(folder / name)) {
        found = read_bytes(folder / name);
    }
    fs::remove_all(folder);
    return found;
}

std::string describe(const Content& content) {
    if (!content) {
        return "missing";
    }
    std::string shown = content->substr(0, 24);
    // Control characters, line ends among them, become dots so that an example stays on one line.
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = '.';
        }
    }
    return std::to_string(content->size()) + " bytes \"" + shown + (content->size() > 24 ? "...\"" : "\"");
}

// The lines of a file, each with its line end (CR LF or LF) taken off; a last line without one counts only whole.
std::vector<std::string_view> whole_lines(std::string_view bytes) {
    // The lines are views into bytes, which must outlive them. "a\r\nb\nc" gives "a" and "b"; "c"
    // is left out because its line end is missing.
    std::vector<std::string_view> lines;
    for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
        std::string_view line = bytes.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

// Reports whether found begins with every line of old, whatever the line ends of either; a missing file holds none.
bool keeps_old_lines(const Content& found, const Content& old) {
    if (!old) {
        return true;
    }
    if (!found) {
        return false;
    }
    const auto kept = whole_lines(*found);
    const auto wanted = whole_lines(*old);
    // The count is compared first, since equal() reads as many lines from kept as wanted has.
    return kept.size() >= wanted.size() && std::equal(wanted.begin(), wanted.end(), kept.begin());
}

const char* kind_name(FileOp::Kind kind) {
    // Indexed by the value of the kind, so the names must stay in the order of the enumerators of
    // FileOp::Kind, with one for each.
    static constexpr const char* kNames[] = {"open folder", "create", "open",   "write",  "truncate", "sync file",
                                             "sync folder", "close",  "rename", "unlink", "other"};
    return kNames[kind];
}

// A save of the watched file: the operations from opening the folder (or the file itself, in place) to closing it.
struct Save {
    // Both are indexes into the recorded operations, and last is the closing one itself.
    std::size_t first, last;
    bool in_place;
    // The content of the watched file once the save had closed, which is what a reader should find
    // from then on.
    Content wrote;
};

// Replays the whole log and pairs each opening with the close of the same descriptor. With open
// folder, create, write, sync file, close, rename, sync folder and close folder as operations 0 to
// 7, the save runs from 0 to 7; the close at 4 ends nothing, as a create starts no entry. The
// saves come out in the order in which they closed.
std::vector<Save> saves_of(const RecordingFileOps& recording, const std::string& name) {
    const std::vector<FileOp>& ops = recording.ops();
    Model model(recording.start());
    std::vector<Save> saves;
    struct Open {
        std::size_t first;
        bool in_place, targets;
    };
    std::map<int, Open> running;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const FileOp& op = ops[i];
        // Applied before the operation is looked at, so that at a close the model already shows
        // what the save left.
        model.apply(op);
        if (op.failed) {
            continue;
        }
        // An open folder counts as a possible save by replacement; it becomes one for the watched
        // file only when something is renamed to that name before the folder is closed.
        if (op.kind == FileOp::OpenFolder) {
            running[op.fd] = {i, false, false};
        } else if (op.kind == FileOp::Open && !op.truncates) {
            running[op.fd] = {i, true, op.name == name};
        } else if (op.kind == FileOp::Rename && op.to == name) {
            // A rename does not say which folder descriptor it belongs to, so it marks each save
            // by replacement still running.
            for (auto& entry : running) {
                entry.second.targets = entry.second.targets || !entry.second.in_place;
            }
        } else if (op.kind == FileOp::Close) {
            if (const auto at = running.find(op.fd); at != running.end()) {
                if (at->second.targets) {
                    saves.push_back({at->second.first, i, at->second.in_place, model.current(name)});
                }
                running.erase(at);
            }
        }
    }
    return saves;
}

} // namespace

RecordingFileOps::RecordingFileOps(fs::path folder) : folder_(fs::weakly_canonical(folder)) {
    std::map<std::pair<dev_t, ino_t>, int> ids;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        struct stat info {};
        if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &info) != 0) {
            continue;
        }
        const auto key = std::make_pair(info.st_dev, info.st_ino);
        // Names with the same device and inode are one file and share a number. The size is taken
        // before the insertion, so new files get 0, 1, 2 and so on, and a known key keeps the
        // number it has.
        const int id = ids.emplace(key, static_cast<int>(ids.size())).first->second;
        start_[entry.path().filename().string()] = {id, read_bytes(entry.path())};
    }
}

std::optional<std::string> RecordingFileOps::name_in_folder(const char* path) const {
    // Resolving weakly also works for a path that does not exist, which rename() and unlink()
    // need, as they ask for the name after the file has gone from it.
    const fs::path full = fs::weakly_canonical(fs::absolute(path));
    // Only entries directly in the folder have a name here; one in a subfolder gives nothing, like
    // a path elsewhere.
    if (full.parent_path() != folder_) {
        return std::nullopt;
    }
    return full.filename().string();
}

int RecordingFileOps::open(const char* path, int flags, int mode) {
    if ((flags & O_DIRECTORY) != 0) {
        const int fd = ::open(path, flags, mode);
        FileOp op = op_of(FileOp::OpenFolder, fd);
        // Another folder is opened for real but logged as failed and left out of folder_fds_, so
        // that syncing it does not settle the names of the recorded one.
        op.failed = fd < 0 || fs::weakly_canonical(path) != folder_;
        ops_.push_back(op);
        if (!op.failed) {
            folder_fds_.push_back(fd);
        }
        return fd;
    }
    const auto name = name_in_folder(path);
    struct stat info {};
    // Has to be asked before the open: afterwards a file made by O_CREAT could not be told from
    // one that was there.
    const bool existed = ::lstat(path, &info) == 0;
    FileOp op = op_of(existed || (flags & O_CREAT) == 0 ? FileOp::Open : FileOp::Create);
    op.name = name.value_or(path);
    op.truncates = (flags & O_TRUNC) != 0;
    int fd = -1;
    // Acts as a folder in which no new file may be made, while existing files still open as usual.
    if (op.kind == FileOp::Create && refuse_new_files) {
        errno = EACCES;
    } else {
        fd = ::open(path, flags, mode);
    }
    // Logging may change errno, so the value is kept and put back for the caller, here and in the
    // wrappers below.
    const int error = errno;
    op.fd = fd;
    op.failed = fd < 0 || !name;
    ops_.push_back(op);
    errno = error;
    return fd;
}

long RecordingFileOps::write(int fd, const void* data, unsigned long size) {
    const long done = ::write(fd, data, size);
    const int error = errno;
    FileOp op = op_of(FileOp::Write, fd);
    op.failed = done <= 0;
    if (done > 0) {
        // The position after the write less the bytes written is where it began: at position 150
        // after writing 50 bytes, the offset is 100. Only the bytes that were really taken are
        // logged, so a short write is replayed as short.
        op.offset = static_cast<long long>(::lseek(fd, 0, SEEK_CUR)) - done;
        op.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(done));
    }
    ops_.push_back(std::move(op));
    errno = error;
    return done;
}

int RecordingFileOps::fsync(int fd) {
    const bool folder = std::find(folder_fds_.begin(), folder_fds_.end(), fd) != folder_fds_.end();
    // A skipped sync reports success but is neither done nor logged, so the caller goes on while
    // the model still treats the bytes or names as unsynced.
    if (folder ? skip_folder_sync : skip_file_sync) {
        return 0;
    }
    const int result = ::fsync(fd);
    const int error = errno;
    FileOp op = op_of(folder ? FileOp::SyncFolder : FileOp::SyncFile, fd);
    op.failed = result != 0;
    ops_.push_back(op);
    errno = error;
    return result;
}

int RecordingFileOps::close(int fd) {
    // The system may give the same number to the next file opened, whose sync would then be taken
    // for one of the folder.
    folder_fds_.erase(std::remove(folder_fds_.begin(), folder_fds_.end(), fd), folder_fds_.end());
    ops_.push_back(op_of(FileOp::Close, fd));
    return ::close(fd);
}

int RecordingFileOps::rename(const char* from, const char* to) {
    const int result = ::rename(from, to);
    const int error = errno;
    FileOp op = op_of(FileOp::Rename);
    const auto from_name = name_in_folder(from);
    const auto to_name = name_in_folder(to);
    op.name = from_name.value_or(from);
    op.to = to_name.value_or(to);
    // A move into or out of the folder is logged as failed, though it took place, and the model
    // passes over it.
    op.failed = result != 0 || !from_name || !to_name;
    ops_.push_back(op);
    errno = error;
    return result;
}

int RecordingFileOps::unlink(const char* path) {
    const int result = ::unlink(path);
    const int error = errno;
    FileOp op = op_of(FileOp::Unlink);
    const auto name = name_in_folder(path);
    op.name = name.value_or(path);
    op.failed = result != 0 || !name;
    ops_.push_back(op);
    errno = error;
    return result;
}

int RecordingFileOps::fchmod(int fd, unsigned mode) {
    // A change of mode alters neither bytes nor names in the model, but its entry adds one more
    // point at which the power may be cut.
    ops_.push_back(op_of(FileOp::Other, fd));
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

int RecordingFileOps::ftruncate(int fd, long long length) {
    const int result = ::ftruncate(fd, static_cast<off_t>(length));
    const int error = errno;
    FileOp op = op_of(FileOp::Truncate, fd);
    // For a truncation the offset field carries the new length, which is how Model::apply() reads
    // it.
    op.offset = length;
    op.failed = result != 0;
    ops_.push_back(op);
    errno = error;
    return result;
}

std::string PowerCutReport::summary(const std::string& save_point) const {
    std::string line = "power cuts: " + save_point + ": " + std::to_string(states) + " crash states at " +
                       std::to_string(points) + " points, " + std::to_string(saves) + " saves";
    if (saves_in_place > 0) {
        line += " (" + std::to_string(saves_in_place) + " in place)";
    }
    line += ", " + std::to_string(bad) + " with a mixed or lost file";
    // Damage by saves in place is counted apart from bad, and is mentioned only when there was
    // such a save.
    if (saves_in_place > 0) {
        line += ", " + std::to_string(unsafe_in_place) + " mixed or cut short by a save in place" +
                (in_place_keeps_old ? " (each still begins with the old content)"
                                    : " (" + std::to_string(in_place_lost_lines) + " lose old lines)");
    }
    return line;
}

PowerCutReport check_power_cuts(const RecordingFileOps& recording, const std::string& name, const fs::path& scratch) {
    const std::vector<FileOp>& ops = recording.ops();
    // The saves have to be known before the replay below, as a cut in the middle of one must be
    // compared with the content it will have written.
    const std::vector<Save> saves = saves_of(recording, name);
    PowerCutReport report;
    report.saves = saves.size();
    report.saves_in_place =
        static_cast<std::size_t>(std::count_if(saves.begin(), saves.end(), [](const Save& s) { return s.in_place; }));

    Model model(recording.start());
    // What the file must still be while no save has finished; it has no content if the file was
    // not there at the start.
    const Content before = model.current(name);
    std::size_t serial = 0;
    // Runs to ops.size() inclusive, so 8 operations give 9 points, from before the first to after
    // the last.
    for (std::size_t cut = 0; cut <= ops.size(); ++cut) {
        // The cut comes after ops [0, cut): saves whose last operation is among them have returned.
        if (cut > 0) {
            model.apply(ops[cut - 1]);
        }
        Content settled = before;
        const Save* running = nullptr;
        for (const Save& save : saves) {
            // For a save from operation 0 to 7, cut 0 accepts only the earlier content, cuts 1 to
            // 7 accept the earlier or the new one, and from cut 8 on only the new one passes. Of
            // several finished saves the last in the list wins, which is the one that closed last.
            if (save.last < cut) {
                settled = save.wrote;
            } else if (save.first < cut) {
                running = &save;
            }
        }
        ++report.points;
        for (const auto& state : states_after_cut(model)) {
            ++report.states;
            const Content found = built_and_read(state, name, scratch, serial++);
            // A missing file passes as well if the accepted content is itself missing, as before
            // the first save of a new file.
            if (found == settled || (running != nullptr && found == running->wrote)) {
                continue;
            }
            // Overwriting a file where it stands can leave a mixture, so such states are counted
            // by themselves, and then measured by how much of the old content they keep.
            if (running != nullptr && running->in_place) {
                ++report.unsafe_in_place;
                // One state that does not begin with all the old bytes turns this off for the rest
                // of the run.
                report.in_place_keeps_old =
                    report.in_place_keeps_old && found && settled && found->starts_with(*settled);
                // Milder than the comparison of bytes above: a file whose line ends changed but
                // whose old lines are all there is not counted.
                if (!keeps_old_lines(found, settled)) {
                    ++report.in_place_lost_lines;
                }
                continue;
            }
            ++report.bad;
            if (report.examples.size() < kExamples) {
                // At cut 0 there is no operation before the cut to name, and ops[cut - 1] would
                // lie outside the list.
                const std::string after =
                    cut == 0 ? std::string("before the first operation")
                             : "after operation " + std::to_string(cut) + " (" + kind_name(ops[cut - 1].kind) + ")";
                report.examples.push_back("cut " + after + ": " + name + " is " + describe(found) + ", expected " +
                                          describe(settled) +
                                          (running != nullptr ? " or " + describe(running->wrote) : ""));
            }
        }
    }
    return report;
}

} // namespace vessa::test
