// drevbank sent SIGINT, as Ctrl+C sends it, in the middle of its work: an apply stopped while
// it checks its lines changes nothing, says so in one line and ends with 130; an export stopped
// part way leaves only whole files, says how many, and a resumed export finishes the folder
// and removes the working files an export that was killed left there; verify lists the working
// files killed runs left beside the banks and in the history, with their sizes, and the next
// change removes them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// What a run wrote (standard output and error together), to its end, and its exit code.
int Rest(RunningCommand& run, std::string& seen) {
  for (std::string line; run.ReadLine(line);) seen += line + "\n";
  return run.Finish();
}

TEST(Interrupt, AnApplyStoppedWhileItChecksItsLinesChangesNothing) {
  if (UnderWine()) GTEST_SKIP() << "SIGINT is the native build's";
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  std::ofstream(folder.path() / "roster.txt")
      << "delete pbp 10\n-pbp -add snd 500\nrename pbp 20 21\nreplace rink 30 snd\n";
  ASSERT_EQ(RunBank(folder.path(), {"history"}).exitCode, 0);
  const auto before = FilesBelow(folder.path(), {"drevbank.lock"});

  // The second line waits for the audio bank that another program holds: the interrupt
  // surely comes while the script is being checked.
  Holder holder(folder.path(), "pbp\\audpbpe.big");
  ASSERT_TRUE(holder.ok);
  RunningCommand run(folder.path(), BankCommand({"apply", "roster.txt", "--wait", "30"}));
  std::string line, seen;
  ASSERT_TRUE(run.ReadLine(line));
  ASSERT_NE(line.find("is in use by another program; waiting up to 30 s"), std::string::npos)
      << line;
  run.Interrupt();
  EXPECT_EQ(holder.running.Finish(), 0);
  EXPECT_EQ(Rest(run, seen), 130) << seen;
  EXPECT_EQ(seen, "drevbank: stopped: nothing was changed\n");
  EXPECT_EQ(FilesBelow(folder.path(), {"drevbank.lock"}), before);

  const ToolResult verified = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(verified.exitCode, 0) << verified.out;
  EXPECT_EQ(verified.out.find("working-file-left"), std::string::npos) << verified.out;
}

TEST(Interrupt, AnExportStoppedPartWayLeavesWholeFilesAndResumesToTheWholeFolder) {
  if (UnderWine()) GTEST_SKIP() << "SIGINT is the native build's";
  TempFolder folder;
  WriteSampleFolder(folder.path(), 2003, false, {1500, 12});
  const std::vector<std::string> exportAll = {"export", "pbp", "--all", "--out", "Out"};
  ASSERT_EQ(RunBank(folder.path(), {"export", "pbp", "--all", "--out", "Whole"}).exitCode, 0);
  const auto whole = FilesBelow(folder.path() / "Whole");
  ASSERT_EQ(whole.size(), 3000u);

  // The interrupt is sent once the first file is there; a run that finished first (a slow
  // machine) is tried again.
  std::string seen;
  int code = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    fs::remove_all(folder.path() / "Out");
    RunningCommand run(folder.path(), BankCommand(exportAll));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!fs::exists(folder.path() / "Out") || fs::is_empty(folder.path() / "Out")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    run.Interrupt();
    seen.clear();
    code = Rest(run, seen);
    if (seen.find(" sounds were exported to Out") != std::string::npos) break;
  }
  ASSERT_EQ(code, 130) << seen;
  const std::size_t of = seen.find(
      " of 1500 sounds were exported to Out, each whole; export "
      "again with --skip-existing to go on\n");
  ASSERT_NE(of, std::string::npos) << seen;
  ASSERT_EQ(seen.rfind("drevbank: stopped: ", 0), 0u) << seen;
  const std::size_t done = std::stoul(seen.substr(19, of - 19));
  EXPECT_EQ(seen, "drevbank: stopped: " + std::to_string(done) +
                      " of 1500 sounds were exported to Out, each whole; export again with "
                      "--skip-existing to go on\n");
  auto out = FilesBelow(folder.path() / "Out");
  EXPECT_EQ(out.size(), 2 * done);
  for (const auto& [name, bytes] : out) {
    ASSERT_EQ(whole.count(name), 1u) << name << " is no exported file";
    EXPECT_EQ(bytes, whole.at(name)) << name;
  }

  // What an export killed while it wrote a file leaves, and an export still at work holds.
  WriteFile(folder.path() / "Out" / "~pvKILLED", {});
  WriteFile(folder.path() / "Out" / "~pvAT-WORK", {});
  Holder busy(folder.path(), "Out\\~pvAT-WORK");
  ASSERT_TRUE(busy.ok);
  ToolResult resumed =
      RunBank(folder.path(), {"export", "pbp", "--all", "--out", "Out", "--skip-existing"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("kept " + std::to_string(done) + " already there"), std::string::npos)
      << resumed.out;
  auto expected = whole;
  expected["~pvAT-WORK"] = {};
  EXPECT_EQ(FilesBelow(folder.path() / "Out"), expected);
}

TEST(Interrupt, VerifyListsTheWorkingFilesKilledRunsLeftAndTheNextChangeRemovesThem) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "20"}).exitCode, 0);  // makes the history
  WriteFile(folder.path() / "pbp" / "~pcBANKCP", Pattern(5000, 1));
  WriteFile(folder.path() / "required" / "audmisc" / "~pvINDEXC", {});
  WriteFile(folder.path() / "~pcINTENT", Pattern(40, 2));
  WriteFile(folder.path() / "drevbank.history" / "~pvRECORD", Pattern(12, 3));
  WriteFile(folder.path() / "pbp" / "~pvATWORK", {});
  Holder atWork(folder.path(), "pbp\\~pvATWORK");  // a run at work holds its own
  ASSERT_TRUE(atWork.ok);

  const std::string end = BankLineEnd();
  const std::string why =
      " bytes that an interrupted run left; the next run that changes this "
      "folder removes it";
  ToolResult r = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const std::string& finding :
       {Shown("pbp/~pcBANKCP") + ": 5000", Shown("required/audmisc/~pvINDEXC") + ": 0",
        std::string("~pcINTENT: 40"), Shown("drevbank.history/~pvRECORD") + ": 12"}) {
    EXPECT_NE(r.out.find("warning working-file-left " + finding + why + end), std::string::npos)
        << finding << "\n"
        << r.out;
  }
  EXPECT_EQ(r.out.find("ATWORK"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NHL 2003: 0 errors, 4 warnings"), std::string::npos) << r.out;

  ASSERT_EQ(RunBank(folder.path(), {"delete", "pbp", "10"}).exitCode, 0);
  r = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(r.out.find("working-file-left"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(folder.path() / "pbp" / "~pvATWORK"));
}

}  // namespace
