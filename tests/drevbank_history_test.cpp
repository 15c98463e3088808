// drevbank history and undo as a user runs them, in generated game folders on disk (and under
// Wine against drevbank.exe): changes of every kind on every edition taken back one by one,
// byte for byte; the history's lines and JSON; undo refused after a drevmark change, with
// nothing changed; --no-history.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// The containers and audio banks of a folder.
std::map<std::string, Bytes> Banks(const Game& game) { return ReadBanks(game); }

/// The containers and audio banks of a folder, by their place in it.
std::vector<Bytes> Contents(const Game& game) {
  std::vector<Bytes> contents;
  // The map is walked in key order, so two folders with the same layout give vectors that line up
  // entry by entry. Dropping the paths is what lets a copied folder be compared with its source.
  for (const auto& [path, bytes] : Banks(game)) contents.push_back(bytes);
  return contents;
}

/// Every file of a folder, the history included.
std::map<std::string, Bytes> Everything(const fs::path& folder) {
  std::map<std::string, Bytes> all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Paths are kept as keys, so two snapshots of a folder are equal only if no file was added,
    // removed or altered. Directories themselves are not recorded, so an empty one would go
    // unnoticed.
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
    // The three lines are applied by one command and so make one state: a single undo has to
    // reverse the add, the delete and the replace together.
    const std::string roster = "-pbp -add snd 777\ndelete pbp 5\nreplace pbp 900 snd\n";
    WriteFile(folder.path() / "roster.txt", Bytes(roster.begin(), roster.end()));
    const std::vector<std::vector<std::string>> changes = {
        {"delete", "pbp", "10"},
        {"replace", "pbp", "20", "snd"},
        {"apply", "roster.txt"},
        {"replace", "rink", "30", "snd"},
    };
    // steps[k] holds the banks after k changes, with steps[0] the untouched folder, so there is
    // one more entry than there are changes.
    std::vector<std::map<std::string, Bytes>> steps = {Banks(game)};
    for (const auto& change : changes) {
      ToolResult r = RunBank(folder.path(), change);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "");
      steps.push_back(Banks(game));
    }
    // Undo works from the newest state down. With four changes the first round has step 4: it
    // expects "state 4" and the command changes[3] in the output, and the banks of steps[3] on
    // disk.
    for (std::size_t step = changes.size(); step > 0; --step) {
      ToolResult r = RunBank(folder.path(), {"undo"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string command = "drevbank";
      for (const std::string& word : changes[step - 1]) command += " " + word;
      // rfind with position 0 can match only at the start, so this tests a prefix. What the line
      // says after the state number is left unchecked.
      EXPECT_EQ(r.out.rfind("took back: " + command + " (state " + std::to_string(step) + ", ", 0),
                0u)
          << r.out;
      // A failed comparison ends the test here, because each later undo starts from the banks this
      // one left.
      ASSERT_EQ(Banks(game), steps[step - 1]) << "after the undo of " << command;
    }
    // All four states are used up by now, so one more undo must fail with exit code 2 and say that
    // the history is empty.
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

  // The time of a run can't be known beforehand, so only its form is matched. This string and the
  // ones below are pieces of regular expressions, which is why their dots and backslashes are
  // escaped.
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";
  const std::string viv = UnderWine() ? R"(required\\audgame\.viv)" : "required/audgame\\.viv";
  r = RunBank(folder.path(), {"history"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The line end is spelled as regex escapes, a backslash and a letter, and not as the control
  // characters themselves.
  const std::string nl = BankLineEnd() == "\r\n" ? "\\r\\n" : "\\n";
  // State 1 alone keeps the archive as it was first; the archive it made is state 2's old
  // one, kept by both (removing either alone frees nothing); the current one is the game's.
  const std::string first = std::to_string(game.PbpContainer(game.pbp).size());
  const std::string second =
      std::to_string(fs::file_size(folder.path() / "drevbank.history/2.old"));
  // The total is more than the sum of the rows. State 2 is listed with 0 bytes because its old
  // archive is shared, but that archive still takes up disk space and is counted once here.
  const std::string total = std::to_string(std::stoull(first) + std::stoull(second));
  // regex_match must cover the whole output, so an extra line before, between or after the
  // expected ones fails the test.
  EXPECT_TRUE(std::regex_match(
      r.out,
      std::regex("2  " + time + "  drevbank replace pbp 20 snd  " + viv + "  0 bytes" + nl + "1  " +
                 time + "  drevbank delete pbp 10  " + viv + "  " + first + " bytes" + nl +
                 "2 states, " + total + " bytes kept on disk by drevbank\\.history" + nl)))
      << r.out;

  r = RunBank(folder.path(), {"history", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // JSON doubles each backslash of a path and the regex needs each of those escaped again, so four
  // in the pattern stand for one in the real path.
  const std::string jsonViv = UnderWine() ? R"(required\\\\audgame\.viv)" : viv;
  const std::string big = UnderWine() ? R"(pbp\\\\audpbpe\.big)" : R"(pbp/audpbpe\.big)";
  // Only the replace lists a bank, with its size going from 5000 to 5700 bytes. The delete changed
  // the container alone, so its "banks" is an empty array.
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex(R"(\[\{"number":2,"time":")" + time +
                        R"(","command":"drevbank replace pbp 20 snd","container":")" + jsonViv +
                        R"(","banks":\[\{"path":")" + big +
                        R"(","before":5000,"after":5700\}\],"linked":true,"bytes":0\},)" +
                        R"(\{"number":1,"time":")" + time +
                        R"(","command":"drevbank delete pbp 10","container":")" + jsonViv +
                        R"(","banks":\[\],"linked":true,"bytes":)" + first + R"(\}\])" + nl)))
      << r.out;
}

TEST(DrevbankHistory, UndoRefusesAfterADrevmarkChangeAndChangesNothing) {
  struct Case {
    int version;
    std::vector<std::string> drevmark;
  };
  const Case cases[] = {{2002, {"-pbp", "-add", "snd", "777"}},
                        {2003, {"-pbp", "-ren", "5", "851"}},
                        {2001, {"-pbp", "-add", "snd", "950"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TempFolder folder;
    Game game(folder.path(), c.version);
    game.Write();
    ASSERT_EQ(RunBank(folder.path(), {"replace", "pbp", "10", "snd"}).exitCode, 0);
    // This change is made outside the history, after the recorded replace, so the container no
    // longer has the content that state 1 says it left.
    ASSERT_EQ(RunTool(folder.path(), c.drevmark).exitCode, 0);
    // The snapshot takes in the history folder too, so a refused undo that dropped or rewrote its
    // own record would also be caught.
    const auto before = Everything(folder.path());
    ToolResult r = RunBank(folder.path(), {"undo"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "drevbank: " + Shown(PbpContainerOf(c.version)) +
                         " no longer holds the bytes that 'drevbank replace pbp 10 snd' left in "
                         "it: it was changed after that (by drevmark or another program), and "
                         "undo would lose that change; nothing was done" +
                         BankLineEnd());
    EXPECT_EQ(Everything(folder.path()), before);
  }
}

/// The record of state `number` in the history of `folder`, with its lines for which `drop`
/// says so left out: a record as an earlier version wrote it.
void DropRecordLines(const fs::path& folder, int number,
                     const std::function<bool(const std::string&)>& drop) {
  const fs::path path = folder / "drevbank.history" / (std::to_string(number) + ".txt");
  const Bytes bytes = ReadFile(path);
  std::string text(bytes.begin(), bytes.end()), kept;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // substr stops short of the newline, so it is put back here; the lines that stay are written
    // exactly as they were.
    if (!drop(line)) kept += line + "\n";
  }
  WriteFile(path, Bytes(kept.begin(), kept.end()));
}

TEST(DrevbankHistory, UndoInACopiedGameFolderFollowsTheBytesNotTheFile) {
  struct Case {
    const char* what;
    std::vector<std::string> copy;  // the command that copies folder "a" to "b"
    bool oldRecord;                 // the state as an earlier version recorded it
    bool changed;                   // a byte of the copy's container changed afterwards
    int exitCode;
    std::string err;  // after "drevbank: <container>"
  };
  // The two messages tell the two checks apart. A record with its "made-content" line is judged by
  // the container's bytes; one without it is judged by whether the container is still the same
  // file, which a copy is not.
  const std::string changed =
      " no longer holds the bytes that 'drevbank replace pbp 10 snd' left in it: it was changed "
      "after that (by drevmark or another program), and undo would lose that change; nothing "
      "was done";
  const std::string otherFile =
      " is no longer the file that 'drevbank replace pbp 10 snd' made: it was changed after "
      "that (by drevmark or another program), and undo would lose that change; nothing was done";
  // The copy command {"true"} does nothing and stands for staying in place: the old record then
  // still finds its own file, and undo succeeds.
  const Case cases[] = {
      {"cp -a", {"cp", "-a", "a", "b"}, false, false, 0, ""},
      {"copied without links or times", {"cp", "-r", "a", "b"}, false, false, 0, ""},
      {"copied, then changed", {"cp", "-a", "a", "b"}, false, true, 2, changed},
      {"copied without links, then changed", {"cp", "-r", "a", "b"}, false, true, 2, changed},
      {"an earlier version's record, copied", {"cp", "-a", "a", "b"}, true, false, 2, otherFile},
      {"an earlier version's record, in place", {"true"}, true, false, 0, ""},
  };
  for (int version : {2002, 2003}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + ": " + c.what);
      TempFolder top;
      Game game(top.path() / "a", version);
      game.Write();
      const auto before = Contents(game);
      // Two changes are made so that the copy has two states to undo, the second of which starts
      // from a container that the first undo has just put back.
      ASSERT_EQ(RunBank(game.dir, {"delete", "pbp", "5"}).exitCode, 0);
      const auto afterDelete = Contents(game);
      ASSERT_EQ(RunBank(game.dir, {"replace", "pbp", "10", "snd"}).exitCode, 0);
      if (c.oldRecord) {
        // Both states lose the line, so that neither record can be checked by content.
        for (int state : {1, 2}) {
          DropRecordLines(game.dir, state, [](const std::string& line) {
            return line.rfind("made-content ", 0) == 0;
          });
        }
      }
      ASSERT_EQ(RunCommand(top.path(), c.copy).exitCode, 0);
      // A one-word command makes no folder "b", so those cases run in the original folder.
      const fs::path copy = c.copy.size() > 1 ? top.path() / "b" : game.dir;
      // Write is not called on this one: the object only supplies the paths of files that the copy
      // already holds.
      Game copied(copy, version);
      if (c.changed) {
        Bytes container = ReadFile(copied.PbpContainerPath());
        // Flipping one bit of the last byte keeps the container's size, so a check of the size
        // alone would miss the change.
        container.back() ^= 1;
        WriteFile(copied.PbpContainerPath(), container);
      }
      const auto untouched = Everything(copy);
      ToolResult r = RunBank(copy, {"undo"});
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
      if (c.exitCode != 0) {
        EXPECT_EQ(r.err, "drevbank: " + Shown(PbpContainerOf(version)) + c.err + BankLineEnd());
        EXPECT_EQ(Everything(copy), untouched);
        continue;
      }
      // Comparing inside EXPECT_TRUE keeps gtest from printing whole banks when they differ.
      EXPECT_TRUE(Contents(copied) == afterDelete);
      r = RunBank(copy, {"undo"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(Contents(copied) == before);
    }
  }
}

TEST(DrevbankHistory, KeepsToItsByteBudgetRemovingTheOldestFirst) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  const std::uint64_t index = fs::file_size(game.PbpContainerPath());
  // Each replace keeps the index it replaced (a little longer each time): with a budget of
  // three and a half indexes the fourth change removes the oldest state; the newest state
  // always stays, whatever the budget.
  const std::string budget = std::to_string(3 * index + index / 2);
  struct Step {
    std::string budget;
    std::vector<int> states;  // newest first
  };
  // Numbers are not reused after a removal: with state 1 gone the next states are still 4 and 5.
  // The last step's budget of one byte leaves room for nothing, yet state 5 stays.
  const Step steps[] = {
      {budget, {1}}, {budget, {2, 1}}, {budget, {3, 2, 1}}, {budget, {4, 3, 2}}, {"1", {5}},
  };
  int change = 0;
  for (const Step& step : steps) {
    ++change;
    // The third argument goes in front of the command, so the budget is set for this run alone.
    ToolResult r = RunBank(folder.path(), {"replace", "pbp", "10", "snd"},
                           {"env", "DREVBANK_HISTORY_BYTES=" + step.budget});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunBank(folder.path(), {"history", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<int> states;
    // Collects the numbers in the order they are printed. The 9 is the length of "number": with
    // its quotes and colon, and stoi stops at the comma after the digits.
    for (std::size_t at = 0; (at = r.out.find("\"number\":", at)) != std::string::npos; ++at) {
      states.push_back(std::stoi(r.out.substr(at + 9)));
    }
    EXPECT_EQ(states, step.states) << r.out;
  }
  // A budget that is no number is refused before anything changes.
  for (const char* bad : {"lots", "-5", "5T", "99999999999999999999"}) {
    const auto before = Everything(folder.path());
    ToolResult r = RunBank(folder.path(), {"delete", "pbp", "10"},
                           {"env", std::string("DREVBANK_HISTORY_BYTES=") + bad});
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_EQ(r.err, "drevbank: DREVBANK_HISTORY_BYTES is '" + std::string(bad) +
                         "': give the history's budget in bytes, or with K, M or G" +
                         BankLineEnd());
    EXPECT_EQ(Everything(folder.path()), before);
  }
  // A budget with a suffix is accepted. Sound 10 is still there to delete because each refused run
  // above left the bank alone.
  ToolResult r =
      RunBank(folder.path(), {"delete", "pbp", "10"}, {"env", "DREVBANK_HISTORY_BYTES=64M"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

/// The number of states `drevbank history --json` lists.
int ListedStates(const fs::path& folder) {
  const std::string out = RunBank(folder, {"history", "--json"}).out;
  int states = 0;
  for (std::size_t at = 0; (at = out.find("{\"number\":", at)) != std::string::npos; ++at) {
    ++states;
  }
  return states;
}

// A change that makes the history drop older states says how many in one line, and that they
// can no longer be undone: the states a compaction leaves behind once a change follows it,
// those beyond the byte budget, the oldest beyond twenty.
TEST(DrevbankHistory, AChangeThatDropsStatesSaysHowManyCanNoLongerBeUndone) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<Words> before;  // kept in the history first
    const char* budget;         // DREVBANK_HISTORY_BYTES for the change
    int dropped;
    int left;  // the states the history lists after the change
  };
  const Words replace = {"replace", "pbp", "10", "snd"};
  const Case cases[] = {
      {"a change after a compaction",
       {{"delete", "pbp", "5"}, {"delete", "pbp", "20"}, {"compact", "pbp"}},
       "",
       3,
       1},
      {"a budget that holds only the new state", {replace, replace, replace}, "1", 3, 1},
      {"more than twenty states", std::vector<Words>(20, replace), "", 1, 20},
  };
  const std::string why =
      " can no longer be undone (the history keeps 20 states within its budget, and none from a "
      "compaction or before it once a change follows it)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Game game(folder.path(), 2003);
    game.Write();
    for (const Words& words : c.before) ASSERT_EQ(RunBank(folder.path(), words).exitCode, 0);
    ASSERT_EQ(ListedStates(folder.path()), static_cast<int>(c.before.size()));
    const ToolResult r = RunBank(folder.path(), {"delete", "pbp", "900"},
                                 {"env", std::string("DREVBANK_HISTORY_BYTES=") + c.budget});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string line =
        c.dropped == 1
            ? "1 older state of the history was dropped; it" + why
            : std::to_string(c.dropped) + " older states of the history were dropped; they" + why;
    EXPECT_NE(r.out.find(line + BankLineEnd()), std::string::npos) << r.out;
    EXPECT_EQ(ListedStates(folder.path()), c.left);
  }
}

TEST(DrevbankHistory, NoHistoryKeepsNone) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  ToolResult r = RunBank(folder.path(), {"delete", "pbp", "10", "--no-history"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(folder.path() / "drevbank.history"));
  // The change was made without a record, so even a dry run of undo has nothing to work on and is
  // refused.
  r = RunBank(folder.path(), {"undo", "--dry-run"});
  EXPECT_EQ(r.exitCode, 2);
  // The option is refused for a command that only lists the history, and is not silently ignored.
  r = RunBank(folder.path(), {"history", "--no-history"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("drevbank: --no-history does not go with 'history'", 0), 0u) << r.err;
}

// An index that is a symbolic link to a file elsewhere: the change keeps the file itself as
// its state (a hard link to the file the link leads to, not to the link), leaves that file
// as it was (the new index replaces the link), and undo brings its bytes back.
TEST(DrevbankHistory, ASymbolicallyLinkedIndexIsKeptAsTheFileItLeadsTo) {
  if (UnderWine()) GTEST_SKIP() << "symbolic links of the POSIX file system";
  TempFolder folder, elsewhere;
  Game game(folder.path(), 2003);
  game.Write();
  const fs::path index = game.PbpContainerPath();
  const Bytes original = ReadFile(index);
  fs::rename(index, elsewhere.path() / "audpbpe.idx");
  fs::create_symlink(elsewhere.path() / "audpbpe.idx", index);
  const ToolResult add =
      RunBank(folder.path(), {"add", "pbp", "777", "snd", "--category", "1", "--json"});
  ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
  EXPECT_NE(add.out.find("\"state\":1,"), std::string::npos) << add.out;
  EXPECT_EQ(add.err, "");
  const fs::path kept = folder.path() / "drevbank.history" / "1.old";
  EXPECT_FALSE(fs::is_symlink(kept));
  EXPECT_EQ(ReadFile(kept), original);
  EXPECT_EQ(ReadFile(elsewhere.path() / "audpbpe.idx"), original);
  const ToolResult undo = RunBank(folder.path(), {"undo"});
  ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
  EXPECT_EQ(ReadFile(index), original);
  EXPECT_EQ(ReadFile(elsewhere.path() / "audpbpe.idx"), original);
}

// A state whose bank is now reached through a symbolic link out of the game folder (a folder
// unpacked from someone else's zip) names a file that is not the game's: history lists it
// as unusable, and undo refuses in one line naming the record, with nothing changed, the
// file the link leads to least of all. An intent record that names a file outside the folder
// stops every run that may change the folder alike.
TEST(DrevbankHistory, ARecordNamingAFileOutsideTheFolderIsRefused) {
  if (UnderWine()) GTEST_SKIP() << "symbolic links of the POSIX file system";
  TempFolder folder, elsewhere;
  Game game(folder.path(), 2003);
  game.Write();
  ASSERT_EQ(RunBank(folder.path(), {"add", "pbp", "777", "snd", "--category", "1"}).exitCode, 0);
  const fs::path bank = folder.path() / "pbp" / "audpbpe.big";
  const fs::path victim = elsewhere.path() / "thesis.txt";
  WriteFile(victim, ReadFile(bank));  // of the length the change left: undo would cut it
  fs::remove(bank);
  fs::create_symlink(victim, bank);
  const Bytes thesis = ReadFile(victim);
  const auto before = Everything(folder.path());
  const std::string named = "drevbank.history" + Shown("/") + "1.txt names " +
                            Shown("pbp/audpbpe.big") +
                            ", which leads out of the game folder through a symbolic link";
  ToolResult r = RunBank(folder.path(), {"history"});
  EXPECT_EQ(r.out.rfind("1  unusable: " + named + BankLineEnd(), 0), 0u) << r.out;
  r = RunBank(folder.path(), {"undo"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "drevbank: " + named +
                       "; nothing was done (drevbank history drop takes state 1 out)" +
                       BankLineEnd());
  EXPECT_EQ(ReadFile(victim), thesis);
  EXPECT_EQ(Everything(folder.path()), before);

  const std::string intent = "drevbank change of two files\nfile " + elsewhere.path().string() +
                             "/~pcAAAAAA\nto " + victim.string() + "\nend\n";
  WriteFile(folder.path() / "drevbank.intent", Bytes(intent.begin(), intent.end()));
  WriteFile(elsewhere.path() / "~pcAAAAAA", Bytes(10, 1));
  r = RunBank(folder.path(), {"compact", "--dry-run"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "drevbank: drevbank.intent names " + victim.string() +
                       ", which is not one of this game's own files; it was not made by "
                       "drevbank, and nothing was done (remove it to go on)" +
                       BankLineEnd());
  r = RunTool(folder.path(), {"-pbp", "-ren", "5", "851"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.out.find("drevbank.intent names "), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(victim), thesis);
  EXPECT_TRUE(fs::exists(elsewhere.path() / "~pcAAAAAA"));
}

}  // namespace
