// The command table against what users read: the usage text as it has always been, and each
// command's usage line naming exactly the options the parser lets through for it.
#include "drevbank/command_table.h"

#include <gtest/gtest.h>

#include "drevbank/command_line.h"

namespace drevbank {
namespace {

TEST(CommandTable, UsageTextIsTheOneDrevbankPrints) {
  const std::vector<std::string> expected = {
      "usage: drevbank list    BANK [--category N] [--lang e|g] [--json]",
      "       drevbank info    BANK NUMBER [--category N] [--lang e|g] [--json]",
      "       drevbank play    BANK NUMBER [--variation K] [--category N] [--lang e|g]",
      "       drevbank export  BANK NUMBER|--all [--wav] [--category N] [--lang e|g] [--out DIR] "
      "[--force]",
      "       drevbank verify  [BANK] [--lang e|g] [--json]",
      "       drevbank encode  INPUT.wav OUTPUT --like BANK NUMBER [--category N] [--lang e|g] "
      "[--rate HZ] [--codec C] [--bitrate KBITS] [--force]",
      "       drevbank add     BANK NUMBER SOUND [--wav] [--like NUMBER] [--codec C] "
      "[--bitrate KBITS] [--category N] [--lang e|g] [--no-history]",
      "       drevbank delete  BANK NUMBER [--category N] [--lang e|g] [--no-history]",
      "       drevbank replace BANK NUMBER SOUND [--wav] [--codec C] [--bitrate KBITS] "
      "[--category N] [--lang e|g] [--no-history]",
      "       drevbank apply   SCRIPT [--dry-run] [--no-history]",
      "       drevbank history [--json]",
      "       drevbank undo    [--dry-run]",
      "       drevbank compact [BANK] [--lang e|g] [--dry-run] [--no-history]",
      "       drevbank serve   [--port N] [--no-browser]",
      "       drevbank --help | --version",
      "BANK is pbp or rink; run drevbank in the game's main folder.",
      "Every command takes --wait SECONDS (how long to wait for a file another program holds;",
      "default 10, 0 fails at once) and --quiet (no progress line on a terminal).",
  };
  EXPECT_EQ(UsageLines(), expected);
}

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
      {"--codec", {"--codec", "microtalk"}},
      {"--bitrate", {"--bitrate", "34.4"}},
  };
  for (const CommandRow& row : Commands()) {
    if (row.usage == nullptr) continue;
    const std::string usage = row.usage;
    for (const auto& [name, words] : options) {
      SCOPED_TRACE(std::string(row.name) + " " + name);
      std::vector<std::string> line = {row.name};
      line.insert(line.end(), words.begin(), words.end());
      bool refused = false;
      try {
        ParseCommandLine(line);
      } catch (const UsageError& error) {
        refused =
            std::string(error.what()) == std::string(name) + " does not go with '" + row.name + "'";
      }
      EXPECT_EQ(!refused, usage.find(std::string(name) + " ") != std::string::npos ||
                              usage.find(std::string(name) + "]") != std::string::npos ||
                              usage.ends_with(name));
    }
  }
}

}  // namespace
}  // namespace drevbank
