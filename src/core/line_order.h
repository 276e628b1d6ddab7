#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The order of a sort of the memory's lines, and of nothing else the locale decides: how two lines compare comes from
// outside, as a collation, so that the core needs no locale library.
namespace vessa {

/// How lines compare in a sort: each has a key whose bytes compare as the lines do, of which the sort keeps only the
/// first kHeadSize bytes, and lines whose heads are alike are compared whole. Each part of a sort has a collation of
/// its own, used by one thread at a time.
class LineCollation {
public:
    /// The bytes of a key that a sort keeps for each line.
    static constexpr std::size_t kHeadSize = 16;

    virtual ~LineCollation() = default;
    /// Writes the first bytes of a non-empty line's key, up to kHeadSize, and returns the key's size (at least 1; past
    /// kHeadSize it need only tell that the key goes on); ascii tells that the line is plain ASCII.
    virtual std::size_t key_head(std::string_view line, bool ascii, std::uint8_t (&head)[kHeadSize]) = 0;
    /// Returns <0, 0 or >0 as two non-empty lines compare whose key heads are alike and not both whole.
    virtual int compare(std::string_view a, bool a_ascii, std::string_view b, bool b_ascii) = 0;
};

/// Returns in how many parts a sort of `lines` lines goes: one a core, up to eight, of at least lines_per_part each.
std::size_t sort_parts(std::size_t lines, std::size_t lines_per_part);

/// Returns the indices of lines in the order of the collations, keeping only the first, in the given order, of lines
/// that compare equal; the empty line comes first and equals no other. The lines are cut in collations.size() parts,
/// each sorted with its own collation on a thread of its own; a text area's fewer than 2^31 lines.
std::vector<std::uint32_t> sorted_unique_order(std::span<const std::string_view> lines,
                                               std::span<LineCollation* const> collations);

} // namespace vessa
