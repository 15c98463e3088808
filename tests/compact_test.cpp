// drevbank compact as a user runs it on sample folders of every edition: the lines it
// prints (with --dry-run too), only the compacted pair changes, verify finds nothing new,
// history shows what the state keeps and undo gives the files back. Then the built
// programs under strace on NHL 2002 and 2003: every system call of a compaction, and of
// the undo of one, fails in turn or the process is killed there; after the next run of
// drevmark or drevbank the folder holds the old pair or the new, and no working file. A
// kill inside that recovery is followed by one more run. A record that names a working file
// that is gone or short keeps the old pair, and a read leaves what a change left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include "support/game_folder.h"
#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// The sounds of `drevbank list pbp --json`: number and category, as command-line words.
std::vector<std::pair<std::string, std::string>> Sounds(const fs::path& folder) {
  const std::string out = RunBank(folder, {"list", "pbp", "--json"}).out;
  std::vector<std::pair<std::string, std::string>> sounds;
  const std::regex sound("\"category\":([0-9]+),\"code\":[0-9]+,\"number\":([0-9]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), sound); it != std::sregex_iterator();
       ++it) {
    sounds.push_back({(*it)[2], (*it)[1]});
  }
  return sounds;
}

/// A sample folder of real sounds where a replace and a delete left dead data.
void WithDeadData(const fs::path& folder, int version) {
  WriteSampleFolder(folder, version, true, {40, 12});
  const auto sounds = Sounds(folder);
  ASSERT_GE(sounds.size(), 10u);
  const auto& [replaced, replacedCategory] = sounds[3];
  const auto& [deleted, deletedCategory] = sounds[7];
  ToolResult replace =
      RunBank(folder, {"replace", "pbp", replaced, "sounds/goal", "--category", replacedCategory});
  ASSERT_EQ(replace.exitCode, 0) << replace.err;
  ASSERT_EQ(RunBank(folder, {"delete", "pbp", deleted, "--category", deletedCategory}).exitCode, 0);
}

std::string BankLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + BankLineEnd();
  return text;
}

std::map<std::string, Bytes> GameFiles(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_regular_file() && path.rfind("drevbank.history", 0) != 0) {
      files[path] = ReadFile(entry.path());
    }
  }
  return files;
}

TEST(Compact, PrintsEachBankAndChangesOnlyItsPair) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE("NHL " + std::to_string(version));
    TempFolder folder;
    WithDeadData(folder.path(), version);
    const auto before = GameFiles(folder.path());
    const std::uint64_t pbpSize = before.at(kPbpBank).size();
    const std::uint64_t rinkSize = before.at(kRinkBank).size();
    const std::string verified = RunBank(folder.path(), {"verify"}).out;

    ToolResult dry = RunBank(folder.path(), {"compact", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    std::smatch m;
    const std::regex wouldLine(
        "would compact pbp[/\\\\]audpbpe\\.big: ([0-9]+) -> ([0-9]+) bytes \\(the bank would "
        "give back ([0-9]+) bytes; on disk they come free when the history drops the state that "
        "keeps the old bank, or at once with --no-history\\)\r?\n"
        "would compact rinkspch[/\\\\]audrinke\\.big: ([0-9]+) -> \\4 bytes \\(would free 0\\)\r?\n"
        "dry run: nothing was changed\r?\n");
    ASSERT_TRUE(std::regex_match(dry.out, m, wouldLine)) << dry.out;
    EXPECT_EQ(std::stoull(m[1]), pbpSize);
    const std::uint64_t after = std::stoull(m[2]);
    EXPECT_LT(after, pbpSize);
    EXPECT_EQ(std::stoull(m[3]), pbpSize - after);
    EXPECT_EQ(std::stoull(m[4]), rinkSize);
    EXPECT_EQ(GameFiles(folder.path()), before);

    ToolResult done = RunBank(folder.path(), {"compact"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    const std::string sizes = std::to_string(pbpSize) + " -> " + std::to_string(after) +
                              " bytes (the bank gives back " + std::to_string(pbpSize - after) +
                              " bytes; on disk they come free when the history drops the state "
                              "that keeps the old bank)";
    EXPECT_EQ(done.out, BankLines({"compacted " + Shown("pbp/audpbpe.big") + ": " + sizes,
                                   "compacted " + Shown("rinkspch/audrinke.big") + ": " +
                                       std::to_string(rinkSize) + " -> " +
                                       std::to_string(rinkSize) + " bytes (0 freed)"}));
    const auto compacted = GameFiles(folder.path());
    EXPECT_EQ(compacted.at(kPbpBank).size(), after);
    for (const auto& [path, bytes] : before) {
      if (path != kPbpBank && path != PbpContainerOf(version)) {
        EXPECT_EQ(compacted.at(path), bytes) << path;
      }
    }
    EXPECT_EQ(compacted.size(), before.size());
    EXPECT_EQ(RunBank(folder.path(), {"verify"}).out, verified);
    const std::string history = RunBank(folder.path(), {"history"}).out;
    EXPECT_NE(history.find("drevbank compact  " + Shown(PbpContainerOf(version))),
              std::string::npos)
        << history;
    EXPECT_NE(history.find("(keeps " + Shown("pbp/audpbpe.big") + " as it was before, " +
                           std::to_string(pbpSize) + " bytes, until the next change)"),
              std::string::npos)
        << history;

    ToolResult again = RunBank(folder.path(), {"compact", "pbp"});
    EXPECT_EQ(again.out,
              BankLines({"compacted " + Shown("pbp/audpbpe.big") + ": " + std::to_string(after) +
                         " -> " + std::to_string(after) + " bytes (0 freed)"}));
    ToolResult undo = RunBank(folder.path(), {"undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(GameFiles(folder.path()), before);
    // The replace and the delete before it undo as before.
    EXPECT_EQ(RunBank(folder.path(), {"undo"}).exitCode, 0);
    EXPECT_EQ(RunBank(folder.path(), {"undo"}).exitCode, 0);
  }
}

TEST(Compact, EveryBankIsOneCommandThatOneUndoTakesBack) {
  // The archive's banks share one container; the others' have one each.
  for (int version : {2002, 2003}) {
    SCOPED_TRACE("NHL " + std::to_string(version));
    TempFolder folder;
    WithDeadData(folder.path(), version);
    // Dead data in the rink bank too.
    const std::string rink = RunBank(folder.path(), {"list", "rink", "--json"}).out;
    std::smatch sound;
    ASSERT_TRUE(std::regex_search(
        rink, sound, std::regex("\"category\":([0-9]+),\"code\":[0-9]+,\"number\":([0-9]+)")))
        << rink;
    ToolResult removed =
        RunBank(folder.path(), {"delete", "rink", sound[2].str(), "--category", sound[1].str()});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    const auto before = GameFiles(folder.path());

    ToolResult done = RunBank(folder.path(), {"compact"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.out.find("dropped"), std::string::npos) << done.out;
    const auto compacted = GameFiles(folder.path());
    EXPECT_LT(compacted.at(kPbpBank).size(), before.at(kPbpBank).size());
    EXPECT_LT(compacted.at(kRinkBank).size(), before.at(kRinkBank).size());
    // The three changes before and the compaction's two banks, the second with the first.
    const std::string history = RunBank(folder.path(), {"history"}).out;
    EXPECT_NE(history.find("(with state 4: one command, one undo)"), std::string::npos) << history;
    EXPECT_NE(history.find("5 states, "), std::string::npos) << history;

    ToolResult dry = RunBank(folder.path(), {"undo", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out.find("would take back: drevbank compact (state 5, "), 0u) << dry.out;
    EXPECT_NE(dry.out.find("would take back: drevbank compact (state 4, "), std::string::npos)
        << dry.out;
    EXPECT_EQ(GameFiles(folder.path()), compacted);

    ToolResult undo = RunBank(folder.path(), {"undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_NE(undo.out.find("took back: drevbank compact (state 4, "), std::string::npos)
        << undo.out;
    EXPECT_EQ(GameFiles(folder.path()), before);
    EXPECT_NE(RunBank(folder.path(), {"history"}).out.find("3 states, "), std::string::npos);
    // The changes before it undo as before.
    for (int change = 0; change < 3; ++change) {
      ToolResult earlier = RunBank(folder.path(), {"undo"});
      EXPECT_EQ(earlier.exitCode, 0) << "undo " << change + 1 << ": " << earlier.err;
    }
  }
}

TEST(Compact, NoHistoryGermanBankAndRefusals) {
  TempFolder folder;
  WithDeadData(folder.path(), 2002);
  // The sample archive holds no German index: asked for, it is refused; among all, skipped.
  ToolResult german = RunBank(folder.path(), {"compact", "pbp", "--lang", "g"});
  EXPECT_EQ(german.exitCode, 2);
  EXPECT_EQ(german.err, "drevbank: " + Shown("required/audgame.viv") +
                            " (audpbpg.idx) is not in the archive" + BankLineEnd());
  // The states stay as they were; only what each keeps on disk may change (the container
  // the newest state made is now kept by the history alone).
  auto withoutBytes = [](const std::string& history) {
    return std::regex_replace(history, std::regex("[0-9]+ bytes"), "N bytes");
  };
  const std::string states = RunBank(folder.path(), {"history"}).out;
  ToolResult done = RunBank(folder.path(), {"compact", "pbp", "--no-history"});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(withoutBytes(RunBank(folder.path(), {"history"}).out), withoutBytes(states));
  EXPECT_EQ(fs::exists(folder.path() / "drevbank.history" / "3.big"), false);
  // Undo names the change that kept no state, and a dry run of the drop changes nothing.
  ToolResult undo = RunBank(folder.path(), {"undo"});
  EXPECT_EQ(undo.exitCode, 2);
  EXPECT_NE(undo.err.find(" by 'drevbank compact pbp --no-history', which kept no state in the "
                          "history, and undo would lose that change; nothing was done"),
            std::string::npos)
      << undo.err;
  ToolResult drop = RunBank(folder.path(), {"history", "drop", "--dry-run", "--json"});
  EXPECT_EQ(drop.exitCode, 0) << drop.err;
  EXPECT_EQ(drop.out.rfind("{\"dropped\":[{\"number\":", 0), 0u) << drop.out;
  EXPECT_NE(drop.out.find("],\"dryRun\":true}"), std::string::npos) << drop.out;
  EXPECT_EQ(withoutBytes(RunBank(folder.path(), {"history"}).out), withoutBytes(states));

  ToolResult grammar = RunBank(folder.path(), {"compact", "pbp", "rink"});
  EXPECT_EQ(grammar.exitCode, 2);
  EXPECT_EQ(grammar.err.rfind("drevbank: compact takes at most one bank", 0), 0u);
}

// Every change checks the files it is to write alike, before it writes anything: a missing
// one is refused (exit 2) and the folder is left as it was. An undo names what it lacks.
TEST(Compact, EveryChangeRefusesAMissingFileItWouldWriteAlike) {
  const std::string unable =
      ". Check that PBP is installed and that drevmark is in NHL game main folder.";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* removed;  // relative to the folder; the 2003 sample
    std::string err;
  };
  const Case cases[] = {
      {"compact without its bank",
       {"compact", "pbp"},
       "pbp/audpbpe.big",
       "drevbank: Unable to open " + Shown("pbp/audpbpe.big") + unable},
      {"compact without its index",
       {"compact", "pbp"},
       "required/audmisc/audpbpe.idx",
       "drevbank: Unable to open " + Shown("required/audmisc/audpbpe.idx") + unable},
      {"undo without its index",
       {"undo"},
       "required/audmisc/audpbpe.idx",
       "drevbank: " + Shown("required/audmisc/audpbpe.idx") + " is missing; nothing was done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    WithDeadData(folder.path(), 2003);
    fs::remove(folder.path() / c.removed);
    const auto before = GameFiles(folder.path());
    const std::string history = RunBank(folder.path(), {"history"}).out;
    ToolResult refused = RunBank(folder.path(), c.args);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_EQ(refused.err, c.err + BankLineEnd());
    EXPECT_EQ(GameFiles(folder.path()), before);
    EXPECT_EQ(RunBank(folder.path(), {"history"}).out, history);
  }
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

/// How often a run makes each of `calls`.
std::map<std::string, long> CountCalls(const fs::path& folder, const std::vector<std::string>& args,
                                       const std::vector<std::string>& calls) {
  TempFolder log;
  RunBank(folder, args, StracePrefix(log.path() / "trace", calls));
  return CountTracedCalls(log.path() / "trace");
}

struct Pair {
  Bytes container, bank;
  bool operator==(const Pair&) const = default;
};

Pair PairIn(const fs::path& folder, int version) {
  return {ReadFile(folder / PbpContainerOf(version)), ReadFile(folder / kPbpBank)};
}

bool HasWorkingFile(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string leaf = entry.path().filename().string();
    if (fs::relative(entry.path(), folder).generic_string().rfind("drevbank.history", 0) == 0)
      continue;
    if (leaf.rfind("~p", 0) == 0 || leaf == "drevbank.intent") return true;
  }
  return false;
}

// What an interrupted change of two files left, met by the runs after it. A run that only
// reads (list, verify) leaves the intent record and the working files as they are. Where the
// record names a working file that is gone or not whole, the next run that may change the
// folder, drevbank's or drevmark's, keeps the old pair, says so and ends with 1, having changed
// nothing, and the run after it goes on; working files without a record are strays it removes.
TEST(Compact, AnInterruptedChangeThatCannotBeFinishedKeepsTheOldPair) {
  const Bytes newContainer = {'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'};
  const Bytes newBank = {'n', 'e', 'w', ' ', 'b', 'a', 'n', 'k'};
  struct Case {
    const char* name;
    bool record;                    // the intent record names the two working files
    bool bankThere;                 // the bank's working file is there
    std::size_t bankSize;           // the length the record names for it
    std::vector<std::string> next;  // the next run that may change; "-pbp" first is drevmark
    std::string says;               // the reason it gives; empty where it goes on
  };
  const std::string bankWorking = Shown("pbp/~pcBBBBBB");
  const Case cases[] = {
      {"the bank's working file is gone",
       true,
       false,
       newBank.size(),
       {"delete", "pbp", "10"},
       bankWorking + ", the new content of " + Shown(kPbpBank) + ", is missing"},
      {"the bank's working file is short",
       true,
       true,
       newBank.size() + 1,
       {"-pbp", "-add", "snd", "777"},
       bankWorking + " holds 8 bytes, not 9"},
      {"working files without a record", false, true, newBank.size(), {"delete", "pbp", "10"}, ""},
  };
  const std::string container = PbpContainerOf(2003);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Game game(folder.path(), 2003);
    game.Write();
    const std::map<std::string, Bytes> gameFiles = FilesBelow(folder.path());
    const fs::path index = folder.path() / container;
    WriteFile(index.parent_path() / "~pcAAAAAA", newContainer);
    if (c.bankThere) WriteFile(folder.path() / "pbp" / "~pcBBBBBB", newBank);
    if (c.record) {
      const std::string record =
          "drevbank change of two files\nfile required\\audmisc\\~pcAAAAAA\n"
          "to required\\audmisc\\audpbpe.idx\nsize 13\nfile pbp\\~pcBBBBBB\n"
          "to pbp\\audpbpe.big\nsize " +
          std::to_string(c.bankSize) + "\nend\n";
      WriteFile(folder.path() / "drevbank.intent", Bytes(record.begin(), record.end()));
    }
    const std::map<std::string, Bytes> left = FilesBelow(folder.path());
    for (const std::vector<std::string>& read :
         {std::vector<std::string>{"list", "pbp"}, std::vector<std::string>{"verify"}}) {
      const ToolResult r = RunBank(folder.path(), read);
      EXPECT_EQ(r.exitCode, 0) << read[0] << ": " << r.out << r.err;
    }
    EXPECT_EQ(FilesBelow(folder.path()), left) << "a read changed what the change left";

    const bool drevmark = c.next[0] == "-pbp";
    auto next = [&] {
      return drevmark ? RunTool(folder.path(), c.next) : RunBank(folder.path(), c.next);
    };
    ToolResult r = next();
    if (!c.says.empty()) {
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_NE(r.err.find("An interrupted change of two files cannot be finished: " + c.says +
                           "; the old files were kept as they were and nothing was changed"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(FilesBelow(folder.path(), {"drevbank.lock"}), gameFiles);
      r = next();
    }
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(HasWorkingFile(folder.path()));
    EXPECT_NE(ReadFile(index), gameFiles.at(container)) << "the run after it made its change";
  }
}

class CompactFaults : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(CompactFaults, OldPairOrNewAfterTheNextRun) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  // Under Wine strace sees Wine's own calls, not the program's; drevbank.exe's faults are the
  // in-process ones of the unit tests.
  if (UnderWine() || !HaveStrace()) GTEST_SKIP() << "needs the native build and strace";
  const auto [version, undo] = GetParam();
  const std::vector<std::string> calls = {"openat",    "write",     "pwrite64", "fsync",
                                          "fdatasync", "ftruncate", "rename",   "renameat",
                                          "renameat2", "link",      "linkat",   "copy_file_range",
                                          "unlink",    "unlinkat",  "flock"};
  const std::vector<std::string> args = {undo ? "undo" : "compact"};
  // The folder with its dead data is made once and copied for each run; the undo's
  // compaction is made in the copy, where the history knows its files.
  TempFolder templateFolder;
  WithDeadData(templateFolder.path(), version);
  auto make = [&](const fs::path& dir) {
    fs::copy(templateFolder.path(), dir, fs::copy_options::recursive);
    if (undo) {
      ASSERT_EQ(RunBank(dir, {"compact"}).exitCode, 0);
    }
  };
  TempFolder clean;
  make(clean.path());
  const Pair before = PairIn(clean.path(), version);
  const std::map<std::string, long> counts = CountCalls(clean.path(), args, calls);
  TempFolder done;
  make(done.path());
  ASSERT_EQ(RunBank(done.path(), args).exitCode, 0);
  const Pair after = PairIn(done.path(), version);
  ASSERT_NE(before, after);

  long runs = 0;
  for (const auto& [call, count] : counts) {
    for (long k = 1; k <= count; ++k) {
      for (const std::string fault : {"error=EIO", "signal=KILL"}) {
        SCOPED_TRACE(call + ":" + fault + ":when=" + std::to_string(k));
        TempFolder folder;
        make(folder.path());
        const ToolResult r =
            RunBank(folder.path(), args,
                    {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                     "inject=" + call + ":" + fault + ":when=" + std::to_string(k)});
        if (fault != "signal=KILL" && r.exitCode != 0) {
          EXPECT_FALSE(r.err.empty()) << "a failure without a word";
        }
        // A decided change interrupted: its recovery killed at each rename, then a clean run.
        if (fs::exists(folder.path() / "drevbank.intent")) {
          for (long rename = 1; rename <= 2; ++rename) {
            TempFolder copy;
            fs::copy(folder.path(), copy.path(), fs::copy_options::recursive);
            RunBank(copy.path(), {"compact", "pbp", "--dry-run"},
                    {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
                     "inject=rename:signal=KILL:when=" + std::to_string(rename)});
            RunTool(copy.path(), {"-pbp", "-ren", "1", "1"});
            const Pair now = PairIn(copy.path(), version);
            EXPECT_TRUE(now == before || now == after) << "recovery killed at rename " << rename;
            EXPECT_FALSE(HasWorkingFile(copy.path()));
          }
        }
        // The next run that may change the folder: drevmark and drevbank take turns (a run
        // that only reads leaves an interrupted change to them).
        if (++runs % 2 == 0) {
          RunTool(folder.path(), {"-pbp", "-ren", "1", "1"});
        } else {
          RunBank(folder.path(), {"compact", "pbp", "--dry-run"});
        }
        const Pair now = PairIn(folder.path(), version);
        EXPECT_TRUE(now == before || now == after) << "neither the old pair nor the new";
        EXPECT_FALSE(HasWorkingFile(folder.path()));
        if (fault != "signal=KILL" && r.exitCode == 0) {
          EXPECT_EQ(now, after) << "a success without the change";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Nhl2002And2003, CompactFaults,
                         ::testing::Combine(::testing::Values(2002, 2003), ::testing::Bool()),
                         [](const auto& info) {
                           return "Nhl" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Undo" : "Compact");
                         });

}  // namespace
