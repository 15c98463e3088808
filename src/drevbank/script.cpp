/*
 * Turns a script's raw bytes into numbered lines of words. ReadScript first settles the encoding
 * of the whole text, then cuts it at line feeds and takes each line through trimming, a code page
 * conversion if it is not UTF-8, word splitting, and the tests for batch file lines and
 * redirections. The helpers keep no state between calls; they work on views, so the strings that
 * hold converted text must outlive the views onto them.
 */
#include "drevbank/script.h"

#include "platform/code_page.h"
#include "platform/utf8_text.h"

namespace drevbank {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         StartsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

/// UTF-16 text (after its byte order mark) as UTF-8; a surrogate without its pair and a last
/// odd byte become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // Reads the two bytes at `at` and `at + 1`; the caller makes sure that both exist.
  auto unit = [&](std::size_t at) -> char32_t {
    const unsigned char a = static_cast<unsigned char>(bytes[at]);
    const unsigned char b = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    char32_t point = unit(at);
    // A high surrogate is joined only when a whole second unit follows; otherwise it falls through
    // to U+FFFD below.
    if (point >= 0xD800 && point <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For the units D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600. The
        // extra step of 2 then passes over the low surrogate.
        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    platform::AppendUtf8(text, point >= 0xD800 && point <= 0xDFFF ? 0xFFFD : point);
  }
  if (at < bytes.size()) platform::AppendUtf8(text, 0xFFFD);
  return text;
}

/// The redirection in `line` outside double quotes: from its operator (with the number of
/// the stream it redirects, when one begins the word) to the end; empty when there is none.
std::string Redirection(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (quoted || line[i] != '>') continue;
    std::size_t start = i;
    // In `snd 2> x` the 2 stands alone and belongs to the operator; in `snd2> x` it ends a word,
    // so the result begins at `>`.
    if (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9' &&
        (start == 1 || Blank(line[start - 2]))) {
      --start;
    }
    std::string_view redirection = line.substr(start);
    while (!redirection.empty() && Blank(redirection.back())) redirection.remove_suffix(1);
    return std::string(redirection);
  }
  return {};
}

/// Whether `line` (without leading blanks) is one of a batch file's lines that are no
/// command: a comment, echo switched off or on, a pause, a cleared screen.
bool BatchFileLine(std::string_view line) {
  if (line.substr(0, 2) == "::") return true;
  if (!line.empty() && line[0] == '@') line.remove_prefix(1);
  while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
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
    // A quote switches the state in mid-word too: `"a b"c` is the one word `a bc`, `""` is an
    // empty word, and a quote left open runs to the line's end.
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

bool IsDrevmarkProgram(std::string_view word) {
  for (std::string_view name : {"drevmark", "drevmark.exe"}) {
    if (word.size() == name.size() && StartsWithIgnoringCase(word, name)) return true;
    for (char separator : {'\\', '/'}) {
      // The separator is part of the suffix, so `xdrevmark.exe` does not match.
      if (EndsWithIgnoringCase(word, std::string(1, separator) + std::string(name))) return true;
    }
  }
  return false;
}

std::vector<ScriptLine> ReadScript(std::string_view bytes) {
  std::string decoded;
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);  // UTF-8's byte order mark
  } else if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    decoded = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
    text = decoded;
  }
  std::vector<ScriptLine> lines;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before any line is left out, so that numbers agree with those of an editor.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    // Declared outside the `if` because `line` views it until the end of the pass.
    std::string readInCodePage;
    const bool codePage = !platform::IsUtf8(line);
    if (codePage) {
      readInCodePage = platform::AnsiToUtf8(line);
      line = readInCodePage;
    }
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    const bool skipped = BatchFileLine(line);
    // The redirection is sought in `line`, not in the words, which have lost their quotes.
    lines.push_back(
        {number, std::move(words), skipped, codePage, skipped ? "" : Redirection(line)});
  }
  return lines;
}

}  // namespace drevbank
