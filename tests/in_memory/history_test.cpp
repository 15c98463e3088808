// The history on an in-memory game folder: any sequence of drevbank changes taken back by as
// many undos gives the folder back byte for byte, step by step, with links and on a file
// system without them; a change by drevmark in between makes undo refuse and change
// nothing; the newest 20 states are kept; every failing file operation of a change with
// history and of an undo leaves the old or the new container and a history whose every state
// can be undone; the budget and which states go.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "bank/change.h"
#include "bank/history_store.h"
#include "bank/history_undo.h"
#include "bank/pair_commit.h"
#include "bank/writer_lock.h"
#include "drevbank/run.h"
#include "drevmark/run.h"
#include "platform/path_text.h"
#include "support/fake_platform.h"
#include "support/faulty_file_system.h"
#include "support/game_setup.h"

namespace bank {
namespace {

using namespace fixture;
using Snapshot = std::map<std::string, Bytes>;

const int kEditions[] = {2000, 2001, 2002, 2003};
const std::string kHistoryPrefix = "drevbank.history/";

/// A game folder in memory with both programs to run on it, optionally through a file
/// system that fails one operation.
struct Folder {
  explicit Folder(int version) : game("", version) {
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    files.Put("other.hdr", Header(kFormat, 0, 40));
    files.Put("other.dat", Pattern(333, 16));
    const std::string both = "replace pbp 10 snd\nreplace rink 30 other\n";
    files.Put("both.txt", Bytes(both.begin(), both.end()));
  }
  int Drevmark(const std::vector<std::string>& args) {
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    return drevmark::Run(args, platform);
  }
  int Drevbank(const std::vector<std::string>& args, platform::FileSystem* through = nullptr) {
    console = RecordingConsole();
    platform::Platform platform{console, through ? *through : files, platform::EmptyRegistry()};
    return drevbank::Run(args, platform);
  }
  /// The containers and banks: every file in a folder of the game, outside the history (the
  /// sound pairs beside the game executable are inputs).
  Snapshot Banks() const {
    Snapshot banks;
    for (const auto& [path, content] : files.Files()) {
      if (path.find('/') != std::string::npos && path.rfind(kHistoryPrefix, 0) != 0) {
        banks[path] = *content;
      }
    }
    return banks;
  }
  /// Every file but the writer lock, which the first run that may change the folder makes.
  Snapshot All() const { return files.Contents({"drevbank.lock"}); }
  std::size_t States() { return ReadHistory(files).size(); }

  Game game;
  MemoryFileSystem files;
  RecordingConsole console;
};

/// Undo's refusal, as standard error shows it, when `container` was changed after the
/// tests' `drevbank replace pbp 10 other` by drevmark or another program.
std::string ChangedAfterTheReplace(const std::string& container) {
  return "drevbank: " + container +
         " no longer holds the bytes that 'drevbank replace pbp 10 other' left in it: it was "
         "changed after that (by drevmark or another program), and undo would lose that "
         "change; nothing was done" +
         std::string(platform::kNativeLineEnd);
}

/// A random drevbank change: a delete, a replace (of either bank) or an apply of several
/// lines, mostly of numbers the banks hold.
std::vector<std::string> RandomChange(std::mt19937& random, Folder& folder) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const int pbp[] = {5, 10, 20, 3, 900, 4, 7, 950};
  const std::string sounds[] = {"snd", "other"};
  auto number = [&]() { return std::to_string(pbp[pick(std::size(pbp))]); };
  switch (pick(4)) {
    case 0:
      return {"delete", "pbp", number()};
    case 1:
      return {"replace", "pbp", number(), sounds[pick(2)]};
    case 2:
      return {"replace", "rink", pick(2) ? "30" : "40", sounds[pick(2)]};
    default: {
      std::string script;
      for (int line = 0, lines = 2 + static_cast<int>(pick(4)); line < lines; ++line) {
        switch (pick(3)) {
          case 0:
            script += "-pbp -add " + sounds[pick(2)] + " " + std::to_string(100 + pick(50)) + "\n";
            break;
          case 1:
            script += "replace pbp " + number() + " " + sounds[pick(2)] + "\n";
            break;
          default:
            script += "delete pbp " + number() + "\n";
        }
      }
      folder.files.Put("roster.txt", Bytes(script.begin(), script.end()));
      return {"apply", "roster.txt"};
    }
  }
}

/// Random changes, then as many undos: after each undo the containers and banks are those of
/// the step before the change it took back; then the history is empty.
void ChangesAndUndosGiveTheFolderBack(bool links) {
  std::size_t changes = 0;
  for (int version : kEditions) {
    std::mt19937 random(static_cast<unsigned>(version * 7 + links));
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE("NHL " + std::to_string(version) + " round " + std::to_string(round));
      Folder folder(version);
      if (!links) folder.files.CannotLink();
      std::vector<Snapshot> steps = {folder.Banks()};
      std::vector<std::string> done;
      for (int change = 0; change < 8; ++change) {
        std::vector<std::string> args = RandomChange(random, folder);
        const Snapshot before = folder.All();
        const int code = folder.Drevbank(args);
        if (code != 0) {
          // A refused change keeps no state and changes nothing.
          ASSERT_EQ(code, 2) << folder.console.err;
          EXPECT_EQ(folder.All(), before);
          continue;
        }
        if (!links) {
          EXPECT_NE(folder.console.out.find("this file system cannot link files"),
                    std::string::npos)
              << folder.console.out;
        }
        done.push_back(args[0] + " " + args[1]);
        steps.push_back(folder.Banks());
      }
      ASSERT_EQ(folder.States(), done.size());
      changes += done.size();
      for (std::size_t step = steps.size() - 1; step > 0; --step) {
        SCOPED_TRACE("undo of step " + std::to_string(step) + ": " + done[step - 1]);
        ASSERT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
        EXPECT_EQ(folder.console.out.rfind("took back: drevbank " + done[step - 1], 0), 0)
            << folder.console.out;
        ASSERT_EQ(folder.Banks(), steps[step - 1]);
      }
      EXPECT_EQ(folder.Drevbank({"undo"}), 2);
      EXPECT_EQ(folder.console.err, "drevbank: there is no change to undo: the history is empty" +
                                        std::string(platform::kNativeLineEnd));
      // Nothing is left in the history but its lock.
      Snapshot history = folder.All();
      std::erase_if(history, [](const auto& file) {
        return file.first.rfind(kHistoryPrefix, 0) != 0 || file.first == kHistoryPrefix + "lock";
      });
      EXPECT_TRUE(history.empty()) << history.begin()->first;
    }
  }
  EXPECT_GT(changes, 100u) << "the sequences hardly changed anything";
}

TEST(History, ChangesThenAsManyUndosGiveBackTheFolderStepByStep) {
  ChangesAndUndosGiveTheFolderBack(true);
}

TEST(History, WithoutLinksTheOldContainerIsCopiedAndUndoneAlike) {
  ChangesAndUndosGiveTheFolderBack(false);
  Folder folder(2002);
  folder.files.CannotLink();
  ASSERT_EQ(folder.Drevbank({"delete", "pbp", "10"}), 0);
  ASSERT_EQ(folder.Drevbank({"history", "--json"}), 0);
  const std::size_t size = folder.game.PbpContainer(folder.game.pbp).size();
  EXPECT_NE(folder.console.out.find("\"linked\":false,\"bytes\":" + std::to_string(size) + "}"),
            std::string::npos)
      << folder.console.out;
}

TEST(History, AChangeByDrevmarkAfterwardsMakesUndoRefuseAndChangeNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> change;  // drevmark's, or drevbank's without history
    bool drevmark;
  };
  const Case cases[] = {
      {"an import", {"-pbp", "-add", "snd", "777"}, true},
      {"a rename", {"-pbp", "-ren", "5", "851"}, true},
  };
  for (int version : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE("NHL " + std::to_string(version) + ": " + c.what);
      Folder folder(version);
      ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", "other"}), 0) << folder.console.err;
      ASSERT_EQ(c.drevmark ? folder.Drevmark(c.change) : folder.Drevbank(c.change), 0);
      const Snapshot before = folder.All();
      for (const char* dryRun : {"--dry-run", ""}) {
        std::vector<std::string> args = {"undo"};
        if (*dryRun) args.push_back(dryRun);
        EXPECT_EQ(folder.Drevbank(args), 2);
        EXPECT_EQ(folder.console.err, ChangedAfterTheReplace(PbpContainerOf(version)));
        EXPECT_EQ(folder.All(), before);
      }
    }
  }
}

/// The container replaced by another file (a copied game folder): a linked state's undo
/// compares it with the state's N.new, as the record holds no hash; without links the
/// recorded hash decides. The same bytes undo; one byte changed or one byte more refuses
/// with nothing changed.
TEST(History, UndoOfACopiedContainerComparesItsBytes) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;  // of the copy's bytes
    bool undoes;
  };
  const Case cases[] = {
      {"the same bytes", [](Bytes&) {}, true},
      {"one byte changed", [](Bytes& bytes) { bytes[bytes.size() / 2] ^= 1; }, false},
      {"one byte more", [](Bytes& bytes) { bytes.push_back(0); }, false},
  };
  for (bool links : {true, false}) {
    for (int version : {2002, 2003}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(links ? "links, " : "no links, ") + "NHL " +
                     std::to_string(version) + ": " + c.what);
        Folder folder(version);
        if (!links) folder.files.CannotLink();
        const Snapshot before = folder.Banks();
        ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", "other"}), 0) << folder.console.err;
        const std::string container = PbpContainerOf(version);
        Bytes copy = *folder.files.Get(container);
        // The record holds the size, and a hash only where there is no N.new.
        const Bytes* record = folder.files.Get("drevbank.history/1.txt");
        ASSERT_NE(record, nullptr);
        const std::string text(record->begin(), record->end());
        const std::string line = "\nmade-content " + std::to_string(copy.size()) + " ";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string hash = text.substr(at + line.size(), 64);
        EXPECT_EQ(hash == std::string(64, '-'), links) << hash;
        EXPECT_EQ(folder.files.FileExists("drevbank.history/1.new"), links);

        c.edit(copy);
        folder.files.Put(container, copy);
        const Snapshot copied = folder.All();
        if (c.undoes) {
          ASSERT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
          EXPECT_EQ(folder.Banks(), before);
          EXPECT_EQ(folder.States(), 0u);
          continue;
        }
        EXPECT_EQ(folder.Drevbank({"undo"}), 2);
        EXPECT_EQ(folder.console.err, ChangedAfterTheReplace(container));
        EXPECT_EQ(folder.All(), copied);
      }
    }
  }
}

/// A drevbank change kept without history is named by undo's refusal (the other program's
/// wording stays for drevmark's changes, above); dropping the newest state makes the states
/// under it reachable, and a dry run or a refused drop changes nothing.
TEST(History, UndoNamesAChangeKeptWithoutHistoryAndDropReachesTheStatesUnder) {
  const std::string nl(platform::kNativeLineEnd);
  // A compaction without history is named alike: tests/compact_test.cpp.
  const std::vector<std::string> unkept = {"delete", "pbp", "3", "--no-history"};
  for (int version : {2000, 2003}) {  // editions whose banks have containers of their own
    {
      SCOPED_TRACE("NHL " + std::to_string(version));
      Folder folder(version);
      const Snapshot first = folder.Banks();
      ASSERT_EQ(folder.Drevbank({"replace", "rink", "30", "other"}), 0) << folder.console.err;
      const Snapshot afterRink = folder.Banks();
      ASSERT_EQ(folder.Drevbank({"delete", "pbp", "10"}), 0) << folder.console.err;
      ASSERT_EQ(folder.Drevbank({"replace", "pbp", "20", "other"}), 0) << folder.console.err;
      ASSERT_EQ(folder.Drevbank(unkept), 0) << folder.console.err;
      const std::string command = "drevbank delete pbp 3 --no-history";

      const Snapshot before = folder.All();
      EXPECT_EQ(folder.Drevbank({"undo"}), 2);
      EXPECT_EQ(folder.console.err,
                "drevbank: " + PbpContainerOf(version) +
                    " was changed after 'drevbank replace pbp 20 other' by '" + command +
                    "', which kept no state in the history, and undo would lose that change; "
                    "nothing was done (drevbank history drop takes state 3 out, so that the "
                    "states under it can be undone)" +
                    nl);
      EXPECT_EQ(folder.All(), before);

      // More than there are, and a dry run: nothing goes.
      EXPECT_EQ(folder.Drevbank({"history", "drop", "4"}), 2);
      EXPECT_EQ(folder.console.err,
                "drevbank: the history holds 3 states, not 4; nothing was dropped" + nl);
      ASSERT_EQ(folder.Drevbank({"history", "drop", "2", "--dry-run"}), 0) << folder.console.err;
      const std::vector<HistoryState> states = ReadHistory(folder.files);
      ASSERT_EQ(states.size(), 3u);
      EXPECT_EQ(folder.console.out, "would drop state 3: drevbank replace pbp 20 other (" +
                                        states[0].time + ", " + PbpContainerOf(version) + ")" + nl +
                                        "would drop state 2: drevbank delete pbp 10 (" +
                                        states[1].time + ", " + PbpContainerOf(version) + ")" + nl +
                                        "dry run: nothing was changed" + nl);
      EXPECT_EQ(folder.All(), before);

      // The two pbp states go (undo could not reach past them); the rink state undoes.
      ASSERT_EQ(folder.Drevbank({"history", "drop", "2"}), 0) << folder.console.err;
      EXPECT_NE(folder.console.out.find("2 states taken out of drevbank.history; undo can no "
                                        "longer take back those changes" +
                                        nl),
                std::string::npos)
          << folder.console.out;
      EXPECT_EQ(folder.States(), 1u);
      const Snapshot dropped = folder.Banks();
      ASSERT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
      // Exactly the rink change's files are as they were first.
      Snapshot expected = dropped;
      for (const auto& [path, content] : afterRink) {
        if (content != first.at(path)) expected[path] = first.at(path);
      }
      EXPECT_NE(expected, dropped);
      EXPECT_EQ(folder.Banks(), expected);
      EXPECT_EQ(folder.Drevbank({"history", "drop"}), 2);
      EXPECT_EQ(folder.console.err,
                "drevbank: there is no state to drop: the history is empty" + nl);
    }
  }
}

TEST(History, KeepsTheNewest20StatesAndRemovesTheOldestFirst) {
  Folder folder(2003);
  std::vector<Snapshot> steps = {folder.Banks()};
  for (int change = 0; change < 25; ++change) {
    ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", change % 2 ? "snd" : "other"}), 0);
    steps.push_back(folder.Banks());
  }
  const std::vector<HistoryState> states = ReadHistory(folder.files);
  ASSERT_EQ(states.size(), kHistoryDepth);
  EXPECT_EQ(states.front().number, 25u);
  EXPECT_EQ(states.back().number, 6u);
  // Each state's record and its two kept containers, and nothing else.
  EXPECT_EQ(folder.files.ListFiles("drevbank.history")->size(), 3 * kHistoryDepth);
  for (int undo = 0; undo < 20; ++undo) ASSERT_EQ(folder.Drevbank({"undo"}), 0);
  EXPECT_EQ(folder.Banks(), steps[5]);
  EXPECT_EQ(folder.Drevbank({"undo"}), 2);
}

/// The folder's files as a run reaches them: how often each path is listed and opened to read.
class CountingReads : public MemoryFileSystem {
 public:
  explicit CountingReads(MemoryFileSystem files) : MemoryFileSystem(std::move(files)) {}
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override {
    ++listed[std::string(path)];
    return MemoryFileSystem::ListFiles(path);
  }
  std::unique_ptr<platform::FileStream> Open(std::string_view path,
                                             platform::Access access) override {
    if (access == platform::Access::Read) ++opened[std::string(path)];
    return MemoryFileSystem::Open(path, access);
  }
  std::map<std::string, int> listed;
  std::map<std::string, int> opened;
};

TEST(History, ARunListsTheHistoryOnceAndAPruneOpensEachKeptFileOnce) {
  struct Case {
    std::vector<std::string> command;
    bool prunes;  // the oldest state goes: every kept file is counted
  } cases[] = {
      {{"replace", "pbp", "10", "snd"}, true},
      {{"replace", "pbp", "10", "other", "--no-history"}, false},
      {{"undo"}, false},
      {{"history", "drop", "1"}, false},
  };
  Folder full(2002);
  for (int change = 0; change < static_cast<int>(kHistoryDepth); ++change) {
    ASSERT_EQ(full.Drevbank({"replace", "pbp", "10", change % 2 ? "snd" : "other"}), 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.front() + " " + c.command.back());
    Folder folder(2002);
    CountingReads counting(full.files.Clone());
    ASSERT_EQ(folder.Drevbank(c.command, &counting), 0) << folder.console.err;
    EXPECT_EQ(counting.listed["drevbank.history"], 1);
    if (!c.prunes) continue;
    for (const auto& [path, times] : counting.opened) {
      if (path.ends_with(".old") || path.ends_with(".new")) {
        EXPECT_LE(times, 1) << path;
      }
    }
    const std::vector<HistoryState> states = ReadHistory(counting);
    ASSERT_EQ(states.size(), kHistoryDepth);
    EXPECT_EQ(states.back().number, 2u);
  }
}

/// A folder where a writer takes one state's record out just as a reader, which holds no
/// lock, opens it after listing the history.
class RecordTakenOut : public MemoryFileSystem {
 public:
  explicit RecordTakenOut(MemoryFileSystem files, std::string record)
      : MemoryFileSystem(std::move(files)), record_(std::move(record)) {}
  std::unique_ptr<platform::FileStream> Open(std::string_view path,
                                             platform::Access access) override {
    if (path == record_) Remove(record_);
    return MemoryFileSystem::Open(path, access);
  }

 private:
  std::string record_;
};

TEST(History, AReaderSkipsAStateTakenOutWhileItReads) {
  Folder folder(2003);
  for (int change = 0; change < 3; ++change) {
    ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", change % 2 ? "snd" : "other"}), 0);
  }
  RecordTakenOut files(folder.files.Clone(), "drevbank.history\\2.txt");
  std::vector<unsigned> numbers;
  for (const HistoryState& state : ReadHistory(files)) numbers.push_back(state.number);
  EXPECT_EQ(numbers, (std::vector<unsigned>{3, 1}));
}

TEST(History, NoHistoryKeepsNoStateAndDryRunsChangeNothing) {
  Folder folder(2002);
  ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", "snd", "--no-history"}), 0);
  folder.files.Put("roster.txt",
                   Bytes({'d', 'e', 'l', 'e', 't', 'e', ' ', 'p', 'b', 'p', ' ', '5'}));
  ASSERT_EQ(folder.Drevbank({"apply", "roster.txt", "--no-history"}), 0);
  EXPECT_EQ(folder.files.Get("drevbank.history/lock"), nullptr);
  EXPECT_EQ(folder.Drevbank({"undo", "--dry-run"}), 2);

  ASSERT_EQ(folder.Drevbank({"apply", "roster.txt", "--dry-run"}), 2);  // 5 is gone already
  ASSERT_EQ(folder.Drevbank({"delete", "pbp", "20"}), 0);
  const Snapshot before = folder.All();
  ASSERT_EQ(folder.Drevbank({"undo", "--dry-run"}), 0);
  const std::string nl(platform::kNativeLineEnd);
  EXPECT_EQ(folder.console.out, "would take back: drevbank delete pbp 20 (state 1, " +
                                    ReadHistory(folder.files)[0].time + ")" + nl +
                                    "would restore required/audgame.viv as it was before that "
                                    "change" +
                                    nl + "dry run: nothing was changed" + nl);
  EXPECT_EQ(folder.All(), before);
}

/// Every operation of a run fails in turn. The container is the old or the new one, each
/// bank at least as long as its container needs, and undoing every state the history lists
/// walks back to the folder as it was before the first change.
TEST(History, EveryFailingOperationLeavesAHistoryThatUndoes) {
  struct Scenario {
    const char* what;
    std::vector<std::vector<std::string>> setup;  // before the run that fails
    std::vector<std::string> run;
  };
  const Scenario scenarios[] = {
      {"a replace with history", {{"delete", "pbp", "5"}}, {"replace", "pbp", "10", "snd"}},
      {"an undo", {{"delete", "pbp", "5"}, {"replace", "pbp", "10", "snd"}}, {"undo"}},
      // Outside NHL 2002 a change of two containers and both banks, and its undo.
      {"an apply to both banks", {{"delete", "pbp", "5"}}, {"apply", "both.txt"}},
      {"an undo of an apply to both banks",
       {{"delete", "pbp", "5"}, {"apply", "both.txt"}},
       {"undo"}},
  };
  for (int version : {2002, 2003}) {
    for (const Scenario& s : scenarios) {
      for (bool links : {true, false}) {
        SCOPED_TRACE("NHL " + std::to_string(version) + ": " + s.what +
                     (links ? "" : ", no links"));
        auto prepare = [&](Folder& folder) {
          if (!links) folder.files.CannotLink();
          for (const auto& args : s.setup) ASSERT_EQ(folder.Drevbank(args), 0);
        };
        Folder clean(version);
        const Snapshot start = clean.Banks();
        prepare(clean);
        const Snapshot old = clean.Banks();
        const std::size_t oldStates = clean.States();
        FaultyFileSystem counting(clean.files, 0);
        ASSERT_EQ(clean.Drevbank(s.run, &counting), 0) << clean.console.err;
        const Snapshot made = clean.Banks();
        const std::string containers[] = {PbpContainerOf(version), RinkContainerOf(version)};

        for (long k = 1; k <= counting.operations(); ++k) {
          SCOPED_TRACE("operation " + std::to_string(k) + " of " +
                       std::to_string(counting.operations()));
          Folder folder(version);
          prepare(folder);
          FaultyFileSystem faulty(folder.files, k);
          const int code = folder.Drevbank(s.run, &faulty);
          // The next run that holds the writer lock finishes a decided change of two files
          // and records the states whose records wait, before anything else.
          try {
            const Change next(folder.files, "drevbank test");
          } catch (const std::exception&) {
          }
          const Snapshot now = folder.Banks();
          // Every container old, or every one new: never one of each.
          auto all = [&](const Snapshot& of) {
            return std::all_of(std::begin(containers), std::end(containers),
                               [&](const std::string& c) { return now.at(c) == of.at(c); });
          };
          const bool isOld = all(old);
          ASSERT_TRUE(isOld || all(made));
          for (const char* bank : {kPbpBank, kRinkBank}) {
            const Bytes& needed = (isOld ? old : made).at(bank);
            ASSERT_GE(now.at(bank).size(), needed.size()) << bank;
            EXPECT_TRUE(std::equal(needed.begin(), needed.end(), now.at(bank).begin())) << bank;
          }
          if (isOld) {
            EXPECT_NE(code, 0) << "a failure reported as success";
          }
          // A change that was made has its state, even where its run could not record it:
          // undo takes it back, and every state before it.
          if (s.run[0] != "undo" && !isOld) {
            EXPECT_GT(folder.States(), oldStates) << folder.console.err;
          }
          while (folder.States() > 0) {
            ASSERT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
          }
          EXPECT_EQ(folder.Banks(), start);
        }
      }
    }
  }
}

/// A folder where the history cannot give the container a second name `link` (N.new), as on
/// a volume that refuses one more link just then.
class CannotLinkAs : public MemoryFileSystem {
 public:
  CannotLinkAs(MemoryFileSystem& files, std::string link)
      : MemoryFileSystem(files.Clone()), link_(std::move(link)) {}
  platform::LinkResult Link(std::string_view existing, std::string_view link) override {
    if (Normal(link) == link_) return platform::LinkResult::Failed;
    return MemoryFileSystem::Link(existing, link);
  }

 private:
  std::string link_;
};

// A change of one container whose run stopped after its rename, before it recorded the state
// it had waiting: the next run that holds the writer lock records it, and undo takes the change
// back, then the states before it. Where that state cannot be recorded yet, undo refuses to take
// back an older state and names the change whose state waits, not another program.
TEST(History, AStateLeftWaitingIsRecordedByTheNextRunOrNamedByUndo) {
  const std::string nl(platform::kNativeLineEnd);
  for (int version : {2002, 2003}) {
    SCOPED_TRACE("NHL " + std::to_string(version));
    Folder folder(version);
    const Snapshot first = folder.Banks();
    ASSERT_EQ(folder.Drevbank({"delete", "pbp", "5"}), 0) << folder.console.err;
    ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", "snd"}), 0) << folder.console.err;
    // What the run leaves when it stops between the rename and the state's publish.
    folder.files.Put("drevbank.history/2.rec", *folder.files.Get("drevbank.history/2.txt"));
    ASSERT_TRUE(folder.files.Remove("drevbank.history/2.txt"));
    ASSERT_TRUE(folder.files.Remove("drevbank.history/2.new"));
    ASSERT_EQ(folder.States(), 1u);

    CannotLinkAs stuck(folder.files, "drevbank.history/2.new");
    EXPECT_EQ(folder.Drevbank({"undo"}, &stuck), 2);
    EXPECT_EQ(stuck.Contents({"drevbank.lock"}), folder.All());
    EXPECT_EQ(folder.console.err,
              "drevbank: " + PbpContainerOf(version) +
                  " was changed after 'drevbank delete pbp 5' by 'drevbank replace pbp 10 snd', "
                  "whose state could not be recorded in the history yet, and undo would lose "
                  "that change; nothing was done (the next run that may change this folder "
                  "records that state)" +
                  nl);

    ASSERT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
    EXPECT_NE(folder.console.out.find("took back: drevbank replace pbp 10 snd (state 2"),
              std::string::npos)
        << folder.console.out;
    ASSERT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
    EXPECT_EQ(folder.Banks(), first);
    EXPECT_EQ(folder.files.ListFiles("drevbank.history")->size(), 0u);
  }
}

// No working file of drevbank's outlives the next run that holds the writer lock, inside the
// history folder too: one that a kill left there (while a record or a kept copy was written)
// goes with the next run that may change the folder, whichever it is; the states stay.
TEST(History, TheNextWriterRemovesWorkingFilesLeftInTheHistory) {
  const std::vector<std::string> runs[] = {
      {"drevmark", "-pbp", "-ren", "10", "15"},
      {"delete", "pbp", "10", "--no-history"},
      {"compact", "pbp", "--dry-run"},
      {"undo", "--dry-run"},
  };
  for (bool states : {false, true}) {
    for (const std::vector<std::string>& run : runs) {
      SCOPED_TRACE(run[0] + (states ? ", with a state" : ", the history holding nothing else"));
      Folder folder(2003);
      if (states) {
        ASSERT_EQ(folder.Drevbank({"delete", "pbp", "5"}), 0) << folder.console.err;
      }
      const Snapshot kept = folder.files.Contents();
      folder.files.Put("drevbank.history/~pvQm3xTz", Pattern(900, 3));
      const int code = run[0] == "drevmark"
                           ? folder.Drevmark(std::vector<std::string>(run.begin() + 1, run.end()))
                           : folder.Drevbank(run);
      EXPECT_LE(code, 2) << folder.console.err;
      EXPECT_EQ(folder.files.Get("drevbank.history/~pvQm3xTz"), nullptr);
      for (const auto& [path, content] : kept) {
        if (path.rfind(kHistoryPrefix, 0) == 0) {
          EXPECT_NE(folder.files.Get(path), nullptr) << path;
        }
      }
    }
  }
}

/// A full disk at each write of a change that makes a file longer, in turn: drevbank names
/// the file that could not be written — the container, the audio bank, the history's kept
/// copy and waiting record, the intent record of a change of two files — never a working
/// file's name, and says that nothing was changed, which it was not.
TEST(History, AFullDiskNamesEachFileAChangeWrites) {
  struct Case {
    const char* what;
    bool links;
    std::vector<std::string> run;
    std::set<std::string> named;  // every file named by one of the runs
  };
  const std::string pbp = PbpContainerOf(2003), rink = RinkContainerOf(2003);
  const Case cases[] = {
      {"a replace",
       true,
       {"replace", "pbp", "10", "other"},
       {pbp, kPbpBank, "drevbank.history/1.rec"}},
      {"a replace without links",
       false,
       {"replace", "pbp", "10", "other"},
       {pbp, kPbpBank, "drevbank.history/1.old", "drevbank.history/1.rec"}},
      {"a script of both banks",
       true,
       {"apply", "both.txt"},
       {pbp, rink, kPbpBank, kRinkBank, "drevbank.history/1.rec", "drevbank.history/2.rec",
        "drevbank.intent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder clean(2003);
    if (!c.links) clean.files.CannotLink();
    ASSERT_EQ(clean.Drevbank(c.run), 0) << clean.console.err;
    const std::vector<std::uint64_t> grown = clean.files.Grown();
    std::set<std::string> named;
    std::uint64_t room = 0;
    for (std::size_t k = 0; k < grown.size(); room += grown[k++]) {
      SCOPED_TRACE("write " + std::to_string(k + 1) + " of " + std::to_string(grown.size()));
      Folder folder(2003);
      if (!c.links) folder.files.CannotLink();
      const Snapshot before = folder.Banks();
      folder.files.FillAfter(room);
      const int code = folder.Drevbank(c.run);
      const std::string said = folder.console.err;
      const std::size_t at = said.find("the disk is full: ");
      ASSERT_NE(at, std::string::npos) << said;
      const std::size_t from = at + std::string("the disk is full: ").size();
      const std::size_t to = said.find(" could not be written", from);
      ASSERT_NE(to, std::string::npos) << said;
      const std::string file = said.substr(from, to - from);
      EXPECT_EQ(file.find("~p"), std::string::npos) << "a working file named: " << said;
      named.insert(file);
      EXPECT_EQ(code, 1);
      EXPECT_EQ(said, "drevbank: the disk is full: " + file +
                          " could not be written; nothing was changed" +
                          std::string(platform::kNativeLineEnd));
      EXPECT_EQ(folder.Banks(), before);
    }
    EXPECT_EQ(named, c.named);
  }
}

TEST(History, TheBudgetAndWhichStatesGo) {
  constexpr std::uint64_t kMiB = 1 << 20;
  EXPECT_EQ(HistoryBudget(1000, std::nullopt), 64 * kMiB);
  EXPECT_EQ(HistoryBudget(256 * kMiB, std::nullopt), 1024 * kMiB);
  EXPECT_EQ(HistoryBudget(256 * kMiB, 5), 5u);
  struct Case {
    std::size_t count;
    std::uint64_t total, budget;
    bool prune;
  };
  const Case cases[] = {
      {20, 100, 1000, false}, {21, 100, 1000, true},  {3, 1000, 1000, false},
      {3, 1001, 1000, true},  {1, 5000, 1000, false}, {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PruneOldest(c.count, c.total, c.budget), c.prune)
        << c.count << " states, " << c.total << " bytes, budget " << c.budget;
  }
}

TEST(History, EachStateCountsWhatItAloneKeepsAndTheHistoryItsTotal) {
  for (bool links : {true, false}) {
    SCOPED_TRACE(links ? "links" : "copies");
    Folder folder(2003);
    if (!links) folder.files.CannotLink();
    std::vector<std::uint64_t> sizes = {folder.files.Get(PbpContainerOf(2003))->size()};
    for (int change = 0; change < 3; ++change) {
      ASSERT_EQ(folder.Drevbank({"replace", "pbp", "10", change % 2 ? "snd" : "other"}), 0);
      sizes.push_back(folder.files.Get(PbpContainerOf(2003))->size());
    }
    HistoryUsage usage;
    const std::vector<HistoryState> states = ReadHistory(folder.files, &usage);
    ASSERT_EQ(states.size(), 3u);
    // With links, state 1 alone keeps the first index; the next two are each shared by two
    // states, and the current one is the game's. Copies are each a state's own.
    const std::vector<std::uint64_t> expected =
        links ? std::vector<std::uint64_t>{0, 0, sizes[0]}
              : std::vector<std::uint64_t>{sizes[2], sizes[1], sizes[0]};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(states[i].bytes, expected[i]) << i;
    EXPECT_EQ(usage.total, sizes[0] + sizes[1] + sizes[2]);
  }
}

TEST(History, ACompactionsStateGoesFirstOnceItIsNotTheNewest) {
  // Newest first: c a compaction, g a compaction of the command that kept the state before
  // it too (one compaction of every bank), j another change of such a command (a script of
  // both banks, each with its own index file), . any other change.
  auto states = [](std::string kinds) {
    std::vector<HistoryState> list;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      HistoryState state;
      state.number = static_cast<unsigned>(kinds.size() - i);
      if (kinds[i] == 'c' || kinds[i] == 'g') {
        state.compacted = BankLength{"pbp\\audpbpe.big", 10, 5};
      }
      if (kinds[i] == 'g' || kinds[i] == 'j') state.group = state.number - 1;
      list.push_back(state);
    }
    return list;
  };
  const struct {
    const char* kinds;
    std::size_t depth;
    std::vector<unsigned> pruned;  // oldest first
  } cases[] = {
      {"c...", 20, {}},         // the newest: kept whatever it holds
      {".c..", 20, {1, 2, 3}},  // the next change: it goes, with what only it could reach
      {"..c", 20, {1}},        {"....", 3, {1}},  // no compaction: the oldest beyond the depth
      {".c", 1, {1}},          {"", 20, {}},
      {"gc..", 20, {}},         // one command's states stay together while newest
      {"gc", 1, {}},            // even beyond the depth
      {".gc.", 20, {1, 2, 3}},  // and go together at the next change
      {"j.j.", 3, {1, 2}},      // beyond the depth too
      {"j.", 1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatesToPrune(states(c.kinds), c.depth), c.pruned) << c.kinds;
  }
}

/// The games' form of a fixture's path ("\" between folder and file), as records name files.
std::string GamesForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

/// The files that differ between two snapshots (there in one only, or with other bytes).
std::vector<std::string> Differing(const Snapshot& one, const Snapshot& two) {
  std::vector<std::string> differing;
  for (const auto& [path, bytes] : one) {
    auto other = two.find(path);
    if (other == two.end() || other->second != bytes) differing.push_back(path);
  }
  for (const auto& [path, bytes] : two) {
    if (!one.contains(path)) differing.push_back(path);
  }
  return differing;
}

/// A record of the folder (a history state, the intent record or a state it waits to
/// publish) that names a file that is not the game's own: an absolute path, one that steps
/// out with "..", a drive, a share, a container or bank of another edition, or the game's own
/// file reached through a symbolic link that leads out. Each such file holds a victim's
/// bytes, set up so that, were the record trusted, the run would cut, overwrite, rename or
/// link it. The state is listed as unusable; undo, and every run that may change the folder
/// (which rolls the intent record forward first; a waiting state with no intent record, every
/// run that tidies the history), ends with exit code 2 and one line that names the record;
/// nothing changes, the victim least of all.
TEST(History, ARecordThatNamesAFileNotTheGamesIsRefusedAndChangesNothing) {
  enum Kind {
    StateBank,
    StateContainer,
    StateCompacted,
    IntentFile,
    IntentTo,
    PendingState,
    PendingAlone
  };
  const struct {
    Kind kind;
    const char* name;
    const char* record;  // the record the refusal names
  } kinds[] = {
      {StateBank, "a state's bank line", "drevbank.history/1.txt"},
      {StateContainer, "a state's container line", "drevbank.history/1.txt"},
      {StateCompacted, "a state's compacted line", "drevbank.history/1.txt"},
      {IntentFile, "the intent record's file line", "drevbank.intent"},
      {IntentTo, "the intent record's to line", "drevbank.intent"},
      {PendingState, "a state the intent record waits to publish", "drevbank.history/7.rec"},
      {PendingAlone, "a state that waits with no intent record", "drevbank.history/7.rec"},
  };
  const char* const kLinkOut = "";  // the kind's own file of the game, through a link out
  const char* const kOtherEdition = "*";
  const char* hostile[] = {"/home/me/thesis.txt",  "..\\victim\\x", "C:\\x",
                           "\\\\server\\share\\x", kOtherEdition,   kLinkOut};
  const Bytes victim = Pattern(4321, 77);
  const std::string nl(platform::kNativeLineEnd);
  for (int version : {2002, 2003}) {
    const std::string container = GamesForm(PbpContainerOf(version));
    const std::string bank = GamesForm(kPbpBank);
    for (const auto& kind : kinds) {
      for (const char* named : hostile) {
        const bool linkOut = named == kLinkOut;
        // The game's own file that a link leads out from: the bank, or the container.
        const bool ofBank = kind.kind == StateBank || kind.kind == StateCompacted;
        std::string path =
            named == kOtherEdition
                ? (version == 2002 ? "required\\audmisc\\audpbpe.idx" : "required\\audgame.viv")
            : linkOut ? (ofBank ? bank : container)
                      : named;
        SCOPED_TRACE("NHL " + std::to_string(version) + ", " + kind.name + ": " +
                     (linkOut ? "a link out" : path));
        Folder folder(version);
        MemoryFileSystem& files = folder.files;
        files.Put("drevbank.history/lock", Bytes());
        const Bytes made = *files.Get(container);
        const std::string folderPart(platform::FolderPart(path));
        const std::string working = folderPart + "~pcAAAAAA";
        // The file the record names: the victim, or the game's own file behind a link out.
        if (!linkOut) files.Put(path, victim);
        std::string record =
            "drevbank history state\ntime 2024-05-01T12:00:00Z\n"
            "command drevbank replace pbp 10 other\n";
        auto state = [&](const std::string& named, const Bytes& holds) {
          return record + "container " + named + "\nlinked yes\nreplaced 1 2 3 4\nmade 1 2 3 4\n" +
                 "made-content " + std::to_string(holds.size()) + " " + std::string(64, '-') + "\n";
        };
        switch (kind.kind) {
          case StateBank:
            // Undo would cut the named file to nothing.
            files.Put("drevbank.history/1.old", made);
            files.Put("drevbank.history/1.new", made);
            record = state(container, made) + "bank 0 " + std::to_string(files.Get(path)->size()) +
                     " " + path + "\nend\n";
            break;
          case StateContainer:
            // Undo would put other bytes in the named file's place.
            files.Put("drevbank.history/1.old", Pattern(99, 3));
            files.Put("drevbank.history/1.new", *files.Get(path));
            record = state(path, *files.Get(path)) + "end\n";
            break;
          case StateCompacted:
            // Undo would put the kept bank in the named file's place.
            files.Put("drevbank.history/1.old", made);
            files.Put("drevbank.history/1.new", made);
            files.Put("drevbank.history/1.big", Pattern(99, 3));
            record = state(container, made) + "compacted 0 " +
                     std::to_string(files.Get(path)->size()) + " " + path + "\nend\n";
            break;
          case IntentFile:
            // The roll-forward would rename the named file over the bank.
            record = "drevbank change of two files\nfile " + path + "\nto " + bank + "\nend\n";
            break;
          case IntentTo:
            // The roll-forward would rename a working file over the named file.
            files.Put(working, Pattern(99, 3));
            record = "drevbank change of two files\nfile " + working + "\nto " + path +
                     "\nsize 99\nend\n";
            break;
          case PendingState:
            // The roll-forward would link the named file into the history as 7.new.
            // (The change named, of an earlier version's record without lengths, is taken
            // for one whose working file was renamed already.)
            files.Put("drevbank.history/7.old", made);
            record = state(path, made) + "end\n";
            files.Put("drevbank.history/7.rec", Bytes(record.begin(), record.end()));
            record = "drevbank change of two files\nfile pbp\\~pcAAAAAA\nto " + bank +
                     "\nstate 7\nend\n";
            break;
          case PendingAlone:
            // Tidying would read the named file to tell whether the change landed, and then
            // link it into the history as 7.new.
            files.Put("drevbank.history/7.old", made);
            record = state(path, *files.Get(path)) + "end\n";
            break;
        }
        if (kind.kind == IntentFile && linkOut) {
          files.Put("pbp/~pcAAAAAA", Pattern(99, 3));
          record = "drevbank change of two files\nfile pbp\\~pcAAAAAA\nto " + bank + "\nend\n";
          path = "pbp\\~pcAAAAAA";
        }
        // The intent record is met by every run that may change the folder, before it does
        // anything else.
        const bool rolledForward = kind.kind >= IntentFile;
        const bool intent = rolledForward && kind.kind != PendingAlone;
        files.Put(intent ? "drevbank.intent" : kind.record, Bytes(record.begin(), record.end()));
        if (linkOut) files.SymbolicLink(path, true);
        const Snapshot before = folder.All();

        // A file of the game's own behind a link is shown as the game's files are.
        const std::string shown = linkOut ? files.DisplayForm(path) : path;
        const std::string refused =
            "drevbank: " + std::string(kind.record) + " names " + shown + ", which ";
        std::vector<std::vector<std::string>> runs = {{"undo"}, {"undo", "--dry-run"}};
        if (rolledForward) runs = {{"delete", "pbp", "10"}, {"compact", "--dry-run"}};
        // A waiting state with no intent record is met by the runs that tidy the history.
        if (kind.kind == PendingAlone) runs = {{"delete", "pbp", "10"}, {"undo"}};
        for (const auto& run : runs) {
          SCOPED_TRACE(run.front());
          EXPECT_EQ(folder.Drevbank(run), 2);
          EXPECT_EQ(folder.console.err.rfind(refused, 0), 0u) << folder.console.err;
          EXPECT_EQ(folder.console.err.find(nl), folder.console.err.size() - nl.size())
              << folder.console.err;
          EXPECT_EQ(Differing(folder.All(), before), std::vector<std::string>());
        }
        if (kind.kind == PendingAlone) continue;
        if (rolledForward) {
          // drevmark, whose run rolls the record forward too, refuses as it refuses anything.
          EXPECT_NE(folder.Drevmark({"-pbp", "-ren", "5", "851"}), 0);
          EXPECT_NE(folder.console.out.find(kind.record), std::string::npos) << folder.console.out;
          EXPECT_EQ(Differing(folder.All(), before), std::vector<std::string>());
          continue;
        }
        ASSERT_EQ(folder.Drevbank({"history"}), 0) << folder.console.err;
        EXPECT_EQ(
            folder.console.out.rfind(
                "1  unusable: " + std::string(kind.record) + " names " + shown + ", which ", 0),
            0u)
            << folder.console.out;
        // The way out: drop takes the state out, and only the history's own files go.
        ASSERT_EQ(folder.Drevbank({"history", "drop"}), 0) << folder.console.err;
        auto outsideHistory = [](Snapshot all) {
          std::erase_if(all,
                        [](const auto& file) { return file.first.rfind(kHistoryPrefix, 0) == 0; });
          return all;
        };
        EXPECT_EQ(Differing(outsideHistory(folder.All()), outsideHistory(before)),
                  std::vector<std::string>());
        EXPECT_EQ(folder.States(), 0u);
      }
    }
  }
  // The history's folder itself behind a link out of the game folder is none of drevbank's.
  Folder folder(2003);
  ASSERT_EQ(folder.Drevbank({"delete", "pbp", "10"}), 0) << folder.console.err;
  folder.files.SymbolicLink("drevbank.history", true);
  const Snapshot before = folder.All();
  for (const char* run : {"history", "undo", "delete"}) {
    SCOPED_TRACE(run);
    std::vector<std::string> words = {run};
    if (words[0] == "delete") words = {"delete", "pbp", "20"};
    EXPECT_EQ(folder.Drevbank(words), 2);
    EXPECT_EQ(folder.console.err,
              "drevbank: drevbank.history leads out of the game folder through a symbolic link: "
              "it is not drevbank's history; nothing was done" +
                  std::string(platform::kNativeLineEnd));
  }
  EXPECT_EQ(Differing(folder.All(), before), std::vector<std::string>());
}

}  // namespace
}  // namespace bank
