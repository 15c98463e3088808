/// The script `apply` reads, as Windows users write it: one command a line, LF or CR LF line
/// ends, in UTF-8 (with or without a byte order mark) or UTF-16 (little- or big-endian, with
/// its byte order mark, as PowerShell writes a redirection). A line that is not UTF-8 is read
/// in the system's ANSI code page (code_page.h; Notepad's "ANSI", a batch file from an older
/// editor) and marked as such, so that its names are looked up by their UTF-8 spelling, the
/// one the file system opens. Blank lines and lines beginning with "#" are left out. The lines
/// of a batch file that are not commands of ours ("@echo off", "rem …", ":: …", "pause",
/// "cls") are kept as skipped lines, so that a batch file of drevmark commands applies as it
/// stands. A line's words are separated by blanks; a double-quoted word may hold blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drevbank {

struct ScriptLine {
  int number = 0;  // counted from 1, comments and blank lines included
  std::vector<std::string> words;
  bool skipped = false;   // a batch file's line that is no command
  bool codePage = false;  // not UTF-8: read in the ANSI code page
  /// A redirection of the console outside quotes (`>`, `>>`, `2>` …), from its operator to
  /// the line's end; empty when there is none.
  std::string redirection;
};

/// The lines of a script's bytes.
std::vector<ScriptLine> ReadScript(std::string_view bytes);

/// The words of one line: blanks (spaces and tabs) separate them, and a double-quoted part
/// of a word may hold blanks; the quotes themselves are not part of the word.
std::vector<std::string> SplitWords(std::string_view line);

/// Whether `word` (the first of a line, a batch file's "@" before it left off) names
/// drevmark's program: `drevmark` or `drevmark.exe` in any case, alone or at the end of a
/// path (`.\drevmark.exe`, `C:\NHL 2003\drevmark.exe`).
bool IsDrevmarkProgram(std::string_view word);

}  // namespace drevbank
