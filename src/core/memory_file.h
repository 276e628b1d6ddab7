#pragma once

#include "page_allocator.h"
#include "text_encoding.h"
#include "text_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The memory editor's work with its file: reading it for the text area, saving the text area's lines, and Sort, whose
// order is made while the user looks at the text. Nothing here knows of widgets or of the locale: the text area is
// seen through ShownLines, and how lines compare comes in as a MemoryOrdering.
namespace vessa {

/// How Sort orders the memory's lines; the editor's comes from the user's locale.
class MemoryOrdering {
public:
    virtual ~MemoryOrdering() = default;
    /// Returns the indices of lines in sorted order, keeping only the first, in the given order, of equal lines.
    virtual std::vector<std::uint32_t> sorted_unique(std::span<const std::string_view> lines) const = 0;
    /// Reports whether other puts every set of lines in the same order as this one.
    virtual bool orders_as(const MemoryOrdering& other) const = 0;
};

/// What the editor's text area shows, as the file work reads it; valid until the text area changes.
struct ShownLines {
    /// Sets its argument to each line in turn and returns true, then returns false; each copy starts afresh.
    std::function<bool(std::string_view&)> lines;
    /// The file's text as read, when the text area shows it unchanged and it already is what a save would write.
    std::optional<std::string_view> file_text;
};

/// A memory file's text as the text area takes it: UTF-8, its first line beginning at start.
struct ReadMemory {
    LargeString text;
    std::size_t start = 0;
};

/// How Sort came by the order it wrote.
enum class SortPath {
    Prepared,        // the order prepared while the user looked, with the file still as read: nothing saved first
    PreparedResaved, // the prepared order, after saving the text because the file had changed on the disk
    OrderedNow,      // the text saved and its lines ordered now, as they would read back from the file
    ReadBack,        // the text saved, read back from the file and ordered, as its lines would not read back as shown
};

/// What Sort leaves for the text area.
struct SortResult {
    SortPath path = SortPath::OrderedNow;
    /// The sorted file would not read back as its lines: the text area must read it again; lines is empty then.
    bool reload = false;
    /// The sorted lines, lying in the shown text or in keep, which the text area holds while it shows them.
    LargeVector<std::string_view> lines;
    std::shared_ptr<const void> keep;
};

/// The editor's memory file: the format it was read in, the file's stamp then, and the order Sort would give its lines.
/// One thread uses it; the order is made on others. Every failure is an Error.
class MemoryFile {
public:
    MemoryFile();
    /// Waits for the order being made, whose lines lie in a text that outlives this.
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// Reads path for the text area after letting go of the order of the text read before; keeps its format and stamp.
    ReadMemory read(const std::filesystem::path& path);
    /// Starts ordering the lines of the text just read, when the text area shows it as file_text, on another thread.
    void prepare_order(std::optional<std::string_view> file_text, std::shared_ptr<const MemoryOrdering> ordering);
    /// Saves the shown lines to path in the format last read, crash-safely where it can.
    void save(const ShownLines& shown, const std::filesystem::path& path) const;
    /// Saves the shown lines, writes them to path sorted by ordering without duplicates, and returns what to show.
    SortResult sort(const ShownLines& shown, const std::shared_ptr<const MemoryOrdering>& ordering,
                    const std::filesystem::path& path);
    /// Waits until the order being made is done.
    void wait_for_idle_work();
    /// Returns the format saves write: that of the file last read or sorted.
    TextFormat format() const { return format_; }

private:
    struct SortOrder {
        std::string_view text; // the file's text the lines lie in
        FileStamp stamp;
        std::shared_ptr<const MemoryOrdering> ordering;
        LargeVector<std::string_view> lines;
        std::vector<std::uint32_t> order;
    };
    std::optional<SortOrder> prepared_order(const ShownLines& shown, const MemoryOrdering& ordering);

    // Saves write the encoding and byte-order mark of the file last read, as the text area's lines would.
    TextFormat format_;
    FileStamp stamp_;
    std::future<SortOrder> order_;
};

} // namespace vessa
