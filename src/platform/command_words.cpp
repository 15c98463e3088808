/*
 * Splits a line in one pass, gathering characters into a word that only an unquoted blank or the
 * line's end finishes, and joins words back into text for display.
 */
#include "platform/command_words.h"

namespace platform {

std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from `word` being empty, so that '' or "" still yields an empty word.
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has unspecified content, so it is emptied before reuse.
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == line.size()) return std::nullopt;
      word += line[i];
    } else if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word += line.substr(i + 1, end - i - 1);
      // The loop's own step then passes the closing quote; the word stays open, so a'b c'd gives
      // "ab cd".
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == line.size()) return std::nullopt;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() &&
            std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word += line[i];
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string CommandLineText(std::string_view program, const std::vector<std::string>& words) {
  std::string text(program);
  for (const std::string& word : words) {
    // Not reversible: a"b is shown as "a"b", which `SplitCommandWords` rejects as an open quote.
    const bool quote = word.empty() || word.find_first_of(" \t\"") != std::string::npos;
    text += quote ? " \"" + word + "\"" : " " + word;
  }
  return text;
}

}  // namespace platform
