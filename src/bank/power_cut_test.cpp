// Power cuts at every point of a change: a compaction, the undo of one, an import, a
// replace, a roster (apply) and the undo of a replace. The in-memory file system's crash
// model gives the states a cut there may leave on disk (a seeded sample of a few hundred
// per point); after the next run's recovery each holds the old container with the old
// bank's bytes or the new container with the new bank's, and no working file; a compaction
// that stands has its state, which undo takes back.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bank/compaction.h"
#include "bank/history_undo.h"
#include "bank/pair_commit.h"
#include "drevbank/run.h"
#include "drevmark/run.h"
#include "support/fake_platform.h"
#include "support/faulty_file_system.h"
#include "support/game_setup.h"
#include "support/sample_folder.h"

namespace bank {
namespace {

using namespace fixture;

constexpr int kSamplesPerPoint = 300;

int RunBank(platform::FileSystem& files, const std::vector<std::string>& args) {
  RecordingConsole console;
  platform::Platform platform{console, files, platform::EmptyRegistry()};
  return drevbank::Run(args, platform);
}

int RunMark(platform::FileSystem& files, const std::vector<std::string>& args) {
  RecordingConsole console;
  platform::Platform platform{console, files, platform::EmptyRegistry()};
  return drevmark::Run(args, platform);
}

/// A small folder of real sounds with a sound pair to import and a roster to apply; the
/// numbers of two of its sounds with their categories, as command-line words.
struct SmallFolder {
  explicit SmallFolder(int version) {
    Game game("", version);
    RealBank pbp = RealSampleBank(SampleCodes(version), 10, kFormat, 5);
    game.pbp = pbp.index;
    game.pbpBank = pbp.audio;
    game.Put(files, Header(kFormat, 0, 24), Pattern(5000, 15));
    for (int i : {2, 4}) {
      sounds.push_back(
          {std::to_string(game.pbp.sounds[i].id), std::to_string(game.pbp.sounds[i].code >> 8)});
    }
    const std::string roster = "replace pbp " + sounds[0].first + " snd --category " +
                               sounds[0].second + "\ndelete pbp " + sounds[1].first +
                               " --category " + sounds[1].second + "\n";
    files.Put("roster.txt", Bytes(roster.begin(), roster.end()));
  }
  MemoryFileSystem files;
  std::vector<std::pair<std::string, std::string>> sounds;  // number, category
};

struct Pair {
  Bytes container;
  Bytes bank;
};

Pair PairOf(const MemoryFileSystem& files, int version) {
  const BankFiles located = LocateBank(version, BankKind::PlayByPlay, 'e');
  const Bytes* container = files.Get(located.ContainerPath);
  const Bytes* bank = files.Get(located.BankPath);
  return {container ? *container : Bytes(), bank ? *bank : Bytes()};
}

/// The container is one of the two, and the bank holds what that one refers to (a bank
/// may keep data appended by a change that did not happen: nothing refers to it).
bool OldOrNew(const Pair& now, const Pair& before, const Pair& after) {
  auto holds = [&](const Pair& pair) {
    return now.container == pair.container && now.bank.size() >= pair.bank.size() &&
           std::equal(pair.bank.begin(), pair.bank.end(), now.bank.begin());
  };
  return holds(before) || holds(after);
}

bool HasWorkingFile(const MemoryFileSystem& files) {
  for (const auto& [path, content] : files.Files()) {
    const std::string leaf = path.substr(path.rfind('/') + 1);
    if (path.rfind("drevbank.history/", 0) == 0) continue;  // the history tidies its own
    if (leaf.rfind("~p", 0) == 0 || leaf == kIntentRecordPath) return true;
  }
  return false;
}

using Sounds = std::vector<std::pair<std::string, std::string>>;
struct Change {
  const char* name;
  std::function<void(platform::FileSystem&, const Sounds&)>
      before;  // made before the change, not cut
  std::function<void(platform::FileSystem&, const Sounds&)> change;
};

void Nothing(platform::FileSystem&, const Sounds&) {}
void Delete(platform::FileSystem& files, const Sounds& s) {
  RunBank(files, {"delete", "pbp", s[1].first, "--category", s[1].second});
}
void Replace(platform::FileSystem& files, const Sounds& s) {
  RunBank(files, {"replace", "pbp", s[0].first, "snd", "--category", s[0].second});
}
void Compact(platform::FileSystem& files, const Sounds&) { RunBank(files, {"compact", "pbp"}); }
void Undo(platform::FileSystem& files, const Sounds&) { RunBank(files, {"undo"}); }

TEST(PowerCut, EveryPointLeavesTheOldPairOrTheNew) {
  const Change changes[] = {
      {"compact", Delete, Compact},
      {"undo of a compaction",
       [](platform::FileSystem& files, const Sounds& s) {
         Delete(files, s);
         Compact(files, s);
       },
       Undo},
      {"import", Nothing,
       [](platform::FileSystem& files, const Sounds& s) {
         RunMark(files, {"-pbp", "-add", "snd", "7777", s[0].second});
       }},
      {"replace", Nothing, Replace},
      {"roster", Nothing,
       [](platform::FileSystem& files, const Sounds&) {
         RunBank(files, {"apply", "roster.txt"});
       }},
      {"undo of a replace", Replace, Undo},
  };
  for (int version : {2002, 2003}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.name) + " on NHL " + std::to_string(version));
      SmallFolder folder(version);
      MemoryFileSystem& start = folder.files;
      c.before(start, folder.sounds);
      const Pair before = PairOf(start, version);
      MemoryFileSystem clean = start.Clone();
      FaultyFileSystem counting(clean, 0);
      c.change(counting, folder.sounds);
      const Pair after = PairOf(clean, version);
      ASSERT_NE(before.container, after.container) << "the change changed nothing";
      for (long point = 1; point <= counting.operations() + 1; ++point) {
        MemoryFileSystem disk = start.Clone();
        disk.TrackDurability();
        FaultyFileSystem stopped(disk, point, true);
        try {
          c.change(stopped, folder.sounds);
        } catch (const std::exception&) {
        }
        std::mt19937 rng(static_cast<std::uint32_t>(point));
        for (int sample = 0; sample < kSamplesPerPoint; ++sample) {
          MemoryFileSystem cut = disk.CutState(rng);
          try {
            RecoverFolder(cut);
          } catch (const std::exception& error) {
            ADD_FAILURE() << "cut before operation " << point << ", sample " << sample
                          << ": recovery failed: " << error.what();
            continue;
          }
          if (!OldOrNew(PairOf(cut, version), before, after) || HasWorkingFile(cut)) {
            ADD_FAILURE() << "cut before operation " << point << ", sample " << sample;
            break;
          }
          // A compaction that stands after the cut has its state (the next run finished it
          // with the change), and undo gives back the old pair.
          const Pair now = PairOf(cut, version);
          if (std::string(c.name) == "compact" && now.container == after.container) {
            try {
              UndoNewest(cut, false);
            } catch (const std::exception& error) {
              ADD_FAILURE() << "cut before operation " << point << ", sample " << sample
                            << ": undo failed: " << error.what();
              break;
            }
            const Pair undone = PairOf(cut, version);
            if (undone.container != before.container || undone.bank != before.bank) {
              ADD_FAILURE() << "cut before operation " << point << ", sample " << sample
                            << ": undo did not give back the old pair";
              break;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace bank
