// Runs that overlap, as a modder makes them: two consoles, a script beside a quick change, a
// compaction while another command starts, drevmark beside drevbank. The runs are real
// processes started together, and each one that gets to change the folder replaces its files
// by a rename while the others wait. After every round: each change that ended with 0 is in
// the folder, each run that did not left no trace, verify finds nothing, and undo walks the
// recorded states back to the folder the round began with.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// One run of a round and what it promises when it ends with 0.
struct Racer {
  std::vector<std::string> command;  // drevbank's words, or drevmark's with `drevmark`
  bool drevmark = false;
  const char* bank = "pbp";
  std::vector<int> adds;     // numbers in the bank once it succeeded
  std::vector<int> deletes;  // numbers gone once it succeeded
  /// What it did depends on the order the runs took (an undo takes back whichever change is
  /// newest): the round's undo walk checks it.
  bool orderDependent = false;
  std::vector<int> rinkAdds = {};  // a script of both banks: numbers in the rink bank too
};

struct Scenario {
  const char* name;
  int version;
  std::vector<Racer> racers;
  /// A change kept in the history before the round (for an undo to take back).
  std::vector<std::string> before = {};
};

/// The numbers a bank lists.
std::set<int> Numbers(const fs::path& folder, const std::string& bank) {
  ToolResult r = RunBank(folder, {"list", bank, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<int> numbers;
  static const std::regex number("\"number\":([0-9]+)");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), number), end; it != end; ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

/// The containers and audio banks of a folder.
std::map<std::string, Bytes> Banks(const Game& game) { return ReadBanks(game); }

/// A script of `count` imports numbered from `first`.
std::string ImportScript(int first, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "-pbp -add snd " + std::to_string(first + i) + "\n";
  return text;
}

std::vector<int> Range(int first, int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(first + i);
  return numbers;
}

void RunRound(const Scenario& scenario, int round) {
  SCOPED_TRACE(std::string(scenario.name) + ", round " + std::to_string(round));
  TempFolder folder;
  Game game(folder.path(), scenario.version);
  game.Write();
  // Dead data for a compaction to remove, kept out of the history.
  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "5", "--no-history"}).exitCode, 0);
  const std::string script = ImportScript(7100, 30);
  WriteFile(folder.path() / "script.txt", Bytes(script.begin(), script.end()));
  std::string both = ImportScript(7200, 10);
  for (int i = 0; i < 10; ++i) both += "-rink -add snd " + std::to_string(7300 + i) + "\n";
  WriteFile(folder.path() / "both.txt", Bytes(both.begin(), both.end()));
  const std::map<std::string, Bytes> start = Banks(game);
  if (!scenario.before.empty()) {
    ASSERT_EQ(RunBank(folder.path(), scenario.before).exitCode, 0);
  }
  const std::set<int> pbpBefore = Numbers(folder.path(), "pbp");
  const std::set<int> rinkBefore = Numbers(folder.path(), "rink");

  // Each run from a thread of its own, so the processes start together and overlap.
  std::vector<ToolResult> results(scenario.racers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < scenario.racers.size(); ++i) {
    threads.emplace_back([&, i] {
      const Racer& racer = scenario.racers[i];
      std::vector<std::string> words = racer.command;
      if (racer.drevmark) {
        results[i] = RunTool(folder.path(), words);
      } else {
        words.insert(words.end(), {"--wait", "60"});
        results[i] = RunBank(folder.path(), words);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> codes;
  std::vector<std::string> outputs;
  for (const ToolResult& result : results) {
    codes.push_back(result.exitCode);
    outputs.push_back(result.out + result.err);
  }

  std::set<int> pbpExpected = pbpBefore, rinkExpected = rinkBefore;
  bool drevmarkChanged = false, orderDependent = false;
  for (std::size_t i = 0; i < scenario.racers.size(); ++i) {
    const Racer& racer = scenario.racers[i];
    SCOPED_TRACE(racer.command[0] + ": " + outputs[i]);
    // drevbank waits for the other runs; drevmark fails at once when one holds the folder.
    if (!racer.drevmark) {
      EXPECT_EQ(codes[i], 0);
    }
    EXPECT_TRUE(codes[i] == 0 || codes[i] == 1) << codes[i];
    if (codes[i] != 0) continue;
    drevmarkChanged = drevmarkChanged || racer.drevmark;
    orderDependent = orderDependent || racer.orderDependent;
    std::set<int>& expected = std::string(racer.bank) == "pbp" ? pbpExpected : rinkExpected;
    for (int n : racer.adds) expected.insert(n);
    for (int n : racer.deletes) expected.erase(n);
    for (int n : racer.rinkAdds) rinkExpected.insert(n);
  }
  if (!orderDependent) {
    EXPECT_EQ(Numbers(folder.path(), "pbp"), pbpExpected);
    EXPECT_EQ(Numbers(folder.path(), "rink"), rinkExpected);
  }
  ToolResult verify = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find(": 0 errors, 0 warnings"), std::string::npos) << verify.out;
  EXPECT_TRUE(folder.WorkingFiles(game.PbpContainerPath().parent_path()).empty());
  EXPECT_FALSE(fs::exists(folder.path() / "drevbank.intent"));

  // Undo takes back every state the history lists; without a drevmark change in between
  // (which undo refuses to overwrite) and without a compaction (whose state a later change
  // drops, with every older one) that is the folder the round began with.
  if (drevmarkChanged) return;
  bool compacted = false;
  for (const Racer& racer : scenario.racers) compacted = compacted || racer.command[0] == "compact";
  for (int undo = 0; undo < 100; ++undo) {
    ToolResult r = RunBank(folder.path(), {"undo"});
    if (r.exitCode == 2) {
      EXPECT_NE(r.err.find("the history is empty"), std::string::npos) << r.err;
      break;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  if (!compacted) {
    EXPECT_EQ(Banks(game), start);
  }
  ToolResult after = RunBank(folder.path(), {"verify"});
  EXPECT_NE(after.out.find(": 0 errors, 0 warnings"), std::string::npos) << after.out;
}

TEST(OverlappingRuns, NoChangeIsLostAndEveryStateCanBeTakenBack) {
  const Racer addPbp{{"add", "pbp", "7001", "snd", "--category", "1"}, false, "pbp", {7001}, {}};
  const Racer addPbp2{{"add", "pbp", "7002", "snd", "--category", "1"}, false, "pbp", {7002}, {}};
  const Racer addRink{{"add", "rink", "7003", "snd", "--category", "5"}, false, "rink", {7003}, {}};
  const Racer deletePbp{{"delete", "pbp", "10"}, false, "pbp", {}, {10}};
  const Racer replacePbp{{"replace", "pbp", "900", "snd"}, false, "pbp", {}, {}};
  const Racer script{{"apply", "script.txt"}, false, "pbp", Range(7100, 30), {}};
  const Racer compact{{"compact", "pbp"}, false, "pbp", {}, {}};
  const Racer list{{"list", "pbp"}, false, "pbp", {}, {}};
  const Racer drevmarkAdd{{"-pbp", "-add", "snd", "7004"}, true, "pbp", {7004}, {}};
  const Racer undo{{"undo"}, false, "pbp", {}, {}, true};
  // Outside NHL 2002 two index files and two audio banks in one commit.
  const Racer both{{"apply", "both.txt"}, false, "pbp", Range(7200, 10), {}, false,
                   Range(7300, 10)};
  const Scenario scenarios[] = {
      {"two adds into one bank", 2003, {addPbp, addPbp2}},
      {"two adds into one archive", 2002, {addPbp, addPbp2}},
      {"adds into the two banks", 2003, {addPbp, addRink}},
      {"drevbank beside drevmark", 2003, {addPbp, drevmarkAdd}},
      {"a script beside a single change", 2003, {script, deletePbp}},
      {"a compaction beside a change", 2003, {compact, addPbp}},
      {"a compaction beside a read", 2003, {compact, list, list}},
      {"a compaction beside drevmark", 2003, {compact, drevmarkAdd}},
      {"three changes at once", 2002, {replacePbp, deletePbp, addRink}},
      {"an undo beside a change", 2003, {undo, addPbp}, {"delete", "pbp", "3"}},
      {"an undo beside a script", 2002, {undo, script}, {"delete", "pbp", "3"}},
      {"a script of both banks beside a change of each", 2003, {both, addRink, deletePbp}},
      {"a script of both banks beside drevmark", 2003, {both, drevmarkAdd}},
      {"an undo beside a script of both banks", 2003, {undo, both}, {"delete", "pbp", "3"}},
  };
  for (const Scenario& scenario : scenarios) {
    for (int round = 0; round < (UnderWine() ? 2 : 6); ++round) RunRound(scenario, round);
  }
}

// While another run holds the writer lock: drevmark fails at once, as with any file in use;
// drevbank's change waits as --wait says and then fails, said once; a read goes on.
TEST(WriterLock, WhileHeldDrevmarkFailsAtOnceDrevbankWaitsAndReadsGoOn) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "10"}).exitCode, 0);  // makes the lock
  const std::map<std::string, Bytes> before = Banks(game);
  Holder holder(folder.path(), "drevbank.lock");
  ASSERT_TRUE(holder.ok);

  const ToolResult mark = RunTool(folder.path(), {"-pbp", "-add", "snd", "777"});
  EXPECT_EQ(mark.exitCode, 1) << mark.out << mark.err;
  EXPECT_EQ(mark.err.rfind("Exception FileOpenError in module " + ModuleName(), 0), 0u) << mark.err;
  EXPECT_NE(mark.err.find("in use by another program"), std::string::npos) << mark.err;

  const ToolResult bank = RunBank(folder.path(), {"delete", "pbp", "20", "--wait", "1"});
  EXPECT_EQ(bank.exitCode, 1) << bank.err;
  EXPECT_EQ(bank.err.rfind("drevbank: drevbank.lock is in use by another program; waiting up "
                           "to 1 s",
                           0),
            0u)
      << bank.err;

  const ToolResult read = RunBank(folder.path(), {"list", "pbp", "--wait", "0"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(Banks(game), before);
  EXPECT_EQ(holder.running.Finish(), 0);
}

// A run killed while it holds the writer lock (here while it waits for a file another program
// holds) never blocks the next one: the system lets go of the lock with the process.
TEST(WriterLock, AKilledHolderNeverBlocksTheNextRun) {
  if (UnderWine()) GTEST_SKIP() << "a killed Wine process is ended by the wineserver in its time";
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "10"}).exitCode, 0);
  const std::string index = "required\\audmisc\\audpbpe.idx";
  {
    Holder holder(folder.path(), index);
    ASSERT_TRUE(holder.ok);
    RunningCommand waiting(folder.path(), BankCommand({"delete", "pbp", "20", "--wait", "60"}));
    std::string line;
    ASSERT_TRUE(waiting.ReadLine(line));
    EXPECT_NE(line.find("audpbpe.idx is in use by another program; waiting"), std::string::npos)
        << line;
    waiting.Kill();
    EXPECT_EQ(waiting.Finish(), 128 + 9);
    EXPECT_EQ(holder.running.Finish(), 0);
  }
  const ToolResult next = RunBank(folder.path(), {"delete", "pbp", "20", "--wait", "0"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  const ToolResult mark = RunTool(folder.path(), {"-pbp", "-add", "snd", "777"});
  EXPECT_EQ(mark.exitCode, 0) << mark.out << mark.err;
}

}  // namespace
