/*
 * Cuts a script's text into numbered lines of words and marks those a batch file has only for its
 * own sake. ReadScript takes one line at a time, trims it and drops comments, then passes the same
 * trimmed text to SplitWords and to the batch-line test. Nothing is kept between calls, and the
 * words are returned as copies that may outlive the text.
 */
#include "drevbank/script.h"

namespace drevbank {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

/// Whether `line` (without leading blanks) is one of a batch file's lines that are no
/// command: a comment, echo switched off or on, a pause, a cleared screen.
bool BatchFileLine(std::string_view line) {
  if (line.substr(0, 2) == "::") return true;
  if (!line.empty() && line[0] == '@') line.remove_prefix(1);
  while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
  // The whole line must match: "echo off" is skipped, but "echo hello" stays a command.
  auto is = [&](std::string_view word) {
    return line.size() == word.size() && StartsWithIgnoringCase(line, word);
  };
  return is("rem") || StartsWithIgnoringCase(line, "rem ") ||
         StartsWithIgnoringCase(line, "rem\t") || is("pause") || is("cls") || is("echo off") ||
         is("echo on");
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && Blank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    // Quotes toggle inside a word, so a"b c"d is the one word "ab cd"; an unclosed quote runs to
    // the line's end.
    for (; i < line.size() && (quoted || !Blank(line[i])); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        word += line[i];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<ScriptLine> ReadScript(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  std::vector<ScriptLine> lines;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before anything is left out, so numbers match the script's own lines.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> words = SplitWords(line);
    if (!words.empty()) lines.push_back({number, std::move(words), BatchFileLine(line)});
  }
  return lines;
}

}  // namespace drevbank
