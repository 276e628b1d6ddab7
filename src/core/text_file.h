#pragma once

#include "file_write.h"
#include "line_cutter.h"
#include "page_allocator.h"
#include "text_encoding.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reading of the files in the current directory and the lines of the knowledge files; their encodings are
// text_encoding.h's, and saves go through file_write.h.
namespace vessa {

/// Calls on_line for each line of text, cutting at CR LF, lone LF and lone CR; a final break adds no empty line.
void for_each_line(std::string_view text, const std::function<void(std::string_view)>& on_line);

/// Joins lines with CR LF after every line, the last included.
std::string join_lines_crlf(const std::vector<std::string>& lines);

/// Lines of a knowledge file together with the format they were read in.
struct TextList {
    std::vector<std::string> lines;
    TextFormat format;
};

/// What the system says of a file's content: when any field differs, the content may have changed.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// Returns the stamp of path, or nothing when the system cannot tell it.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

/// Reads a whole file; throws Error("Unable to open file \"path\": reason") when it cannot be read.
std::string read_file(const std::filesystem::path& path);

/// Reads a whole file like read_file and reports the stamp it had when the read began; the result has capacity for
/// headroom(size of the file) more bytes, so that what is appended to it later does not move it.
LargeString read_file(const std::filesystem::path& path, FileStamp& stamp,
                      const std::function<std::size_t(std::size_t size)>& headroom = {});

/// Reads a knowledge file into lines under the reading rules.
TextList load_text_list(const std::filesystem::path& path);

/// Writes lines to a knowledge file under the writing rules, crash-safely where it can; reports how.
SaveMode save_text_list(const std::vector<std::string>& lines, TextFormat format, const std::filesystem::path& path);

/// Returns the current directory joined with a fixed file name, formed anew at each access.
std::filesystem::path path_in_cwd(std::string_view name);

/// Reports whether path names an existing regular file (or a link to one).
bool file_exists(const std::filesystem::path& path);

} // namespace vessa
