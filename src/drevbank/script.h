/// The script `apply` reads: UTF-8 text with LF or CR LF line ends, one command a line.
/// Blank lines and lines beginning with "#" are left out. The lines of a batch file that
/// are not commands of ours ("@echo off", "rem …", ":: …", "pause", "cls") are kept as
/// skipped lines, so that a batch file of drevmark commands applies as it stands. A line's
/// words are separated by blanks; a double-quoted word may hold blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drevbank {

struct ScriptLine {
  int number = 0;  // counted from 1, comments and blank lines included
  std::vector<std::string> words;
  bool skipped = false;  // a batch file's line that is no command
};

std::vector<ScriptLine> ReadScript(std::string_view text);

/// The words of one line: blanks (spaces and tabs) separate them, and a double-quoted part
/// of a word may hold blanks; the quotes themselves are not part of the word.
std::vector<std::string> SplitWords(std::string_view line);

}  // namespace drevbank
