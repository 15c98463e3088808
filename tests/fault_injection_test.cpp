// Every operation on a file fails in turn, during an import and a rename on every edition.
// Whatever fails, the container is either exactly as before or exactly the new one, the
// bank is at its old length and the sound's `.hdr` as it was unless the container is new, a
// run that reports success has changed the container and written the `.hdr`, and no working
// file is left behind.
#include <gtest/gtest.h>

#include "drevmark/run.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/faulty_file_system.h"
#include "support/game_setup.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;

struct Outcome {
  int exitCode;
  long operations;
  std::string out;
  std::string err;
};

Outcome RunWithFailureAt(const std::filesystem::path& folder, const std::vector<std::string>& args,
                         long failAt) {
  std::unique_ptr<platform::FileSystem> disk = platform::NewFileSystem(folder.string());
  FaultyFileSystem files(*disk, failAt);
  RecordingConsole console;
  platform::Platform platform{console, files, platform::EmptyRegistry()};
  int code = drevmark::Run(args, platform);
  return {code, files.operations(), console.out, console.err};
}

struct Scenario {
  std::vector<std::string> args;
  bool import;
};

TEST(FaultInjection, EveryFailureLeavesTheOldOrTheNewBank) {
  const Scenario scenarios[] = {
      {{"-pbp", "-add", "snd", "7"}, true},
      {{"-pbp", "-ren", "5", "850"}, false},
  };
  for (int version : {2000, 2001, 2002, 2003}) {
    for (const Scenario& s : scenarios) {
      SCOPED_TRACE("NHL " + std::to_string(version) + " " + s.args[1]);
      // The new bank, from a clean run.
      TempFolder clean;
      Game game(clean.path(), version);
      const Bytes header = Header(kFormat, 0, 24), data = Pattern(3000, 5);
      game.Write(header, data);
      Outcome reference = RunWithFailureAt(clean.path(), s.args, 0);
      ASSERT_EQ(reference.exitCode, 0) << reference.out;
      const Bytes oldContainer = game.PbpContainer(game.pbp);
      const Bytes newContainer = ReadFile(game.PbpContainerPath());
      const Bytes newHeader = ReadFile(clean.path() / "snd.hdr");
      ASSERT_NE(oldContainer, newContainer);
      Bytes newBank = game.pbpBank;
      if (s.import) Add(newBank, data);

      for (long k = 1; k <= reference.operations; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k) + " of " +
                     std::to_string(reference.operations));
        TempFolder folder;
        Game again(folder.path(), version);
        again.Write(header, data);
        Outcome run = RunWithFailureAt(folder.path(), s.args, k);
        const Bytes container = ReadFile(again.PbpContainerPath());
        const bool isOld = container == oldContainer;
        ASSERT_TRUE(isOld || container == newContainer) << "container is neither old nor new";
        if (isOld) {
          EXPECT_NE(run.exitCode, 0) << "a failure was reported as success";
          EXPECT_EQ(ReadFile(folder.path() / kPbpBank), game.pbpBank);
          EXPECT_EQ(ReadFile(folder.path() / "snd.hdr"), header);
        } else {
          EXPECT_EQ(ReadFile(folder.path() / kPbpBank), newBank);
          // The number goes into the `.hdr` after the publish: a write that fails there
          // says that the index was changed all the same.
          if (ReadFile(folder.path() / "snd.hdr") != newHeader) {
            EXPECT_EQ(ReadFile(folder.path() / "snd.hdr"), header);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(" was changed, but the new number could not be written into "
                                   "snd.hdr"),
                      std::string::npos)
                << run.err;
          }
        }
        EXPECT_TRUE(folder.WorkingFiles(again.PbpContainerPath().parent_path()).empty());
      }
    }
  }
}

TEST(FaultInjection, AWorkingCopyThatCannotBeMadeOrCommittedIsTheExpansionFailure) {
  TempFolder clean;
  Game game(clean.path(), 2003);
  game.Write();
  Outcome reference = RunWithFailureAt(clean.path(), {"-pbp", "-add", "snd", "7"}, 0);
  // Find the operations at which the working copy is made and committed: the runs whose
  // failure leads to the two expansion lines.
  int expansionFailures = 0;
  for (long k = 1; k <= reference.operations; ++k) {
    TempFolder folder;
    Game(folder.path(), 2003).Write();
    Outcome run = RunWithFailureAt(folder.path(), {"-pbp", "-add", "snd", "7"}, k);
    const std::string lines =
        "\rError: cannot expand stream.\r\nThe index file is unchanged.\r\n\r\nPress Enter to "
        "quit.";
    if (run.out.size() >= lines.size() &&
        run.out.compare(run.out.size() - lines.size(), lines.size(), lines) == 0) {
      ++expansionFailures;
      EXPECT_EQ(run.exitCode, 2);
    }
  }
  EXPECT_EQ(expansionFailures, 2);  // creating the working file, and the replacing rename
}

}  // namespace
