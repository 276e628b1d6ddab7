#pragma once

#include <cstring>
#include <string_view>
#include <utility>

// Cutting a text into lines without copying them: each line is a view into the text, so that a memory of millions of
// lines is cut without an allocation a line.
namespace vessa {

/// Which bytes end a line.
enum class LineBreaks {
    All,      // CR LF, lone LF and lone CR, as knowledge files are read
    LfOrCrLf, // LF, with the CR right before it; any other CR belongs to its line
    LfOnly,   // LF alone; every CR belongs to its line
};

/// What follows the last line break of a text.
enum class AfterLastBreak {
    Nothing,   // a final break ends the last line: n lines each followed by a break make n lines, and "" none
    EmptyLine, // an empty line: n breaks cut a text into n + 1 pieces, and "" is one empty piece
};

/// Cuts a text into lines at the given breaks, one line a call.
template <LineBreaks Breaks = LineBreaks::All, AfterLastBreak After = AfterLastBreak::Nothing> class LineCutter {
public:
    /// Starts cutting text, which must outlive the cutter and the lines it gives.
    explicit LineCutter(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    /// Sets line to the next line, a view without its break, and returns true; returns false after the last line.
    bool next(std::string_view& line) {
        if constexpr (Breaks == LineBreaks::All) {
            return next_at_any_break(line);
        } else {
            if (p_ >= end_) {
                return last_empty_line(line);
            }
            const char* const begin = p_;
            const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(end_ - begin));
            if (found == nullptr) {
                p_ = end_;
                return give(line, begin, end_, false);
            }
            const char* const lf = static_cast<const char*>(found);
            p_ = lf + 1;
            const bool crlf = Breaks == LineBreaks::LfOrCrLf && lf > begin && lf[-1] == '\r';
            return give(line, begin, crlf ? lf - 1 : lf, true);
        }
    }

private:
    bool next_at_any_break(std::string_view& line) {
        for (;;) {
            if (!in_range_) {
                if (p_ >= end_) {
                    return last_empty_line(line);
                }
                // Up to the next LF; a CR right before it belongs to a CR LF, every other CR ends a line of its own.
                // Two searches for the common bytes rather than a test of every byte.
                const void* found = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
                lf_ = found ? static_cast<const char*>(found) : end_;
                stop_ = (lf_ < end_ && lf_ > p_ && lf_[-1] == '\r') ? lf_ - 1 : lf_;
                in_range_ = true;
            }
            if (const void* cr = std::memchr(p_, '\r', static_cast<std::size_t>(stop_ - p_))) {
                const char* const begin = std::exchange(p_, static_cast<const char*>(cr) + 1);
                return give(line, begin, static_cast<const char*>(cr), true);
            }
            in_range_ = false;
            const char* const begin = std::exchange(p_, lf_ < end_ ? lf_ + 1 : end_);
            if (lf_ < end_ || begin < stop_) {
                return give(line, begin, stop_, lf_ < end_);
            }
        }
    }

    bool give(std::string_view& line, const char* begin, const char* end, bool broken) {
        line = std::string_view(begin, static_cast<std::size_t>(end - begin));
        if constexpr (After == AfterLastBreak::EmptyLine) {
            empty_line_left_ = broken;
        }
        return true;
    }

    bool last_empty_line(std::string_view& line) {
        if constexpr (After == AfterLastBreak::EmptyLine) {
            if (empty_line_left_) {
                empty_line_left_ = false;
                line = std::string_view(end_, 0);
                return true;
            }
        }
        return false;
    }

    const char* p_;
    const char* end_;
    const char* lf_ = nullptr;    // All: the LF that ends the current range, or end_
    const char* stop_ = nullptr;  // All: where the range's last line ends, its LF or the CR of its CR LF
    bool in_range_ = false;       // All: between the lines of one range
    bool empty_line_left_ = true; // EmptyLine: the text so far is empty or ends in a break
};

/// Calls on_line(begin, end) for each line of text as LineCutter<Breaks> cuts it, without an indirect call.
template <LineBreaks Breaks = LineBreaks::All, class OnLine> void scan_lines(std::string_view text, OnLine&& on_line) {
    LineCutter<Breaks> cut(text);
    for (std::string_view line; cut.next(line);) {
        on_line(line.data(), line.data() + line.size());
    }
}

} // namespace vessa
