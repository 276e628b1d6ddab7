// A knowledge file of any bytes through every reader and writer of the program. The first input byte says how many
// bytes at the end are not file content but lines appended before the save (they may hold line breaks or bad UTF-8).

#include "fuzz_support.h"

#include "core_checks.h"

#include "core/memory_store.h"
#include "core/text_encoding.h"
#include "core/text_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vessa;
using test::lines_of;

namespace {

// The room a load leaves for learned lines is a mebibyte at least; mapping and unmapping that for every input cost
// the sanitized build a hundred times the work of the target. A little room is also soon outgrown by the lines
// appended below, which moves the memory, a path that the real room makes rare.
constexpr MemoryStore::Room kSmallRoom{64, 4};

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// What a reader must find in a file written from these lines in this format: a first line that starts like a
// byte-order mark is read as one.
TextList expected_after_save(const std::vector<std::string>& lines, TextFormat format) {
    TextList list;
    list.lines = split(decode_text(encode_text(join_lines_crlf(lines), format), list.format));
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t extra_size = std::min<std::size_t>(data[0], input.size());
    const std::string_view file_bytes = input.substr(0, input.size() - extra_size);
    const std::string_view extra = input.substr(input.size() - extra_size);

    fuzz::UnsyncedFileOps ops;
    const ScopedFileOps use_ops(ops);
    const auto source = fuzz::scratch_folder() / "source.txt";
    const auto saved = fuzz::scratch_folder() / "memory.txt";
    test::write_bytes(source, file_bytes);

    // The general reader and the memory's own fast reader agree on lines and format.
    TextFormat decoded_format;
    const std::vector<std::string> decoded = split(decode_text(file_bytes, decoded_format));
    const TextList list = load_text_list(source);
    FUZZ_CHECK(list.lines == decoded && list.format == decoded_format);
    MemoryStore store(kSmallRoom);
    store.load(source);
    FUZZ_CHECK(lines_of(store) == list.lines && store.format() == list.format);

    // Load, save, load gives the lines back exactly: nothing read is lost or changed by a save.
    save_text_list(list.lines, list.format, saved);
    const TextList again = load_text_list(saved);
    FUZZ_CHECK(again.lines == list.lines && again.format == list.format);

    // The memory writes what the general writer would, and a store that skips re-reading its own file sees what a
    // fresh read sees.
    std::vector<std::string> lines = list.lines;
    for (const std::string& line : split(extra)) {
        store.append(line);
        lines.push_back(line);
    }
    // Lines with breaks inside them come back cut at the breaks.
    if (!extra.empty() && extra.find_first_of("\r\n") != std::string_view::npos) {
        store.append(extra);
        lines.emplace_back(extra);
    }
    store.save(saved);
    FUZZ_CHECK(read_file(saved) == encode_text(join_lines_crlf(lines), list.format));
    MemoryStore fresh(kSmallRoom);
    fresh.load(saved);
    const std::vector<std::string> reread = lines_of(fresh);
    const TextList expected = expected_after_save(lines, list.format);
    FUZZ_CHECK(reread == expected.lines && fresh.format() == expected.format);
    store.load(saved);
    FUZZ_CHECK(lines_of(store) == reread && store.format() == fresh.format());
    FUZZ_CHECK(load_text_list(saved).lines == reread);

    // From the second save on the file no longer changes.
    const std::string first = read_file(saved);
    fresh.save(saved);
    FUZZ_CHECK(read_file(saved) == first || !extra.empty());
    const std::string second = read_file(saved);
    MemoryStore third(kSmallRoom);
    third.load(saved);
    third.save(saved);
    FUZZ_CHECK(read_file(saved) == second);
    return 0;
}
