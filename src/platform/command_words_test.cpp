/*
 * Checks the splitter against a table of lines, each with the words it must give, or no value
 * where the line must be refused.
 */
#include "platform/command_words.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandWords, SplitsAsAShellWouldWithoutExpanding) {
  struct Case {
    const char* line;
    std::optional<Words> words;
  };
  // The empty line must give an empty list, which differs from the refusals at the end. In 'it\'
  // the second quote closes the word, since a backslash is ordinary inside single quotes.
  const Case cases[] = {
      {"ffplay", Words{"ffplay"}},
      {"  ffplay   -nodisp\t-autoexit ", Words{"ffplay", "-nodisp", "-autoexit"}},
      {"", Words{}},
      {"'/opt/my player/play' -q", Words{"/opt/my player/play", "-q"}},
      {"\"/opt/my player/play\" -v \"a \\\"b\\\" \\\\ \\n\"",
       Words{"/opt/my player/play", "-v", "a \"b\" \\ \\n"}},
      {"/opt/my\\ player/play", Words{"/opt/my player/play"}},
      {"play '$HOME' \"`x`\"", Words{"play", "$HOME", "`x`"}},
      {"a''b \"\"", Words{"ab", ""}},
      {"'it\\'", Words{"it\\"}},
      {"play 'open", std::nullopt},
      {"play \"open", std::nullopt},
      {"play \\", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandWords(c.line), c.words) << c.line;
  }
}

}  // namespace
}  // namespace platform
