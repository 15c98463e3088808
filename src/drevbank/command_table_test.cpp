// The command table against what users read: the usage text as it has always been, and each
// command's usage line naming exactly the options the parser lets through for it.
#include "drevbank/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drevbank/command_line.h"
#include "drevbank/history_command.h"

namespace drevbank {
namespace {

// The whole list is compared at once, so order, spacing and the number of lines all count.
// Neighbouring literals with no comma between them join into one line: the export entry is two
// literals but one element. A comma added or dropped there changes the element count and fails the
// test.
TEST(CommandTable, UsageTextIsTheOneDrevbankPrints) {
  const std::vector<std::string> expected = {
      "usage: drevbank list    BANK [--category N] [--lang e|g] [--json]",
      "       drevbank info    BANK NUMBER [--category N] [--lang e|g] [--json]",
      "       drevbank play    BANK NUMBER [--variation K] [--category N] [--lang e|g]",
      "       drevbank export  BANK NUMBER|--all [--wav] [--category N] [--numbers A-B] "
      "[--lang e|g] [--out DIR] [--force] [--skip-existing]",
      "       drevbank verify  [BANK] [--lang e|g] [--all] [--json]",
      "       drevbank encode  INPUT.wav OUTPUT --like BANK NUMBER [--category N] [--lang e|g] "
      "[--rate HZ] [--codec C] [--bitrate KBITS] [--force]",
      "       drevbank add     BANK NUMBER SOUND [--wav] [--like NUMBER] [--codec C] "
      "[--bitrate KBITS] [--category N] [--lang e|g] [--no-history] [--json]",
      "       drevbank delete  BANK NUMBER [--category N] [--lang e|g] [--no-history] [--json]",
      "       drevbank replace BANK NUMBER SOUND [--wav] [--codec C] [--bitrate KBITS] "
      "[--category N] [--lang e|g] [--no-history] [--json]",
      "       drevbank rename  BANK OLD NEW [--category N] [--lang e|g] [--dry-run] [--no-history] "
      "[--json]",
      "       drevbank apply   SCRIPT [--dry-run] [--no-history] [--json]",
      "       drevbank history [drop [N] [--dry-run]] [--json]",
      "       drevbank undo    [--dry-run] [--json]",
      "       drevbank compact [BANK] [--lang e|g] [--dry-run] [--no-history] [--json]",
      "       drevbank serve   [--port N] [--no-browser]",
      "       drevbank --help | --version | help COMMAND",
      "BANK is pbp or rink; run drevbank in the game's main folder.",
      "Every command takes --wait SECONDS (how long to wait for a file another program holds;",
      "default 10, 0 fails at once) and --quiet (no progress line on a terminal).",
  };
  EXPECT_EQ(UsageLines(), expected);
}

// Tries each option alone on each command and compares two answers: whether the parser refuses it
// for that command, and whether the usage line names it. A mismatch in either direction fails, so
// an option added to the parser or to the usage text alone shows up here.
TEST(CommandTable, EachUsageLineNamesTheOptionsItsCommandTakes) {
  // Each option with a value the parser checks, so that an allowed option parses.
  const std::pair<const char*, std::vector<std::string>> options[] = {
      {"--category", {"--category", "3"}},
      {"--lang", {"--lang", "e"}},
      {"--json", {"--json"}},
      {"--out", {"--out", "dir"}},
      {"--force", {"--force"}},
      {"--all", {"--all"}},
      {"--wav", {"--wav"}},
      {"--like", {"--like", "5"}},
      {"--variation", {"--variation", "1"}},
      {"--rate", {"--rate", "22050"}},
      {"--dry-run", {"--dry-run"}},
      {"--no-history", {"--no-history"}},
      {"--port", {"--port", "0"}},
      {"--no-browser", {"--no-browser"}},
      {"--numbers", {"--numbers", "1-9"}},
      {"--skip-existing", {"--skip-existing"}},
      {"--codec", {"--codec", "microtalk"}},
      {"--bitrate", {"--bitrate", "34.4"}},
  };
  for (const CommandRow& row : Commands()) {
    // A row may have no usage line. The skip has to come first, because building a std::string
    // from a null pointer is undefined.
    if (row.usage == nullptr) continue;
    const std::string usage = row.usage;
    for (const auto& [name, words] : options) {
      SCOPED_TRACE(std::string(row.name) + " " + name);
      // Only the command, the option and its value are given, not words such as BANK or NUMBER, so
      // the parser may still throw for a missing word.
      std::vector<std::string> line = {row.name};
      line.insert(line.end(), words.begin(), words.end());
      bool refused = false;
      try {
        ParseCommandLine(line);
      } catch (const UsageError& error) {
        // Only this exact message counts as a refusal of the option, for example "--port does not
        // go with 'list'". Any other UsageError leaves refused false. Rewording the parser's
        // message therefore breaks this test for the options a command does not take.
        refused =
            std::string(error.what()) == std::string(name) + " does not go with '" + row.name + "'";
      }
      // The name must be followed by a space or "]", or end the line, so a longer option that
      // starts with the same letters is not taken for it. "[--category N]" matches by the space,
      // "[--json]" by the bracket.
      EXPECT_EQ(!refused, usage.find(std::string(name) + " ") != std::string::npos ||
                              usage.find(std::string(name) + "]") != std::string::npos ||
                              usage.ends_with(name));
    }
  }
}

TEST(CommandTable, EachCommandsHelpShowsItsUsageLineAndARunnableExample) {
  for (const CommandRow& row : Commands()) {
    if (row.usage == nullptr) continue;
    SCOPED_TRACE(row.name);
    const std::vector<std::string> help = HelpLines(row);
    // An ASSERT rather than an EXPECT, since help[0] is read next. Three lines leave room for the
    // usage line, some description and the example.
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(help[0], UsageLine(row));
    // rfind with position 0 can match only at the start, which makes it a prefix test. The space
    // after the name keeps a longer word from passing as the command.
    EXPECT_EQ(help[0].rfind(std::string("usage: drevbank ") + row.name + " ", 0), 0u) << help[0];
    const auto example_line = std::find_if(help.begin(), help.end(), [](const std::string& line) {
      return line.rfind("example: ", 0) == 0;
    });
    // Must stop the test here: example_line is dereferenced next and also ends the loop over the
    // description.
    ASSERT_NE(example_line, help.end());
    ASSERT_EQ(example_line->rfind("example: drevbank ", 0), 0u);
    // What it does, between the usage line and the example, in lines that fit a console.
    for (auto line = help.begin() + 1; line != example_line; ++line) EXPECT_LE(line->size(), 90u);
    // The example is a command line the parser takes, as that command.
    std::vector<std::string> words;
    const std::string example = example_line->substr(std::string("example: drevbank ").size());
    // Splits on single spaces. For "list pbp", the first pass takes 0 to 4; in the second, find
    // returns npos, min turns it into 8, and at becomes 9, which ends the loop. Quotes have no
    // meaning here, and a doubled space would give an empty word.
    for (std::size_t at = 0; at < example.size();) {
      const std::size_t end = std::min(example.find(' ', at), example.size());
      words.push_back(example.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(words[0], row.name);
    EXPECT_EQ(ParseCommandLine(words).command, row.command);
    // "NAME --help" and "help NAME" ask for this help.
    for (const std::vector<std::string>& asked : {std::vector<std::string>{row.name, "--help"},
                                                  std::vector<std::string>{"help", row.name}}) {
      const ParsedCommand request = ParseCommandLine(asked);
      EXPECT_EQ(request.command, Command::Help);
      EXPECT_EQ(request.Get<std::string>(), row.name);
    }
  }
  // help for a name that is no command is refused, not answered with the general usage.
  EXPECT_THROW(ParseCommandLine({"help", "frobnicate"}), UsageError);
}

// A bare "history drop" means a count of 1. A dry run still sets changesFolder, as "undo
// --dry-run" and "history drop 3 --dry-run" show.
TEST(CommandTable, HistoryDropTakesTheWriterLockAndItsWordsAreChecked) {
  const struct {
    std::vector<std::string> line;
    bool changes;                  // holds the folder's writer lock
    std::optional<unsigned> drop;  // none: the listing
  } cases[] = {
      {{"history"}, false, std::nullopt},
      {{"history", "--json"}, false, std::nullopt},
      {{"history", "drop"}, true, 1},
      {{"history", "drop", "3", "--dry-run"}, true, 3},
      {{"undo", "--dry-run"}, true, std::nullopt},
      {{"list", "pbp"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const ParsedCommand request = ParseCommandLine(c.line);
    EXPECT_EQ(request.changesFolder, c.changes) << c.line.size();
    // Only the history cases compare the drop, so the nullopt given for undo and list is a filler
    // that is not checked.
    if (request.command == Command::History) {
      const auto& drop = request.Get<std::optional<HistoryDropRequest>>();
      // Reduces the request to its count, so that a listing must hold no drop at all and a drop
      // must hold the expected number.
      EXPECT_EQ(drop ? std::optional<unsigned>(drop->count) : std::nullopt, c.drop)
          << c.line.size();
    }
  }
  // In turn: a dry run with nothing to drop, a count of zero, a count that is no number, an
  // unknown word after history, and one word too many.
  const std::vector<std::string> refused[] = {
      {"history", "--dry-run"}, {"history", "drop", "0"},      {"history", "drop", "two"},
      {"history", "pop"},       {"history", "drop", "1", "2"},
  };
  for (const auto& line : refused) {
    EXPECT_THROW(ParseCommandLine(line), UsageError) << line.back();
  }
}

}  // namespace
}  // namespace drevbank
