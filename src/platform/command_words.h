/// A command with its arguments given as one line of text (a player a user chose),
/// split into words as a POSIX shell splits a simple command, with no shell run: blanks
/// separate words; single quotes keep everything up to the next one; double quotes keep
/// blanks, and a backslash in them keeps a following `"`, `\`, `$` or `` ` ``; a backslash
/// outside quotes keeps the next character. Nothing is expanded. And the other way, a
/// program's command line as one line of text to show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The words of `line`; none when a quote is left open or a backslash ends the line.
std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line);

/// `program` and its `words` as one line to show (in messages and records), a blank between
/// two: an empty word, or one with a blank, a tab or a '"', in double quotes; nothing escaped.
std::string CommandLineText(std::string_view program, const std::vector<std::string>& words);

}  // namespace platform
