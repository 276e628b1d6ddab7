#pragma once

// What the fuzz targets share: a check that stops the run on a broken rule, a private scratch folder, and file
// operations without the syncs, which would cost a disk flush per input and prove nothing here.

#include "core/file_write.h"
#include "core/text_file.h"
#include "temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vessa::fuzz {

/// Stops the run with the rule that was broken; libFuzzer keeps the input that did it.
[[noreturn]] inline void broken(const char* rule, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken rule: %s\n", file, line, rule);
    std::abort();
}

#define FUZZ_CHECK(rule) ((rule) ? void(0) : ::vessa::fuzz::broken(#rule, __FILE__, __LINE__))

/// Cuts text at every LF, keeping the piece after the last one (empty when text ends in LF).
inline std::vector<std::string_view> pieces_at_lf(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

/// Returns a folder of this process's own, made at the first call and removed at exit, in memory where possible.
inline const std::filesystem::path& scratch_folder() {
    static const test::TempFolder folder("vessa-fuzz", false, test::TempFolder::Place::Memory);
    return folder.path();
}

/// The real calls, except that syncing succeeds without touching the disk.
class UnsyncedFileOps final : public FileOps {
public:
    int fsync(int) override { return 0; }
};

} // namespace vessa::fuzz
