/// A command with its arguments given as one line of text (the variable DREVBANK_PLAYER),
/// split into words as a POSIX shell splits a simple command, with no shell run: blanks
/// separate words; single quotes keep everything up to the next one; double quotes keep
/// blanks, and a backslash in them keeps a following `"`, `\`, `$` or `` ` ``; a backslash
/// outside quotes keeps the next character. Nothing is expanded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The words of `line`; none when a quote is left open or a backslash ends the line.
std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line);

}  // namespace platform
