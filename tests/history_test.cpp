// drevbank history and undo as a user runs them, in generated game folders on disk (and under
// Wine against drevbank.exe): changes of every kind on every edition taken back one by one,
// byte for byte; the history's lines and JSON; undo refused after a drevmark change, with
// nothing changed; --no-history.
#include <gtest/gtest.h>

#include <regex>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// The containers and audio banks of a folder.
std::map<std::string, Bytes> Banks(const Game& game) {
  // Keyed by path, so two containers that share one file count once, and two snapshots can be
  // compared only if they come from the same folder.
  std::map<std::string, Bytes> banks;
  for (const fs::path& path : {game.PbpContainerPath(), game.RinkContainerPath(),
                               game.dir / kPbpBank, game.dir / kRinkBank}) {
    banks[path.string()] = ReadFile(path);
  }
  return banks;
}

/// Every file of a folder, the history included.
std::map<std::string, Bytes> Everything(const fs::path& folder) {
  std::map<std::string, Bytes> all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are skipped and files are keyed by path, so comparing two maps also shows a file
    // that was added or removed, not just changed bytes.
    if (entry.is_regular_file()) all[entry.path().string()] = ReadFile(entry.path());
  }
  return all;
}

TEST(DrevbankHistory, EveryKindOfChangeIsTakenBackByteForByteOnEveryEdition) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Game game(folder.path(), version);
    game.Write();
    // The script makes three edits in one apply, and a single undo has to take all three back
    // together.
    const std::string roster = "-pbp -add snd 777\ndelete pbp 5\nreplace pbp 900 snd\n";
    WriteFile(folder.path() / "roster.txt", Bytes(roster.begin(), roster.end()));
    const std::vector<std::vector<std::string>> changes = {
        {"delete", "pbp", "10"},
        {"replace", "pbp", "20", "snd"},
        {"apply", "roster.txt"},
        {"replace", "rink", "30", "snd"},
    };
    // One more snapshot than changes: steps[0] is the untouched folder and steps[i] the state
    // after the i-th change, counted from 1.
    std::vector<std::map<std::string, Bytes>> steps = {Banks(game)};
    for (const auto& change : changes) {
      ToolResult r = RunBank(folder.path(), change);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
      steps.push_back(Banks(game));
    }
    // Newest change first. step is the state number that undo prints, counted from 1, while the
    // change it names and the snapshot it must restore both sit at step - 1. The first pass has
    // step 4: undo names "drevbank replace rink 30 snd" and the banks must equal steps[3], taken
    // after the roster.
    for (std::size_t step = changes.size(); step > 0; --step) {
      ToolResult r = RunBank(folder.path(), {"undo"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string command = "drevbank";
      for (const std::string& word : changes[step - 1]) command += " " + word;
      // rfind from position 0 tests for a prefix only, so whatever follows the state number and
      // its comma is left unchecked.
      EXPECT_EQ(r.out.rfind("took back: " + command + " (state " + std::to_string(step) + ", ", 0),
                0u)
          << r.out;
      ASSERT_EQ(Banks(game), steps[step - 1]) << "after the undo of " << command;
    }
    ToolResult r = RunBank(folder.path(), {"undo"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "drevbank: there is no change to undo: the history is empty" + BankLineEnd());
    EXPECT_TRUE(folder.WorkingFiles(game.PbpContainerPath().parent_path()).empty());
  }
}

TEST(DrevbankHistory, ListsTheStatesNewestFirstAsLinesAndAsJson) {
  TempFolder folder;
  Game game(folder.path(), 2002);
  game.Write();
  ToolResult r = RunBank(folder.path(), {"history"});
  EXPECT_EQ(r.out, "the history is empty: no change to undo" + BankLineEnd());
  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "10"}).exitCode, 0);
  ASSERT_EQ(RunBank(folder.path(), {"replace", "pbp", "20", "snd"}).exitCode, 0);

  // Matches any UTC time of this form, so the result does not depend on the clock.
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";
  // Regex text, not a plain path: under Wine it matches a single backslash, and the dot is escaped
  // so that it matches only a dot.
  const std::string viv = UnderWine() ? R"(required\\audgame\.viv)" : "required/audgame\\.viv";
  r = RunBank(folder.path(), {"history"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string nl = BankLineEnd() == "\r\n" ? "\\r\\n" : "\\n";
  // regex_match has to cover the whole output, so an extra line, or state 1 listed before state 2,
  // fails.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("2  " + time + "  drevbank replace pbp 20 snd  " + viv + "  0 bytes" + nl +
                        "1  " + time + "  drevbank delete pbp 10  " + viv + "  0 bytes" + nl)))
      << r.out;

  r = RunBank(folder.path(), {"history", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // JSON writes a backslash as two and the regex needs each of those escaped, hence four here. A
  // forward slash needs neither, so the native pattern is reused.
  const std::string jsonViv = UnderWine() ? R"(required\\\\audgame\.viv)" : viv;
  const std::string big = UnderWine() ? R"(pbp\\\\audpbpe\.big)" : R"(pbp/audpbpe\.big)";
  // The replace lists its bank growing from 5000 to 5700 bytes, 700 more; the delete lists no bank
  // at all.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex(R"(\[\{"number":2,"time":")" + time +
                        R"(","command":"drevbank replace pbp 20 snd","container":")" + jsonViv +
                        R"(","banks":\[\{"path":")" + big +
                        R"(","before":5000,"after":5700\}\],"linked":true,"bytes":0\},)" +
                        R"(\{"number":1,"time":")" + time +
                        R"(","command":"drevbank delete pbp 10","container":")" + jsonViv +
                        R"(","banks":\[\],"linked":true,"bytes":0\}\])" + nl)))
      << r.out;
}

TEST(DrevbankHistory, UndoRefusesAfterADrevmarkChangeAndChangesNothing) {
  struct Case {
    int version;
    std::vector<std::string> drevmark;
  };
  // Two imports and a rename, so that the refusal does not hang on one drevmark command or one
  // edition.
  const Case cases[] = {{2002, {"-pbp", "-add", "snd", "777"}},
                        {2003, {"-pbp", "-ren", "5", "851"}},
                        {2001, {"-pbp", "-add", "snd", "950"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TempFolder folder;
    Game game(folder.path(), c.version);
    game.Write();
    ASSERT_EQ(RunBank(folder.path(), {"replace", "pbp", "10", "snd"}).exitCode, 0);
    ASSERT_EQ(RunTool(folder.path(), c.drevmark).exitCode, 0);
    // Taken after drevmark's change and with the history in it: a refused undo must neither lose
    // that change nor touch what is recorded.
    const auto before = Everything(folder.path());
    ToolResult r = RunBank(folder.path(), {"undo"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "drevbank: " + Shown(PbpContainerOf(c.version)) +
                         " is no longer the file that 'drevbank replace pbp 10 snd' made: it was "
                         "changed after that (by drevmark or another program), and undo would "
                         "lose that change; nothing was done" +
                         BankLineEnd());
    EXPECT_EQ(Everything(folder.path()), before);
  }
}

TEST(DrevbankHistory, NoHistoryKeepsNone) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  // The delete itself still succeeds; only the record of it is left out, so the undo below has
  // nothing to work on.
  ToolResult r = RunBank(folder.path(), {"delete", "pbp", "10", "--no-history"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(folder.path() / "drevbank.history"));
  r = RunBank(folder.path(), {"undo", "--dry-run"});
  EXPECT_EQ(r.exitCode, 2);
  r = RunBank(folder.path(), {"history", "--no-history"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("drevbank: --no-history does not go with 'history'", 0), 0u) << r.err;
}

}  // namespace
