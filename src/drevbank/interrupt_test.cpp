// Ctrl+C noted in the middle of a drevbank run on an in-memory game folder: before the
// change's last stop point, everything is rolled back and the run says that nothing was
// changed; past it, the change is made in full and the run says that; a compaction of every
// bank keeps the banks it finished. The exit code is 130 either way.
#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include "drevbank/run.h"
#include "support/fake_platform.h"
#include "support/game_setup.h"

namespace drevbank {
namespace {

using namespace fixture;
using Snapshot = std::map<std::string, Bytes>;

/// Notes an interrupt, as Ctrl+C does, when the run makes its `workingFile`-th working file
/// beside an open file (an edit's working copy, a compaction's new bank or index), or when
/// it first links a file (the history keeping the replaced index, after the last stop point).
class InterruptingFiles : public MemoryFileSystem {
 public:
  int workingFile = 0;  // 0: never
  bool atLink = false;

  std::unique_ptr<platform::FileStream> CreateTemporary(const platform::FileStream& besides,
                                                        std::string_view prefix) override {
    if (--workingFile == 0) platform::RequestInterrupt();
    return MemoryFileSystem::CreateTemporary(besides, prefix);
  }
  platform::LinkResult Link(std::string_view existing, std::string_view link) override {
    if (atLink) platform::RequestInterrupt();
    atLink = false;
    return MemoryFileSystem::Link(existing, link);
  }
};

struct Folder {
  explicit Folder(int version) : game("", version) {
    game.Put(files);
    const std::string both = "delete pbp 10\nreplace rink 30 snd\n";
    files.Put("both.txt", Bytes(both.begin(), both.end()));
  }
  int Drevbank(const std::vector<std::string>& args) {
    console = RecordingConsole();
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    return Run(args, platform);
  }
  Snapshot Files() const { return files.Contents({"drevbank.lock"}); }
  /// The banks and the sound pair: what a change made, whatever its history's records say.
  Snapshot Banks() const { return files.Contents({"drevbank.lock", "drevbank.history/"}); }

  Game game;
  InterruptingFiles files;
  RecordingConsole console;
};

TEST(Interrupt, BeforeTheLastStopPointNothingChangesAndPastItTheChangeIsMadeInFull) {
  const std::string kNothing = "drevbank: stopped: nothing was changed";
  const std::string kTooLate =
      "drevbank: stopped: the interrupt came too late to stop the change; it was made in "
      "full, as said above";
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> before;  // run first, without an interrupt
    std::vector<std::string> command;
    int workingFile;  // the working file at whose making the interrupt comes
    bool atLink;
    std::string said;  // the last line on standard error
    bool changed;      // the banks as the command leaves them without an interrupt
  };
  const Case cases[] = {
      {"a delete, while its working copy is written",
       {},
       {"delete", "pbp", "10"},
       1,
       false,
       kNothing,
       false},
      {"a script of both banks, while its first working copy is written",
       {},
       {"apply", "both.txt"},
       1,
       false,
       kNothing,
       false},
      {"a script of both banks, while its second working copy is written",
       {},
       {"apply", "both.txt"},
       2,
       false,
       kNothing,
       false},
      {"a delete, while its history keeps the old index",
       {},
       {"delete", "pbp", "10"},
       0,
       true,
       kTooLate,
       true},
      {"a compaction, while its new bank is made",
       {{"delete", "pbp", "5"}},
       {"compact", "pbp"},
       1,
       false,
       kNothing,
       false},
      {"a compaction of every bank, while the second bank's is made",
       {{"delete", "pbp", "5"}, {"delete", "rink", "30"}},
       {"compact"},
       3,
       false,
       "drevbank: stopped: pbp/audpbpe.big was compacted, as said above; the other banks were "
       "left as they were",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder(2003), twin(2003);
    for (const auto& command : c.before) {
      ASSERT_EQ(folder.Drevbank(command), 0) << folder.console.err;
      ASSERT_EQ(twin.Drevbank(command), 0) << twin.console.err;
    }
    const Snapshot before = folder.Files();
    folder.files.workingFile = c.workingFile;
    folder.files.atLink = c.atLink;
    EXPECT_EQ(folder.Drevbank(c.command), 130) << folder.console.out << folder.console.err;
    EXPECT_TRUE(folder.console.err.ends_with(c.said + std::string(platform::kNativeLineEnd)))
        << folder.console.err;
    EXPECT_FALSE(platform::InterruptRequested()) << "the run's end forgets the interrupt";
    if (!c.changed) {
      EXPECT_EQ(folder.Files(), before);
      continue;
    }
    if (c.command[0] == "compact") {
      // The rink bank as it was, the play-by-play bank as a compaction of it alone leaves it.
      ASSERT_EQ(twin.Drevbank({"compact", "pbp"}), 0) << twin.console.err;
    } else {
      ASSERT_EQ(twin.Drevbank(c.command), 0) << twin.console.err;
    }
    EXPECT_EQ(folder.Banks(), twin.Banks());
  }
}

}  // namespace
}  // namespace drevbank
