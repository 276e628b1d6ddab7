#pragma once

// The file operations of a handler's saves, recorded, with one of them failing: what tst_savefaults runs each save
// point under, once for every call it makes.

#include "core/file_write.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa::test {

// How far a save had got when its failing call came.
enum class Stage {
    Untouched, // the old file is untouched
    Mixed,     // in place: the new bytes are over the old ones, but the file was not cut to their length
    Unsynced,  // the new content is in place, but may not survive a crash: still a failure
    Harmless,  // nothing is lost by a folder that fails to close: the save succeeded
    FallsBack  // the folder refused the temporary file, so the save rewrote the file in place and succeeded
};

// The real calls, recorded, with call number failAt failing with error. With lockedFolder, creating a file fails
// with EACCES as in a folder the user may not add files to, while the files in it stay writable. Knows which save
// each call belongs to (a save begins by opening its folder, or the file itself when it is saved in place) and what
// memory.txt held after each save.
class FaultPlan final : public FileOps {
public:
    int failAt = 0;
    int error = 0;
    bool lockedFolder = false;

    int calls = 0;
    std::vector<std::string> targets; // per save: the file it replaced or created, once done
    std::vector<std::optional<QByteArray>> memoryAfter;
    int failedSave = -1;
    Stage failedStage = Stage::Untouched;
    std::string failedCall;
    QByteArray mixed; // what the file holds after a Mixed failure

    int saves() const { return static_cast<int>(targets.size()); }

    int open(const char* path, int flags, int mode) override {
        const bool creating = (flags & O_CREAT) != 0;
        const bool inPlace = !creating && (flags & O_DIRECTORY) == 0 && (flags & O_ACCMODE) == O_WRONLY;
        if ((flags & O_DIRECTORY) != 0 || (inPlace && !fallingBack_)) {
            targets.emplace_back();
            renamed_ = false;
        }
        if (inPlace && fallingBack_ && createFailed_ && failedSave == saves() - 1) {
            failedStage = Stage::FallsBack;
        }
        fallingBack_ = false;
        createFailed_ = false;
        if (inPlace) {
            QFile file(QString::fromLocal8Bit(path));
            before_ = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            written_.clear();
        }
        if (fails(creating ? "create" : "open", Stage::Untouched)) {
            createFailed_ = creating;
            fallingBack_ = creating && (error == EACCES || error == EPERM);
            return -1;
        }
        if (creating && lockedFolder) {
            fallingBack_ = true;
            errno = EACCES;
            return -1;
        }
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 && (flags & O_DIRECTORY) != 0) {
            directory_ = fd;
        }
        if (fd >= 0 && inPlace) {
            inPlace_ = fd;
            inPlacePath_ = path;
        }
        return fd;
    }
    long write(int fd, const void* data, unsigned long size) override {
        const bool over = fd == inPlace_ && !written_.isEmpty();
        if (fails("write", over ? Stage::Mixed : Stage::Untouched)) {
            mixed = written_ + before_.mid(written_.size());
            return -1;
        }
        const long done = ::write(fd, data, size);
        if (fd == inPlace_ && done > 0) {
            written_.append(static_cast<const char*>(data), done);
        }
        return done;
    }
    int ftruncate(int fd, long long length) override {
        if (fails("ftruncate", Stage::Mixed)) {
            mixed = written_ + before_.mid(written_.size());
            return -1;
        }
        return ::ftruncate(fd, length);
    }
    int fsync(int fd) override {
        const bool placed = afterRename(fd) || fd == inPlace_;
        return fails("fsync", placed ? Stage::Unsynced : Stage::Untouched) ? -1 : ::fsync(fd);
    }
    int close(int fd) override {
        const Stage stage = fd == directory_ ? Stage::Harmless : fd == inPlace_ ? Stage::Unsynced : Stage::Untouched;
        const bool failing = fails("close", stage);
        // Linux releases the descriptor even when close reports a failure.
        ::close(fd);
        if (fd == directory_) {
            directory_ = -1;
        }
        if (fd == inPlace_) {
            inPlace_ = -1;
            if (!failing) {
                done(inPlacePath_);
            }
        }
        return failing ? -1 : 0;
    }
    int rename(const char* from, const char* to) override {
        if (fails("rename", Stage::Untouched)) {
            return -1;
        }
        const int result = ::rename(from, to);
        if (result == 0) {
            renamed_ = true;
            done(to);
        }
        return result;
    }
    int unlink(const char* path) override { return fails("unlink", Stage::Untouched) ? -1 : ::unlink(path); }
    int fchmod(int fd, unsigned mode) override {
        return fails("fchmod", Stage::Untouched) ? -1 : ::fchmod(fd, static_cast<mode_t>(mode));
    }

private:
    bool afterRename(int fd) const { return renamed_ && fd == directory_; }
    void done(const std::string& target) {
        targets.back() = target;
        QFile memory(QStringLiteral("memory.txt"));
        memoryAfter.push_back(memory.open(QIODevice::ReadOnly) ? std::optional(memory.readAll()) : std::nullopt);
    }
    bool fails(const char* call, Stage stage) {
        if (++calls != failAt) {
            return false;
        }
        failedSave = saves() - 1;
        failedStage = stage;
        failedCall = call;
        errno = error;
        return true;
    }

    bool renamed_ = false;
    int directory_ = -1;
    int inPlace_ = -1;
    std::string inPlacePath_;
    bool fallingBack_ = false; // a file was refused for lack of permission: an in-place save may follow
    bool createFailed_ = false;
    QByteArray before_, written_;
};

} // namespace vessa::test
