// drevbank with many files and with files another program holds: an export of a whole bank
// lists its output folder a fixed number of times and flushes once, however many sounds it
// writes; a script of many imports flushes the audio bank once; a file or the history held by
// another program is waited for (saying so once) and then used, or the run fails as busy;
// nothing is written to standard error for progress when it is not a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The shell behind std::system gives a non-zero status when strace is absent or cannot start, so
// the counting tests skip instead of failing.
bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

/// The calls among `calls` that a run of drevbank with `arguments` in
/// `folder` makes, by name.
std::map<std::string, long> Calls(const fs::path& folder, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& calls) {
  // The trace goes to a temporary folder of its own, so the log is not one more file in the folder
  // whose listings are being counted.
  TempFolder log;
  ToolResult r = RunBank(folder, arguments, StracePrefix(log.path() / "trace", calls));
  // EXPECT and not ASSERT, because a fatal assertion can only return from a function without a
  // result.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return CountTracedCalls(log.path() / "trace");
}

// The same export runs over a small and a large bank and the two counts are compared, so the test
// need not know how many listings a run makes, only that the number does not follow the sounds.
TEST(BulkWork, ExportOfAWholeBankListsItsFolderAFixedNumberOfTimesAndFlushesOnce) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (UnderWine() || !HaveStrace()) GTEST_SKIP() << "needs the native build and strace";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool real;  // sounds that decode, for --wav
    std::size_t few, many;
  };
  const Case cases[] = {
      {"raw pairs", {"export", "pbp", "--all", "--out", "Out"}, false, 20, 200},
      {"WAV files", {"export", "pbp", "--all", "--wav", "--out", "Out"}, true, 12, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, long> counted[2];
    for (int run = 0; run < 2; ++run) {
      TempFolder folder;
      WriteSampleFolder(folder.path(), 2003, c.real, {run == 0 ? c.few : c.many, 12});
      // Both traced runs start with an output folder that exists and is empty.
      fs::create_directory(folder.path() / "Out");
      counted[run] =
          Calls(folder.path(), c.arguments, {"getdents64", "fsync", "fdatasync", "syncfs"});
      // Guards the comparison below: two exports that wrote nothing would also list equally often.
      // With 200 sounds the folder must hold at least 201 entries.
      ASSERT_GT(std::distance(fs::directory_iterator(folder.path() / "Out"), {}),
                static_cast<long>(run == 0 ? c.few : c.many));
    }
    // One listing of a long folder takes several getdents64 calls, so raising `many` far enough
    // could part these counts without any extra listing.
    EXPECT_EQ(counted[0]["getdents64"], counted[1]["getdents64"]) << "listings grow with sounds";
    for (const auto& calls : counted) {
      // On a map, count() is 0 or 1 for a name, so a sum of 0 means neither call was traced at
      // all.
      EXPECT_EQ(calls.count("fsync") + calls.count("fdatasync"), 0u) << "a flush per file";
      // at() throws when syncfs was never called, which fails the test too.
      EXPECT_EQ(calls.at("syncfs"), 1);
    }
  }
}

/// Every system call a command makes, run in `folder` under strace.
long AllCalls(const fs::path& folder, const std::vector<std::string>& command) {
  TempFolder log;
  std::vector<std::string> traced = StracePrefix(log.path() / "trace", {"all"});
  traced.insert(traced.end(), command.begin(), command.end());
  const ToolResult r = RunCommand(folder, traced);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  long total = 0;
  for (const auto& [name, count] : CountTracedCalls(log.path() / "trace")) total += count;
  return total;
}

/// An export of a whole bank makes, for each file it writes, at most 3 system calls more than
/// `cp -r` makes to copy that file: into a new folder and into one that is there (whose files
/// are looked for first), as raw pairs and as WAV files. Counted as the calls that the files
/// of a larger bank add.
TEST(BulkWork, ExportMakesAtMostThreeSystemCallsAFileMoreThanCopyingIt) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (UnderWine() || !HaveStrace()) GTEST_SKIP() << "needs the native build and strace";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool real;         // sounds that decode, for --wav
    bool folderThere;  // the output folder is made before the export
  };
  const Case cases[] = {
      {"raw pairs, new folder", {"--all", "--out", "Out"}, false, false},
      {"raw pairs, folder there", {"--all", "--out", "Out"}, false, true},
      {"WAV files, new folder", {"--all", "--wav", "--out", "Out"}, true, false},
      {"WAV files, folder there", {"--all", "--wav", "--out", "Out"}, true, true},
  };
  const std::size_t sizes[] = {40, 240};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long exported[2], copied[2], files[2];
    for (int run = 0; run < 2; ++run) {
      TempFolder folder;
      WriteSampleFolder(folder.path(), 2003, c.real, {sizes[run], 12});
      if (c.folderThere) fs::create_directory(folder.path() / "Out");
      std::vector<std::string> command = BankCommand({"export", "pbp"});
      command.insert(command.end(), c.arguments.begin(), c.arguments.end());
      exported[run] = AllCalls(folder.path(), command);
      files[run] = std::distance(fs::directory_iterator(folder.path() / "Out"), {});
      copied[run] = AllCalls(folder.path(), {"cp", "-r", "Out", "Copy"});
    }
    ASSERT_GT(files[1], files[0]);
    const double perFile = double(exported[1] - exported[0]) / double(files[1] - files[0]);
    const double cpPerFile = double(copied[1] - copied[0]) / double(files[1] - files[0]);
    EXPECT_LE(perFile, cpPerFile + 3) << perFile << " calls a file; cp -r " << cpPerFile;
  }
}

TEST(BulkWork, AScriptOfManyImportsFlushesTheAudioBankOnce) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime makes system calls of its own";
#endif
  if (UnderWine() || !HaveStrace()) GTEST_SKIP() << "needs the native build and strace";
  long flushes[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    TempFolder folder;
    Game game(folder.path(), 2002);
    game.Write();
    // The imports take the numbers 100 and 101 in the first run, 100 to 139 in the second.
    const int imports = run == 0 ? 2 : 40;
    std::string script;
    for (int i = 0; i < imports; ++i) script += "-pbp -add snd " + std::to_string(100 + i) + "\n";
    std::ofstream(folder.path() / "roster.txt") << script;
    const Bytes bank = ReadFile(folder.path() / kPbpBank);
    std::map<std::string, long> calls =
        Calls(folder.path(), {"apply", "roster.txt"}, {"fsync", "fdatasync"});
    // The two calls are added up, and a name missing from the trace counts as 0. The sum covers
    // flushes of other files too, which is why the runs are compared with each other and not with
    // 1.
    flushes[run] = calls["fdatasync"] + calls["fsync"];
    // Every sound's data landed, in the order of the script.
    const Bytes data = ReadFile(folder.path() / "snd.dat");
    const Bytes after = ReadFile(folder.path() / kPbpBank);
    // Must stop the test on failure: the loop below reads at offsets up to this size and would run
    // past the end of a shorter bank. The sum also shows that nothing is put between the imports;
    // the third one starts at the old size plus two times the data.
    ASSERT_EQ(after.size(), bank.size() + imports * data.size());
    for (int i = 0; i < imports; ++i) {
      EXPECT_TRUE(
          std::equal(data.begin(), data.end(), after.begin() + bank.size() + i * data.size()));
    }
  }
  EXPECT_EQ(flushes[0], flushes[1]) << "flushes grow with the imports";
}

TEST(BulkWork, AScriptOfTwentyThousandPairsRunsWithTwoHundredFiftySixOpenFiles) {
  if (UnderWine()) GTEST_SKIP() << "the open-file limit is the native build's";
  // drevbank's add lines and drevmark's lines alike, each of a pair of its own.
  constexpr int kPairs = 20000;
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  fs::create_directory(folder.path() / "pairs");
  IndexModel expected = game.pbp;
  Bytes bank = game.pbpBank;
  std::vector<Sound> added;
  std::string script;
  for (int i = 0; i < kPairs; ++i) {
    const std::uint16_t number = static_cast<std::uint16_t>(1000 + i);
    Bytes header = Header(kFormat, 0, 24);
    for (int b = 0; b < 4; ++b) header[20 + b] = static_cast<unsigned char>(i >> (8 * b));
    const Bytes data = Pattern(16 + i % 9, 100 + i);
    const std::string name = "pairs/p" + std::to_string(i);
    WriteFile(folder.path() / (name + ".hdr"), header);
    WriteFile(folder.path() / (name + ".dat"), data);
    script += (i % 2 == 0 ? "add pbp " + std::to_string(number) + " " + name
                          : "-pbp -add " + name + ".wav " + std::to_string(number)) +
              "\n";
    header[2] = static_cast<unsigned char>(number);  // NHL 2003 numbers the stored header
    header[3] = static_cast<unsigned char>(number >> 8);
    added.push_back({number, 0x300, header, static_cast<std::uint32_t>(bank.size())});
    Add(bank, data);
  }
  std::ofstream(folder.path() / "roster.txt") << script;
  // The new sounds follow category 3's sounds (the last is 900) in the table, and their
  // headers follow the others'.
  const std::size_t slot = 5;
  ASSERT_EQ(expected.sounds[slot - 1].id, 900);
  for (std::size_t& i : expected.headerOrder) i += i >= slot ? kPairs : 0;
  for (std::size_t i = 0; i < kPairs; ++i) expected.headerOrder.push_back(slot + i);
  expected.sounds.insert(expected.sounds.begin() + slot, added.begin(), added.end());

  const ToolResult r = RunBankWithOpenFiles(folder.path(), {"apply", "roster.txt"}, 256);
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(expected));
  EXPECT_EQ(ReadFile(folder.path() / kPbpBank), bank);
  const ToolResult verified = RunBank(folder.path(), {"verify", "pbp"});
  EXPECT_EQ(verified.exitCode, 0) << verified.out;
}

TEST(BusyFiles, ARunWaitsForAFileAnotherProgramHoldsThenProceedsOrFailsAsBusy) {
  struct Case {
    const char* name;
    std::string held;
    std::vector<std::string> arguments;  // with the --wait option, if any
    bool released;                       // the holder lets go once the run waits
    int exitCode;
  };
  const Case cases[] = {
      {"index held, let go", "required\\audmisc\\audpbpe.idx", {"delete", "pbp", "10"}, true, 0},
      {"bank held, let go",
       "pbp\\audpbpe.big",
       {"replace", "pbp", "10", "snd", "--wait", "30"},
       true,
       0},
      {"writer lock held, let go", "drevbank.lock", {"delete", "pbp", "10"}, true, 0},
      {"index held throughout",
       "required\\audmisc\\audpbpe.idx",
       {"delete", "pbp", "10", "--wait", "1"},
       false,
       1},
      {"writer lock held throughout",
       "drevbank.lock",
       {"delete", "pbp", "10", "--wait", "1"},
       false,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Game game(folder.path(), 2003);
    game.Write();
    ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "20"}).exitCode, 0);  // makes the history
    const Bytes container = ReadFile(game.PbpContainerPath());

    Holder holder(folder.path(), c.held);
    ASSERT_TRUE(holder.ok);
    RunningCommand run(folder.path(), BankCommand(c.arguments));
    std::string line, seen;
    ASSERT_TRUE(run.ReadLine(line));
    EXPECT_EQ(line.rfind("drevbank: ", 0), 0u) << line;
    EXPECT_NE(line.find(" is in use by another program; waiting up to "), std::string::npos)
        << line;
    if (c.released) {
      EXPECT_EQ(holder.running.Finish(), 0);
    }
    while (run.ReadLine(line)) seen += line + "\n";
    EXPECT_EQ(run.Finish(), c.exitCode) << seen;
    EXPECT_EQ(seen.find("waiting"), std::string::npos) << "said more than once: " << seen;
    if (c.exitCode == 0) {
      EXPECT_NE(ReadFile(game.PbpContainerPath()), container);
    } else {
      EXPECT_NE(seen.find("in use by another program"), std::string::npos) << seen;
      EXPECT_EQ(ReadFile(game.PbpContainerPath()), container);
    }
  }
}

TEST(BusyFiles, WaitZeroFailsAtOnceAsBefore) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  const Bytes container = ReadFile(game.PbpContainerPath());
  Holder holder(folder.path(), "required\\audmisc\\audpbpe.idx");
  ASSERT_TRUE(holder.ok);
  const auto start = std::chrono::steady_clock::now();
  ToolResult r = RunBank(folder.path(), {"delete", "pbp", "10", "--wait", "0"});
  // Five seconds leave room for starting the program on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find("waiting"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), container);
}

TEST(BulkWork, NoProgressLineWhereStandardErrorIsNotATerminal) {
  TempFolder folder;
  WriteSampleFolder(folder.path(), 2003, false, {300, 12});
  // The two exports go to different folders, so the last one does not meet the files of the first.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"export", "pbp", "--all", "--out", "all"},
        std::vector<std::string>{"verify", "pbp"},
        std::vector<std::string>{"export", "pbp", "--all", "--out", "quiet", "--quiet"}}) {
    ToolResult r = RunBank(folder.path(), arguments);
    // The whole text is compared, so a warning or an error message fails this as much as a
    // progress line does.
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
