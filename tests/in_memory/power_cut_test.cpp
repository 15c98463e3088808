// Kills and power cuts at every point of a change: a compaction, the undo of one, an import,
// every change of one container (add, delete, replace, rename, a roster of one bank), the
// undo of a replace, and a script of both banks (on NHL 2003 two containers and two banks in
// one commit) and its undo. A kill leaves the disk as the run left it; the in-memory file
// system's crash model gives the states a cut there may leave on disk (a seeded sample of a
// few hundred per point). After the next run's recovery (the work of the writer lock's
// holder) each holds the old containers with the old banks' bytes or the new containers with
// the new banks', and no working file; a compaction or a script of both banks that stands
// has its states, which undo takes back; and after a kill (and every tenth cut) undo takes
// back every state, the change's own if it landed, back to the folder before the first
// change.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "bank/change.h"
#include "bank/compaction.h"
#include "bank/history_undo.h"
#include "bank/pair_commit.h"
#include "bank/writer_lock.h"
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

int RunBank(platform::FileSystem& files, const std::vector<std::string>& args,
            std::string* err = nullptr) {
  RecordingConsole console;
  platform::Platform platform{console, files, platform::EmptyRegistry()};
  const int code = drevbank::Run(args, platform);
  if (err) *err = console.err;
  return code;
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
    const std::string both = "replace pbp " + sounds[0].first + " snd --category " +
                             sounds[0].second + "\nreplace rink 30 snd\n";
    files.Put("both.txt", Bytes(both.begin(), both.end()));
  }
  MemoryFileSystem files;
  std::vector<std::pair<std::string, std::string>> sounds;  // number, category
};

/// The play-by-play and the rink bank's files: each container (on NHL 2002 the same
/// archive twice) and audio bank.
struct Pair {
  Bytes container;
  Bytes bank;
  Bytes rinkContainer;
  Bytes rinkBank;
};

Pair PairOf(const MemoryFileSystem& files, int version) {
  auto get = [&](const std::string& path) {
    const Bytes* bytes = files.Get(path);
    return bytes ? *bytes : Bytes();
  };
  const BankFiles pbp = LocateBank(version, BankKind::PlayByPlay, 'e');
  const BankFiles rink = LocateBank(version, BankKind::RinkSpeech, 'e');
  return {get(pbp.ContainerPath), get(pbp.BankPath), get(rink.ContainerPath), get(rink.BankPath)};
}

/// Every container is of the same one of the two, and each bank holds what that one refers
/// to (a bank may keep data appended by a change that did not happen: nothing refers to it).
bool OldOrNew(const Pair& now, const Pair& before, const Pair& after) {
  auto holds = [&](const Pair& pair) {
    auto starts = [](const Bytes& bank, const Bytes& with) {
      return bank.size() >= with.size() && std::equal(with.begin(), with.end(), bank.begin());
    };
    return now.container == pair.container && now.rinkContainer == pair.rinkContainer &&
           starts(now.bank, pair.bank) && starts(now.rinkBank, pair.rinkBank);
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

/// Undoes every state of the history, each by a run of its own as a user would: what went
/// wrong, or nothing once the history is empty.
std::string UndoAll(platform::FileSystem& files) {
  for (int run = 0; run < 20; ++run) {
    std::string err;
    const int code = RunBank(files, {"undo"}, &err);
    if (code == 2 && err.find("the history is empty") != std::string::npos) return {};
    if (code != 0) return "undo " + std::to_string(run + 1) + " failed: " + err;
  }
  return "undo does not empty the history";
}

using Sounds = std::vector<std::pair<std::string, std::string>>;
struct Change {
  const char* name;
  std::function<void(platform::FileSystem&, const Sounds&)>
      before;  // made before the change, not cut
  std::function<void(platform::FileSystem&, const Sounds&)> change;
  bool keepsStates = true;  // every state undoes, back to the folder before `before`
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
void Both(platform::FileSystem& files, const Sounds&) { RunBank(files, {"apply", "both.txt"}); }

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
       },
       false},
      {"add", Nothing,
       [](platform::FileSystem& files, const Sounds& s) {
         RunBank(files, {"add", "pbp", "7777", "snd", "--category", s[0].second});
       }},
      {"delete", Nothing, Delete},
      {"rename", Nothing,
       [](platform::FileSystem& files, const Sounds& s) {
         RunBank(files, {"rename", "pbp", s[0].first, "7778", "--category", s[0].second});
       }},
      {"replace", Nothing, Replace},
      {"replace after a delete", Delete, Replace},
      {"roster", Nothing,
       [](platform::FileSystem& files, const Sounds&) {
         RunBank(files, {"apply", "roster.txt"});
       }},
      {"undo of a replace", Replace, Undo},
      {"both banks", Nothing, Both},
      {"undo of both banks", Both, Undo},
  };
  for (int version : {2002, 2003}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.name) + " on NHL " + std::to_string(version));
      SmallFolder folder(version);
      MemoryFileSystem& start = folder.files;
      const Pair first = PairOf(start, version);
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
        // Sample 0 is the kill: the disk as the stopped run left it.
        for (int sample = 0; sample <= kSamplesPerPoint; ++sample) {
          MemoryFileSystem cut = sample == 0 ? disk.Clone() : disk.CutState(rng);
          try {
            const bank::Change next(cut, "drevbank test");
          } catch (const std::exception& error) {
            ADD_FAILURE() << "cut before operation " << point << ", sample " << sample
                          << ": recovery failed: " << error.what();
            continue;
          }
          if (!OldOrNew(PairOf(cut, version), before, after) || HasWorkingFile(cut)) {
            ADD_FAILURE() << "cut before operation " << point << ", sample " << sample;
            break;
          }
          // A compaction, or a script of two containers, that stands after the cut has its
          // states (the next run finished them with the change), and undo gives back the old
          // files.
          const Pair now = PairOf(cut, version);
          if (c.keepsStates && sample % 10 == 0) {
            MemoryFileSystem undone = cut.Clone();
            const std::string wrong = UndoAll(undone);
            if (!wrong.empty() || !OldOrNew(PairOf(undone, version), first, first)) {
              ADD_FAILURE() << "cut before operation " << point << ", sample " << sample
                            << ": undo did not reach the folder before the first change " << wrong;
              break;
            }
          }
          const std::string name = c.name;
          const bool twoFiles = name == "compact" || (name == "both banks" && version != 2002);
          if (twoFiles && now.container == after.container &&
              now.rinkContainer == after.rinkContainer) {
            try {
              bank::Change change(cut, "drevbank undo");
              UndoNewestCommand(change, false);
            } catch (const std::exception& error) {
              ADD_FAILURE() << "cut before operation " << point << ", sample " << sample
                            << ": undo failed: " << error.what();
              break;
            }
            const Pair undone = PairOf(cut, version);
            if (undone.container != before.container || undone.bank != before.bank ||
                undone.rinkContainer != before.rinkContainer ||
                undone.rinkBank != before.rinkBank) {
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
