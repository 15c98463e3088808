// Runs that overlap, as a modder makes them: two consoles, a script beside a quick change, a
// compaction while another command starts or a read runs in a loop, drevmark beside drevbank.
// The runs are real processes started together, and each one that gets to change the folder
// replaces its files by a rename while the others wait. After every round: each change that
// ended with 0 is in the folder (a replace with the sound it put in), each run that did not
// left no trace (no working file in any folder, no intent record), verify finds nothing, and
// undo walks the recorded states back, each to the change it names, to the folder the round
// began with. Every other round starts the runs while another program holds the writer lock,
// so that they surely meet; across a scenario's rounds the runs are seen to overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
  std::vector<int> adds = {};      // numbers in the play-by-play bank once it succeeded
  std::vector<int> deletes = {};   // numbers gone from it once it succeeded
  std::vector<int> rinkAdds = {};  // numbers in the rink bank once it succeeded
  /// The play-by-play sound whose stored data is snd.dat's once it succeeded.
  std::optional<int> replaces = {};
  /// A read: run again and again until every change of the round has ended, as a modder's
  /// loop does; that it ran more than once shows it overlapped them.
  bool reads = false;
  /// Takes back whichever change is newest when it gets the folder; its output names it.
  bool undoes() const { return command.front() == "undo"; }
};

struct Scenario {
  const char* name;
  int version;
  std::vector<Racer> racers;
  /// Changes kept in the history before the round (for an undo to take back).
  std::vector<Racer> before = {};
};

/// The numbers of both banks, as `list --json` gives them.
struct Numbers {
  std::set<int> pbp, rink;
  bool operator==(const Numbers&) const = default;
};

std::set<int> Listed(const fs::path& folder, const std::string& bank) {
  ToolResult r = RunBank(folder, {"list", bank, "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::set<int> numbers;
  static const std::regex number("\"number\":([0-9]+)");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), number), end; it != end; ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

Numbers Listed(const fs::path& folder) { return {Listed(folder, "pbp"), Listed(folder, "rink")}; }

std::ostream& operator<<(std::ostream& out, const Numbers& numbers) {
  for (const auto& [name, set] : {std::pair{"pbp", &numbers.pbp}, {"rink", &numbers.rink}}) {
    out << name << ":";
    for (int n : *set) out << " " << n;
    out << "; ";
  }
  return out;
}

/// Makes `racer`'s numbers in `numbers` as its change leaves them (`made`) or as they were
/// before it (taken back).
void Effect(const Racer& racer, Numbers& numbers, bool made) {
  auto put = [made](std::set<int>& set, const std::vector<int>& list, bool in) {
    for (int n : list) in == made ? (void)set.insert(n) : (void)set.erase(n);
  };
  put(numbers.pbp, racer.adds, true);
  put(numbers.pbp, racer.deletes, false);
  put(numbers.rink, racer.rinkAdds, true);
}

/// Finds which of `kept` (drevbank changes the history keeps) the undo output `out` took
/// back, takes its numbers back in `numbers` and removes it from `kept`; a failure where the
/// output names none of them or more than one.
void TakeBack(const std::string& out, std::vector<const Racer*>& kept, Numbers& numbers) {
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string line = "took back: drevbank";
    for (const std::string& word : kept[i]->command) line += " " + word;
    if (out.find(line + " ") != std::string::npos) named.push_back(i);
  }
  ASSERT_EQ(named.size(), 1u) << out;
  Effect(*kept[named.front()], numbers, false);
  kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(named.front()));
}

/// The working files (`~p…`) anywhere below `folder`: each one a run left behind.
std::vector<std::string> WorkingFilesBelow(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("~p", 0) == 0) {
      found.push_back(fs::relative(entry.path(), folder).string());
    }
  }
  return found;
}

/// The data `drevbank export` gives of the play-by-play sound `number`.
Bytes ExportedData(const fs::path& folder, int number) {
  const std::string out = "exported" + std::to_string(number);
  const ToolResult r =
      RunBank(folder, {"export", "pbp", std::to_string(number), "--out", out, "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return ReadFile(folder / out / (std::to_string(number) + ".dat"));
}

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

/// Runs one round of `scenario`, `gated` or not; whether its runs were seen to overlap: a
/// drevbank run said it waited, drevmark found the folder in use, or a read ran again while a
/// change went on.
bool RunRound(const Scenario& scenario, int round, bool gated) {
  SCOPED_TRACE(std::string(scenario.name) + ", round " + std::to_string(round) +
               (gated ? ", gated" : ""));
  TempFolder folder;
  Game game(folder.path(), scenario.version);
  game.Write();
  // Dead data for a compaction to remove, kept out of the history.
  EXPECT_EQ(RunBank(folder.path(), {"delete", "pbp", "5", "--no-history"}).exitCode, 0);
  const std::string script = ImportScript(7100, 30);
  WriteFile(folder.path() / "script.txt", Bytes(script.begin(), script.end()));
  std::string both = ImportScript(7200, 10);
  for (int i = 0; i < 10; ++i) both += "-rink -add snd " + std::to_string(7300 + i) + "\n";
  WriteFile(folder.path() / "both.txt", Bytes(both.begin(), both.end()));
  const Bytes replacement = ReadFile(folder.path() / "snd.dat");
  const std::map<std::string, Bytes> start = ReadBanks(game);
  const Numbers startNumbers = Listed(folder.path());
  for (const Racer& racer : scenario.racers) {
    // A replace that is lost must show: the sound holds other data before.
    if (racer.replaces) {
      EXPECT_NE(ExportedData(folder.path(), *racer.replaces), replacement);
    }
  }
  // The drevbank changes the history keeps, oldest first, for undo to take back.
  std::vector<const Racer*> kept;
  for (const Racer& racer : scenario.before) {
    EXPECT_EQ(RunBank(folder.path(), racer.command).exitCode, 0);
    kept.push_back(&racer);
  }
  Numbers expected = startNumbers;
  for (const Racer* racer : kept) Effect(*racer, expected, true);

  // Each run from a thread of its own, so the processes start together and overlap; a read
  // goes on until the changes have ended. In a gated round another program holds the writer
  // lock while the drevbank changes start: each says it waits, and they go at once when it
  // lets go, with drevmark (which fails at once on a held folder) and the reads started then.
  std::unique_ptr<Holder> gate;
  if (gated) {
    gate = std::make_unique<Holder>(folder.path(), "drevbank.lock");
    EXPECT_TRUE(gate->ok);
  }
  auto waitsAtGate = [gated](const Racer& racer) {
    return gated && !racer.drevmark && !racer.reads;
  };
  std::vector<ToolResult> results(scenario.racers.size());
  std::vector<int> runs(scenario.racers.size(), 0);
  std::vector<std::string> firstLines(scenario.racers.size());
  std::atomic<std::size_t> changing = 0, atGate = 0;
  std::atomic<bool> open = !gated;
  for (const Racer& racer : scenario.racers) changing += racer.reads ? 0 : 1;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < scenario.racers.size(); ++i) {
    threads.emplace_back([&, i] {
      const Racer& racer = scenario.racers[i];
      std::vector<std::string> words = racer.command;
      if (!racer.drevmark) words.insert(words.end(), {"--wait", "60"});
      if (waitsAtGate(racer)) {
        RunningCommand run(folder.path(), BankCommand(words));
        run.ReadLine(firstLines[i]);
        ++atGate;
        std::string all = firstLines[i] + "\n", line;
        while (run.ReadLine(line)) all += line + "\n";
        results[i] = {all, all, run.Finish()};
        runs[i] = 1;
      } else {
        while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        do {
          ++runs[i];
          results[i] =
              racer.drevmark ? RunTool(folder.path(), words) : RunBank(folder.path(), words);
        } while (racer.reads && results[i].exitCode == 0 && changing > 0);
      }
      if (!racer.reads) --changing;
    });
  }
  if (gated) {
    std::size_t waiters = 0;
    for (const Racer& racer : scenario.racers) waiters += waitsAtGate(racer) ? 1 : 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (atGate < waiters && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(gate->running.Finish(), 0);
    open = true;
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < scenario.racers.size(); ++i) {
    if (waitsAtGate(scenario.racers[i])) {
      EXPECT_EQ(firstLines[i],
                "drevbank: drevbank.lock is in use by another program; waiting up "
                "to 60 s")
          << scenario.racers[i].command[0];
    }
  }

  bool overlapped = false, drevmarkChanged = false;
  std::vector<std::size_t> undos;
  for (std::size_t i = 0; i < scenario.racers.size(); ++i) {
    const Racer& racer = scenario.racers[i];
    const ToolResult& result = results[i];
    SCOPED_TRACE(racer.command[0] + ": " + result.out + result.err);
    // drevbank waits for the other runs; drevmark fails at once when one holds the folder.
    if (racer.drevmark) {
      EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode;
      if (result.exitCode != 0) {
        EXPECT_NE(result.err.find("in use by another program"), std::string::npos);
        overlapped = true;
        continue;
      }
      drevmarkChanged = true;
    }
    EXPECT_EQ(result.exitCode, 0);
    if (result.exitCode != 0) continue;
    overlapped =
        overlapped || runs[i] > 1 ||
        result.err.find(" is in use by another program; waiting up to 60 s") != std::string::npos;
    if (racer.undoes()) {
      undos.push_back(i);
      continue;
    }
    Effect(racer, expected, true);
    if (!racer.drevmark && !racer.reads) kept.push_back(&racer);
  }
  // An undo that ran first took back a change kept before the round, one that ran later a
  // change of the round: each is matched by the change its output names.
  for (std::size_t i : undos) TakeBack(results[i].out, kept, expected);
  EXPECT_EQ(Listed(folder.path()), expected) << "a change that ended with 0 is missing";
  for (const Racer* racer : kept) {
    if (racer->replaces) {
      EXPECT_EQ(ExportedData(folder.path(), *racer->replaces), replacement)
          << "the replace of " << *racer->replaces << " was lost";
    }
  }
  ToolResult verify = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find(": 0 errors, 0 warnings"), std::string::npos) << verify.out;
  EXPECT_EQ(WorkingFilesBelow(folder.path()), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(folder.path() / "drevbank.intent"));

  // Undo takes back every state the history lists, each the change it names, newest first,
  // until the history is empty or the newest state's container holds a drevmark change,
  // which undo refuses to overwrite.
  bool refused = false;
  for (int undo = 0; undo < 100; ++undo) {
    ToolResult r = RunBank(folder.path(), {"undo"});
    if (r.exitCode == 2) {
      refused = r.err.find("the history is empty") == std::string::npos;
      EXPECT_TRUE(!refused || (drevmarkChanged &&
                               r.err.find("(by drevmark or another program)") != std::string::npos))
          << r.err;
      break;
    }
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (r.exitCode != 0) break;
    TakeBack(r.out, kept, expected);
  }
  EXPECT_EQ(Listed(folder.path()), expected);
  // With the history empty, every change it recorded was taken back, unless a change after a
  // compaction dropped the states under it, and said so; and without a drevmark change the
  // walk ends where the round began, byte for byte.
  bool dropped = false;
  for (const ToolResult& result : results) {
    dropped = dropped || result.out.find("can no longer be undone") != std::string::npos;
  }
  if (!refused && !dropped) {
    EXPECT_TRUE(kept.empty()) << kept.front()->command[0] << "'s state was lost";
  }
  if (!refused && !drevmarkChanged) {
    EXPECT_EQ(expected, startNumbers);
    if (!dropped) {
      EXPECT_EQ(ReadBanks(game), start);
    }
  }
  ToolResult after = RunBank(folder.path(), {"verify"});
  EXPECT_NE(after.out.find(": 0 errors, 0 warnings"), std::string::npos) << after.out;
  return overlapped;
}

TEST(OverlappingRuns, NoChangeIsLostAndEveryStateCanBeTakenBack) {
  const Racer addPbp{{"add", "pbp", "7001", "snd", "--category", "1"}, false, {7001}};
  const Racer addPbp2{{"add", "pbp", "7002", "snd", "--category", "1"}, false, {7002}};
  const Racer addRink{{"add", "rink", "7003", "snd", "--category", "5"}, false, {}, {}, {7003}};
  const Racer deletePbp{{"delete", "pbp", "10"}, false, {}, {10}};
  const Racer replacePbp{{"replace", "pbp", "900", "snd"}, false, {}, {}, {}, 900};
  const Racer script{{"apply", "script.txt"}, false, Range(7100, 30)};
  const Racer compact{{"compact", "pbp"}};
  const Racer list{{"list", "pbp"}, false, {}, {}, {}, {}, true};
  const Racer drevmarkAdd{{"-pbp", "-add", "snd", "7004"}, true, {7004}};
  const Racer undo{{"undo"}};
  // Outside NHL 2002 two index files and two audio banks in one commit.
  const Racer both{{"apply", "both.txt"}, false, Range(7200, 10), {}, Range(7300, 10)};
  const Racer deleted3{{"delete", "pbp", "3"}, false, {}, {3}};
  const Scenario scenarios[] = {
      {"two adds into one bank", 2003, {addPbp, addPbp2}},
      {"two adds into one archive", 2002, {addPbp, addPbp2}},
      {"adds into the two banks", 2003, {addPbp, addRink}},
      {"drevbank beside drevmark", 2003, {addPbp, drevmarkAdd}},
      {"a script beside a single change", 2003, {script, deletePbp}},
      {"a compaction beside a change", 2003, {compact, addPbp}},
      {"a compaction beside reads", 2003, {compact, list, list}},
      {"a compaction beside drevmark", 2003, {compact, drevmarkAdd}},
      {"three changes at once", 2002, {replacePbp, deletePbp, addRink}},
      {"a replace beside a script", 2003, {replacePbp, script}},
      {"an undo beside a change", 2003, {undo, addPbp}, {deleted3}},
      {"an undo beside a script", 2002, {undo, script}, {deleted3}},
      {"a script of both banks beside a change of each", 2003, {both, addRink, deletePbp}},
      {"a script of both banks beside drevmark", 2003, {both, drevmarkAdd}},
      {"an undo beside a script of both banks", 2003, {undo, both}, {deleted3}},
  };
  // Every other round is gated: there the drevbank changes are sure to wait for each other;
  // in the others the runs meet as they happen to, which overlaps in most rounds.
  // The native build races the most rounds; under the sanitizers (the same code, every process
  // several times slower) and under Wine a few rounds look for what those builds can add.
#ifdef DREVMARK_SANITIZED
  const int rounds = 4;
#else
  const int rounds = UnderWine() ? 2 : 12;
#endif
  for (const Scenario& scenario : scenarios) {
    bool overlapped = false;
    for (int round = 0; round < rounds; ++round) {
      overlapped = RunRound(scenario, round, round % 2 == 1) || overlapped;
    }
    EXPECT_TRUE(overlapped) << scenario.name << ": the runs never overlapped";
  }
}

// While another run holds the writer lock: drevmark fails at once, as with any file in use;
// drevbank's change waits as --wait says and then fails, said once; a read goes on.
TEST(WriterLock, WhileHeldDrevmarkFailsAtOnceDrevbankWaitsAndReadsGoOn) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "10"}).exitCode, 0);  // makes the lock
  const std::map<std::string, Bytes> before = ReadBanks(game);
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
  EXPECT_EQ(ReadBanks(game), before);
  EXPECT_EQ(holder.running.Finish(), 0);
}

// The run that holds the writer lock (here while it waits for the index another program
// holds) is named by the runs it keeps out: its command line and the time it took the lock,
// from the note it keeps in the lock file. drevbank names it as it begins to wait and when
// it gives up; drevmark fails at once with its report of a file in use, as always, and names
// it on the next line. Once the holder is done, the note is gone.
TEST(WriterLock, RunsThatMeetAHeldFolderNameTheRunThatHoldsIt) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  const std::map<std::string, Bytes> before = ReadBanks(game);
  std::optional<Holder> index(std::in_place, folder.path(), "required\\audmisc\\audpbpe.idx");
  ASSERT_TRUE(index->ok);
  RunningCommand holder(folder.path(), BankCommand({"delete", "pbp", "10", "--wait", "60"}));
  std::string line;
  ASSERT_TRUE(holder.ReadLine(line));  // it holds the folder and waits for the index
  EXPECT_NE(line.find("audpbpe.idx is in use by another program; waiting up to 60 s"),
            std::string::npos)
      << line;
  const std::string named =
      R"(drevbank run is (still )?changing this folder \(drevbank delete pbp 10 --wait 60, )"
      R"(since [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\))";

  const ToolResult bank = RunBank(folder.path(), {"delete", "pbp", "20", "--wait", "1"});
  EXPECT_EQ(bank.exitCode, 1) << bank.err;
  EXPECT_TRUE(std::regex_match(bank.err, std::regex("drevbank: another " + named +
                                                    "; waiting up to 1 s\r?\n"
                                                    "drevbank: another " +
                                                    named + "; nothing was changed\r?\n")))
      << bank.err;
  EXPECT_NE(bank.err.find("is changing"), std::string::npos) << bank.err;
  EXPECT_NE(bank.err.find("is still changing"), std::string::npos) << bank.err;

  const ToolResult mark = RunTool(folder.path(), {"-pbp", "-add", "snd", "777"});
  EXPECT_EQ(mark.exitCode, 1) << mark.out << mark.err;
  EXPECT_TRUE(std::regex_match(
      mark.err, std::regex("Exception FileOpenError in module " + ModuleName() +
                           " at [0-9A-Fa-fx]+\\.\r\n"
                           "Cannot open file \"drevbank\\.lock\"\\. The file is in use by "
                           "another program\\.\r\n"
                           "Another " +
                           named + "\\.\r\n\r\n")))
      << mark.err;
  EXPECT_EQ(ReadBanks(game), before);

  EXPECT_EQ(index->running.Finish(), 0);
  index.reset();
  std::string rest;
  while (holder.ReadLine(line)) rest += line + "\n";
  EXPECT_EQ(holder.Finish(), 0) << rest;
  EXPECT_EQ(ReadFile(folder.path() / "drevbank.lock"), Bytes()) << "the note outlived its run";
}

// A lock file that another program holds, with content of its own (a folder from someone
// else): what it says is shown as text only, bounded, its control characters and bytes that
// are not UTF-8 as '?'. Where the program holds the file for exclusive use (Windows), it
// cannot be read, and the file is named as any file in use.
TEST(WriterLock, HostileLockContentIsShownAsTextOnly) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  const std::string hostile =
      "drevbank writer\nsince 12:00:00\x1b[2J\ncommand drevbank \x1b]0;owned\x07"
      " apply \xff\xfe" +
      std::string(20000, 'A') + "\n";
  WriteFile(folder.path() / "drevbank.lock", Bytes(hostile.begin(), hostile.end()));
  Holder holder(folder.path(), "drevbank.lock");
  ASSERT_TRUE(holder.ok);
  const ToolResult bank = RunBank(folder.path(), {"delete", "pbp", "20", "--wait", "0"});
  EXPECT_EQ(bank.exitCode, 1) << bank.err;
  if (UnderWine()) {
    EXPECT_EQ(bank.err.rfind("drevbank: Cannot open file \"drevbank.lock\". The file is in use "
                             "by another program",
                             0),
              0u)
        << bank.err;
  } else {
    // The command line is cut after 160 characters.
    const std::string command = "drevbank ?]0;owned? apply ??";
    EXPECT_EQ(bank.err, "drevbank: another drevbank run is still changing this folder (" + command +
                            std::string(160 - command.size(), 'A') +
                            "\u2026, since 12:00:00?[2J); nothing was changed\n");
  }
  const ToolResult mark = RunTool(folder.path(), {"-pbp", "-add", "snd", "777"});
  EXPECT_EQ(mark.exitCode, 1) << mark.err;
  EXPECT_EQ(mark.err.find('\x1b'), std::string::npos) << mark.err;
  EXPECT_EQ(mark.err.find('\x07'), std::string::npos) << mark.err;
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

// A writer lock's name that is no regular file would let runs change the folder at once (a
// lock through a link guards another file, or none): every run that may change the folder
// refuses in one line naming it, and changes nothing. Windows has no links for Wine to show.
TEST(WriterLock, ALockNameThatIsNoFileIsRefusedNamingIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& lock)> make;
    const char* is;
    bool links;  // a symbolic link: POSIX only
  };
  const Case cases[] = {
      {"a dangling link", [](const fs::path& lock) { fs::create_symlink("gone.lock", lock); },
       "a symbolic link", true},
      {"a link to a file",
       [](const fs::path& lock) {
         WriteFile(lock.parent_path() / "real.lock", {});
         fs::create_symlink("real.lock", lock);
       },
       "a symbolic link", true},
      {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }, "a folder", false},
  };
  for (const Case& c : cases) {
    if (c.links && UnderWine()) continue;
    for (bool drevmark : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (drevmark ? ", drevmark" : ", drevbank"));
      TempFolder folder;
      Game game(folder.path(), 2003);
      game.Write();
      const fs::path lock = folder.path() / "drevbank.lock";
      c.make(lock);
      const std::map<std::string, Bytes> before = FilesBelow(folder.path(), {});
      const ToolResult r = drevmark ? RunTool(folder.path(), {"-pbp", "-ren", "10", "15"})
                                    : RunBank(folder.path(), {"delete", "pbp", "10"});
      EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
      const std::string said = "drevbank.lock is " + std::string(c.is) +
                               ", not the lock file that keeps two runs from changing this "
                               "folder at once; remove it and run again; nothing was changed";
      if (drevmark) {
        EXPECT_NE(r.out.find("\rError: " + said + "\r\n\r\nPress Enter to quit."),
                  std::string::npos)
            << r.out;
      } else {
        EXPECT_EQ(r.err.rfind("drevbank: " + said, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      }
      EXPECT_EQ(FilesBelow(folder.path(), {}), before);
      EXPECT_EQ(fs::is_symlink(lock), c.links);
      EXPECT_FALSE(fs::exists(folder.path() / "drevbank.history"));
    }
  }
}

}  // namespace
