// The built binaries under strace: every system call that changes a file fails in turn
// (EIO, and ENOSPC for writes), and the process is killed at each of them, during a drevmark
// import and rename on every edition and a drevbank add, rename, delete, replace and 20-line
// apply (each keeping its state in the history) and undo on NHL 2002 and 2003, and on NHL 2003 a
// script of both banks (two index files and two audio banks in one commit) and its undo. A failed
// run leaves the old containers and the old banks and says so; a run that reports success
// has the new containers; a killed run leaves the old or the new containers, never one of
// each nor anything else, and every bank at least as long as its container needs. Afterwards every
// state the history lists can be undone, back to the folder as it was before the first drevbank
// change; a change that landed has its state even where its run stopped before it recorded it
// (the next run that holds the writer lock records it), so undo takes it back too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// flock takes the folder's writer lock and each file's own: a run killed there never blocks
// the next one.
const char* kSyscalls[] = {"openat",    "write",  "pwrite64",        "fsync",     "fdatasync",
                           "ftruncate", "rename", "renameat",        "renameat2", "link",
                           "linkat",    "mkdir",  "copy_file_range", "unlink",    "unlinkat",
                           "mkdirat",   "flock"};

bool IsWrite(const std::string& call) {
  return call == "write" || call == "pwrite64" || call == "copy_file_range";
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

/// How often a clean run, in a fresh folder made by `make`, makes each of the calls above:
/// one traced run for all of them.
/// Runs drevmark, or drevbank when `bank` is set.
ToolResult RunEither(bool bank, const fs::path& folder, const std::vector<std::string>& args,
                     const std::vector<std::string>& prefix) {
  return bank ? RunBank(folder, args, prefix) : RunTool(folder, args, "", prefix);
}

std::map<std::string, long> CountCalls(const std::function<void(const fs::path&)>& make,
                                       const std::vector<std::string>& args, bool bank) {
  TempFolder log, folder;
  make(folder.path());
  RunEither(bank, folder.path(), args,
            StracePrefix(log.path() / "trace", {std::begin(kSyscalls), std::end(kSyscalls)}));
  return CountTracedCalls(log.path() / "trace");
}

struct Scenario {
  int version;
  std::vector<std::string> args;
  bool import;
  bool bank = false;  // a drevbank command
  /// The renames of a clean run: the commit's and the folder's writer lock's on first use; a
  /// drevbank change adds its record's two (put in place waiting, then published).
  long renames = 2;
  /// drevbank commands run before, each keeping its state.
  std::vector<std::vector<std::string>> setup = {};
};

/// The states `drevbank history` lists.
long ListedStates(const fs::path& folder) {
  const std::string out = RunBank(folder, {"history", "--json"}).out;
  long count = 0;
  for (std::size_t at = out.find("\"number\":"); at != std::string::npos;
       at = out.find("\"number\":", at + 1)) {
    ++count;
  }
  return count;
}

/// A roster of 20 lines: imports, renames (across 800 too), replaces and deletes.
void WriteRoster(const fs::path& dir) {
  std::string text = "# twenty changes\n";
  for (int i = 0; i < 8; ++i)
    text += "drevmark.exe -pbp -add snd " + std::to_string(100 + i) + "\n";
  for (int i = 0; i < 4; ++i) {
    text += "-pbp -ren " + std::to_string(100 + i) + " " + std::to_string(1000 + i) + "\n";
  }
  for (int i = 0; i < 4; ++i) text += "replace pbp " + std::to_string(104 + i) + " snd\n";
  text += "delete pbp 5\ndelete pbp 1000\ndelete pbp 900\ndelete pbp 4 --category 11\n";
  WriteFile(dir / "roster.txt", Bytes(text.begin(), text.end()));
  const std::string both = "-pbp -add snd 100\n-rink -add snd 35\ndelete rink 30\n";
  WriteFile(dir / "both.txt", Bytes(both.begin(), both.end()));
}

class SyscallFaults : public ::testing::TestWithParam<Scenario> {};

TEST_P(SyscallFaults, OldOrNewNeverHalfEdited) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  const Scenario& s = GetParam();
  const Bytes header = Header(kFormat, 0, 24), data = Pattern(2500, 9);
  const bool undo = s.bank && s.args[0] == "undo";

  auto make = [&](const fs::path& dir) {
    Game(dir, s.version).Write(header, data);
    WriteRoster(dir);
    for (const auto& args : s.setup) ASSERT_EQ(RunBank(dir, args).exitCode, 0);
  };
  TempFolder clean;
  Game game(clean.path(), s.version);
  const Bytes firstContainer = game.PbpContainer(game.pbp);
  const Bytes firstRink = game.RinkContainer(game.rink);
  make(clean.path());
  const Bytes oldContainer = ReadFile(game.PbpContainerPath());
  const Bytes oldBank = ReadFile(clean.path() / kPbpBank);
  const Bytes oldRink = ReadFile(game.RinkContainerPath());
  const Bytes oldRinkBank = ReadFile(clean.path() / kRinkBank);
  ASSERT_EQ(RunEither(s.bank, clean.path(), s.args, {}).exitCode, 0);
  const Bytes newContainer = ReadFile(game.PbpContainerPath());
  Bytes newBank = game.pbpBank;
  if (s.import) Add(newBank, data);
  if (s.bank) newBank = ReadFile(clean.path() / kPbpBank);
  const Bytes newHeader = ReadFile(clean.path() / "snd.hdr");
  const Bytes newRink = ReadFile(game.RinkContainerPath());
  const Bytes newRinkBank = ReadFile(clean.path() / kRinkBank);

  const std::map<std::string, long> counts = CountCalls(make, s.args, s.bank);
  long renames = 0;
  for (const char* call : kSyscalls) {
    const auto counted = counts.find(call);
    const long calls = counted == counts.end() ? 0 : counted->second;
    if (std::string(call).rfind("rename", 0) == 0) renames += calls;
    std::vector<std::string> faults = {"error=EIO"};
    if (IsWrite(call)) faults.push_back("error=ENOSPC");
    faults.push_back("signal=KILL");
    for (long k = 1; k <= calls; ++k) {
      for (const std::string& fault : faults) {
        SCOPED_TRACE(std::string(call) + ":" + fault + ":when=" + std::to_string(k));
        TempFolder folder;
        Game again(folder.path(), s.version);
        make(folder.path());
        ToolResult r = RunEither(
            s.bank, folder.path(), s.args,
            {"strace", "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
             "inject=" + std::string(call) + ":" + fault + ":when=" + std::to_string(k)});
        // A change of two files decided and then interrupted is finished by the next run that
        // may change the folder, before anything else (a dry run of compact does nothing more).
        const bool decided = fs::exists(folder.path() / "drevbank.intent");
        if (decided) RunBank(folder.path(), {"compact", "pbp", "--dry-run"});
        const Bytes container = ReadFile(again.PbpContainerPath());
        const bool isOld = container == oldContainer;
        ASSERT_TRUE(isOld || container == newContainer) << "the container is half-edited";
        // Every bank at least as long as the container needs, its data untouched.
        const Bytes bank = ReadFile(folder.path() / kPbpBank);
        const Bytes& needed = isOld ? oldBank : newBank;
        ASSERT_GE(bank.size(), needed.size());
        EXPECT_TRUE(std::equal(needed.begin(), needed.end(), bank.begin()));
        // The rink bank's index (its own file outside NHL 2002) goes with the other.
        ASSERT_EQ(ReadFile(again.RinkContainerPath()), isOld ? oldRink : newRink)
            << "one index changed without the other";
        const Bytes rinkBank = ReadFile(folder.path() / kRinkBank);
        const Bytes& rinkNeeded = isOld ? oldRinkBank : newRinkBank;
        ASSERT_GE(rinkBank.size(), rinkNeeded.size());
        EXPECT_TRUE(std::equal(rinkNeeded.begin(), rinkNeeded.end(), rinkBank.begin()));
        // The sound's `.hdr` gets drevmark's new number only once the index change is
        // published: a run stopped or failed before leaves it as it was (drevbank never
        // writes it).
        const Bytes hdr = ReadFile(folder.path() / "snd.hdr");
        if (isOld) {
          EXPECT_EQ(hdr, header) << "the .hdr changed without the index";
        }
        if (fault != "signal=KILL") {
          if (isOld) {
            EXPECT_NE(r.exitCode, 0) << "a failure was reported as success";
            EXPECT_FALSE(r.out.empty() && r.err.empty()) << "a failure without a word";
            EXPECT_EQ(bank, oldBank);
            EXPECT_EQ(rinkBank, oldRinkBank);
          } else if (!undo) {
            // An undo that restored the container may have failed to cut the bank: the next
            // undo finishes it (below).
            EXPECT_EQ(bank, newBank);
            EXPECT_EQ(rinkBank, newRinkBank);
            // The number's write after the publish may fail: then the run says so.
            if (hdr != newHeader) {
              EXPECT_EQ(hdr, header);
              EXPECT_NE(r.err.find(" was changed, but the new number could not be written into "),
                        std::string::npos)
                  << r.err;
            }
          }
          EXPECT_TRUE(folder.WorkingFiles(again.PbpContainerPath().parent_path()).empty());
        }
        if (!s.bank) continue;
        // The history lists no state it cannot restore: undoing each one walks back to the
        // folder before the first change. A change that landed has its state, which the next
        // run that holds the writer lock (this undo) records where the run could not; a
        // change of two files finished by the next run has its states. Only a change made
        // without history cannot be undone, and undo refuses to lose it.
        const long listed = ListedStates(folder.path());
        const bool landed = !undo && !isOld;
        const bool lost =
            landed && std::find(s.args.begin(), s.args.end(), "--no-history") != s.args.end();
        for (long state = 0; (state == 0 && landed) || ListedStates(folder.path()) > 0; ++state) {
          ASSERT_LT(state, 50) << "undo does not empty the history";
          SCOPED_TRACE("undo " + std::to_string(state + 1) + " of " + std::to_string(listed));
          ToolResult u = RunBank(folder.path(), {"undo"});
          if (lost) {
            EXPECT_EQ(u.exitCode, 2) << u.err;
            EXPECT_EQ(ReadFile(again.PbpContainerPath()), newContainer);
            break;
          }
          ASSERT_EQ(u.exitCode, 0) << u.err;
          // The first takes back the change that landed, not a state before it.
          if (state == 0 && landed) {
            std::string line = "took back: drevbank";
            for (const std::string& word : s.args) line += " " + word;
            EXPECT_NE(u.out.find(line + " (state "), std::string::npos) << u.out;
          }
        }
        if (!lost) {
          EXPECT_EQ(ReadFile(again.PbpContainerPath()), firstContainer);
          EXPECT_EQ(ReadFile(again.RinkContainerPath()), firstRink);
          EXPECT_EQ(ListedStates(folder.path()), 0);
        }
      }
    }
  }
  // The counting saw the run, down to the renames that commit the change.
  EXPECT_EQ(renames, s.renames);
}

// A full disk: every write fails with ENOSPC. drevbank names the file it wrote, says the disk
// is full and that nothing was changed; drevmark, whose working copy of the index is the
// first file it writes, refuses with its two lines of an index that cannot be expanded.
TEST(FullDisk, DrevbankSaysSoAndDrevmarkCannotExpand) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  // Under Wine strace sees Wine's own calls, not the program's.
  if (UnderWine() || !HaveStrace()) GTEST_SKIP() << "needs the native build and strace";
  struct Case {
    std::vector<std::string> args;
    bool bank;
    std::string says;
    std::vector<std::string> before = {};  // run first, with the disk not full
  };
  const Case cases[] = {
      {{"add", "pbp", "777", "snd", "--category", "1"}, true, "drevbank: the disk is full: "},
      {{"apply", "roster.txt"}, true, "drevbank: the disk is full: "},
      // A compaction of one bank is one commit: all or nothing like any change.
      {{"compact", "pbp"},
       true,
       "drevbank: the disk is full: ",
       {"delete", "pbp", "5", "--no-history"}},
      {{"-pbp", "-add", "snd", "777"}, false, ""},
  };
  const std::string roster = "-pbp -add snd 777\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempFolder folder;
    Game game(folder.path(), 2003);
    game.Write();
    WriteFile(folder.path() / "roster.txt", Bytes(roster.begin(), roster.end()));
    if (!c.before.empty()) {
      ASSERT_EQ(RunBank(folder.path(), c.before).exitCode, 0);
    }
    const std::map<std::string, Bytes> before = FilesBelow(folder.path(), {"drevbank.lock"});
    const std::string writes = "pwrite64,write,copy_file_range";
    const ToolResult r =
        RunEither(c.bank, folder.path(), c.args,
                  {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + writes, "-e",
                   "inject=pwrite64,copy_file_range:error=ENOSPC"});
    if (c.bank) {
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
      EXPECT_NE(r.err.find(" could not be written; nothing was changed"), std::string::npos)
          << r.err;
      EXPECT_EQ(r.err.find("~p"), std::string::npos) << "a working file named: " << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out,
                "Checking parameters...Done\r\nParsing...Done\r\nChecking version "
                "compatibility...Done\r\nExpanding stream...\rError: cannot expand stream.\r\n"
                "The index file is unchanged.\r\n\r\nPress Enter to quit.");
    }
    EXPECT_EQ(FilesBelow(folder.path(), {"drevbank.lock"}), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryEdition, SyscallFaults,
    ::testing::Values(
        Scenario{2000, {"-pbp", "-add", "snd", "7"}, true},
        Scenario{2001, {"-pbp", "-add", "snd", "950"}, true},
        Scenario{2002, {"-pbp", "-add", "snd", "7"}, true},
        Scenario{2003, {"-pbp", "-add", "snd", "9", "11"}, true},
        Scenario{2000, {"-pbp", "-ren", "5", "850"}, false},
        Scenario{2001, {"-pbp", "-ren", "900", "15"}, false},
        Scenario{2002, {"-pbp", "-ren", "20", "7"}, false},
        Scenario{2003, {"-pbp", "-ren", "10", "15"}, false},
        Scenario{2002, {"delete", "pbp", "10"}, false, true, 4},
        Scenario{2003, {"delete", "pbp", "900"}, false, true, 4},
        Scenario{2002, {"replace", "pbp", "20", "snd"}, true, true, 4},
        Scenario{2003, {"replace", "pbp", "3", "snd"}, true, true, 4},
        Scenario{2002, {"apply", "roster.txt"}, true, true, 4},
        Scenario{2003, {"apply", "roster.txt"}, true, true, 4},
        Scenario{2003, {"delete", "pbp", "900", "--no-history"}, false, true},
        Scenario{2003, {"add", "pbp", "777", "snd", "--category", "1"}, true, true, 4},
        Scenario{2002, {"rename", "pbp", "10", "15"}, false, true, 4},
        Scenario{2002, {"replace", "pbp", "20", "snd"}, true, true, 3, {{"delete", "pbp", "10"}}},
        Scenario{2002,
                 {"undo"},
                 false,
                 true,
                 1,
                 {{"delete", "pbp", "10"}, {"replace", "pbp", "20", "snd"}}},
        Scenario{2003, {"undo"}, false, true, 1, {{"replace", "pbp", "3", "snd"}}},
        // The writer lock, two waiting records, the intent record, two indexes, the two
        // records published.
        Scenario{2003, {"apply", "both.txt"}, true, true, 8},
        // The intent record and the two indexes put back.
        Scenario{2003, {"undo"}, false, true, 3, {{"apply", "both.txt"}}}),
    [](const auto& info) {
      const std::string& word = info.param.bank ? info.param.args[0] : info.param.args[1];
      const std::string name = word == "-add"      ? "Import"
                               : word == "add"     ? "Add"
                               : word == "-ren"    ? "Rename"
                               : word == "rename"  ? "Rename"
                               : word == "delete"  ? "Delete"
                               : word == "replace" ? "Replace"
                               : word == "undo"    ? "Undo"
                                                   : "Apply";
      return "Nhl" + std::to_string(info.param.version) + name + std::to_string(info.index);
    });

}  // namespace
