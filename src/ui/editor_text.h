#pragma once

// The memory editor's text: lines to and from the text area, and the lines sorted without duplicates. Qt Core only,
// so that the sort can be fuzzed without a window.

#include <QString>

#include <string>
#include <vector>

class QCollator;

namespace vessa::ui {

/// Makes the text of a text area from lines, each ended by LF as in a file, so an empty last line survives.
QString textOfLines(const std::vector<std::string>& lines);

/// Cuts a text area's text into UTF-8 lines; a single line break at the very end adds no empty line.
std::vector<std::string> linesOfText(const QString& text);

/// Sorts lines by the collator and keeps only the first, in the given order, of lines that compare equal.
std::vector<std::string> sortedUniqueLines(std::vector<std::string> lines, const QCollator& collator);

} // namespace vessa::ui
