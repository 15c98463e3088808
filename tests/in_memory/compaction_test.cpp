// Compaction on in-memory game folders. The plan on small indexes with explicit layouts;
// then the identities on random change histories of every edition and bank: every sound's
// own bytes (as the sound module reads its group header) are equal at its new offset,
// sounds that shared data still share it, the bank is as long as the merged own ranges,
// undo gives back the folder byte for byte and a second compaction frees nothing. Every
// file operation of a compaction fails in turn: the next run finds the old pair or the new.
#include "bank/compaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bank/change.h"
#include "bank/folder_edit.h"
#include "bank/history_store.h"
#include "bank/history_undo.h"
#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "drevbank/run.h"
#include "drevmark/run.h"
#include "platform/failure.h"
#include "sound/group_header.h"
#include "support/fake_platform.h"
#include "support/faulty_file_system.h"
#include "support/game_setup.h"
#include "support/sample_folder.h"

namespace bank {
namespace {

using namespace fixture;
using Snapshot = std::map<std::string, Bytes>;

/// A compaction as a run makes it: under the folder's writer lock.
Compaction Compact(platform::FileSystem& files, const Edition& edition, const BankRef& bank,
                   const CompactionOptions& options) {
  Change change(files, "drevbank compact");
  return CompactBank(change, edition, bank, options);
}

/// An undo of the newest state as a run makes it: under the folder's writer lock.
Undone Undo(platform::FileSystem& files) {
  Change change(files, "drevbank undo");
  return UndoNewest(change, false);
}

/// A recognised group header of one variation: unit code `b`, `units` units of data.
Bytes GroupHeader(std::uint16_t units, std::uint8_t b = 0) {
  Bytes h = {0x31, 0x50, 0, 0, 0, 1, 1, b, 0, 0, 0, 0, 0, 0};
  h[8] = static_cast<unsigned char>(units & 0xFF);
  h[9] = static_cast<unsigned char>(units >> 8);
  return h;
}

IndexImage ImageOf(const IndexModel& model) {
  IndexImage image;
  image.bytes = model.Build();
  image.originalSize = image.Size();
  return image;
}

TEST(PlanCompaction, KeepsEachSoundsOwnRangeInOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<Bytes, std::uint32_t>> sounds;  // header, data offset
    std::uint64_t bankSize;
    std::vector<KeptRange> ranges;
    std::vector<std::uint32_t> offsets;
  };
  const Bytes plain = Header(kFormat, 0, 24);  // not a group header
  const Case cases[] = {
      {"unrecognised sounds keep up to the next offset; nothing dead",
       {{plain, 0}, {plain, 700}},
       1000,
       {{0, 1000, 0}},
       {0, 700}},
      {"a group header's length leaves the dead tail behind it",
       {{GroupHeader(2), 0}, {GroupHeader(1), 1024}},
       1536,
       {{0, 512, 0}, {1024, 1280, 512}},
       {0, 512}},
      {"shared data stays shared",
       {{plain, 300}, {plain, 300}, {plain, 900}},
       1000,
       {{300, 1000, 0}},
       {0, 0, 600}},
      {"overlapping and touching ranges merge",
       {{GroupHeader(3), 100}, {GroupHeader(1), 356}, {GroupHeader(1), 868}},
       2000,
       {{100, 1124, 0}},
       {0, 256, 768}},
      {"a length past the bank's end falls back to the next offset",
       {{GroupHeader(9), 0}, {plain, 400}},
       600,
       {{0, 600, 0}},
       {0, 400}},
      {"a sound at the bank's end holds nothing and touches the range before",
       {{plain, 100}, {GroupHeader(1), 2000}},
       2000,
       {{100, 2000, 0}},
       {0, 1900}},
      {"a group header of no units runs to the next offset, as the listing has it",
       {{GroupHeader(0), 100}, {plain, 1000}},
       1200,
       {{100, 1200, 0}},
       {0, 900}},
      {"big-endian units where little-endian is larger than the data",
       {{Bytes{0x31, 0x50, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, 0}, {plain, 1000}},
       1300,
       {{0, 256, 0}, {1000, 1300, 256}},
       {0, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexModel model;
    std::uint16_t id = 1;
    for (const auto& [header, offset] : c.sounds)
      model.sounds.push_back({id++, 0x100, header, offset});
    const CompactionPlan plan = PlanCompaction(ImageOf(model), c.bankSize);
    EXPECT_EQ(plan.ranges, c.ranges);
    EXPECT_EQ(plan.newOffsets, c.offsets);
    std::uint64_t total = 0;
    for (const KeptRange& r : c.ranges) total += r.end - r.begin;
    EXPECT_EQ(plan.after, total);
    EXPECT_EQ(plan.before, c.bankSize);
  }
}

/// A game folder in memory whose banks hold real sounds (recognised group headers) and a
/// few made-up ones, with a German bank on NHL 2002.
struct Folder {
  Folder(int version, std::uint32_t seed, std::size_t sounds = 40) : game("", version) {
    RealBank pbp = RealSampleBank(SampleCodes(version), sounds, kFormat, seed);
    RealBank rink = RealSampleBank({0x500}, 12, kFormat, seed + 1);
    game.pbp = pbp.index;
    game.pbpBank = pbp.audio;
    game.rink = rink.index;
    game.rinkBank = rink.audio;
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    if (version == 2002) {
      RealBank german = RealSampleBank(SampleCodes(version), sounds / 2 + 5, kFormat, seed + 2);
      VivModel archive = game.Archive(game.pbp, game.rink);
      archive.members.push_back({"audpbpg.idx", german.index.Build()});
      files.Put(PbpContainerOf(version), archive.Build());
      files.Put("pbp/audpbpg.big", german.audio);
    }
  }
  int Drevbank(const std::vector<std::string>& args) {
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    return drevbank::Run(args, platform);
  }
  Snapshot Files() const { return files.Contents({"drevbank.history/", "drevbank.lock"}); }

  Game game;
  MemoryFileSystem files;
  RecordingConsole console;
};

/// Each sound's own bytes, as the sound module reads its header, in table order.
struct Sounds {
  std::vector<IndexEntry> entries;
  std::vector<Bytes> own;
  std::uint64_t merged = 0;  // the total of the merged own ranges
};

Sounds OwnBytes(MemoryFileSystem& files, const Edition& edition, const BankRef& ref) {
  const BankFiles located = LocateBank(edition.version, ref.kind, ref.language);
  FolderEdit edit(files, edition);
  const Bytes& bank = *files.Get(located.BankPath);
  Sounds sounds;
  sounds.entries = edit.Entries(ref);
  std::vector<std::uint64_t> starts;
  for (const IndexEntry& e : sounds.entries) starts.push_back(e.DataOffset);
  std::sort(starts.begin(), starts.end());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  for (std::uint32_t slot = 0; slot < sounds.entries.size(); ++slot) {
    const IndexEntry& e = sounds.entries[slot];
    auto next = std::upper_bound(starts.begin(), starts.end(), std::uint64_t{e.DataOffset});
    const std::uint64_t limit = next == starts.end() ? bank.size() : *next;
    std::uint64_t end = limit;
    const Bytes header = edit.SoundAt(ref, slot).header;
    if (auto group = sound::ReadGroupHeader(header, limit - e.DataOffset)) {
      const std::uint64_t length = std::uint64_t{group->dataUnits} * group->Unit();
      if (e.DataOffset + length <= bank.size()) end = e.DataOffset + length;
    }
    sounds.own.emplace_back(bank.begin() + e.DataOffset,
                            bank.begin() + static_cast<std::ptrdiff_t>(end));
    ranges.push_back({e.DataOffset, end});
  }
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t reach = 0;
  bool any = false;
  for (const auto& [begin, end] : ranges) {
    if (!any || begin > reach) {
      sounds.merged += end - begin;
      reach = end;
      any = true;
    } else if (end > reach) {
      sounds.merged += end - reach;
      reach = end;
    }
  }
  return sounds;
}

std::vector<BankRef> Banks(int version) {
  std::vector<BankRef> banks = {{BankKind::PlayByPlay, 'e'}, {BankKind::RinkSpeech, 'e'}};
  if (version == 2002) banks.push_back({BankKind::PlayByPlay, 'g'});
  return banks;
}

/// A random history of replaces (with another sound's bytes or a made-up pair), deletes
/// and adds, each committed on its own.
void RandomChanges(Folder& folder, const Edition& edition, const BankRef& ref, std::mt19937& rng) {
  for (int step = 0; step < 12; ++step) {
    Change change(folder.files, "drevbank test");
    FolderEdit edit(folder.files, edition);
    const std::vector<IndexEntry> entries = edit.Entries(ref);
    if (entries.size() < 3) break;
    const IndexEntry& pick = entries[rng() % entries.size()];
    const IndexEntry& other = entries[rng() % entries.size()];
    const FolderEdit::StoredSound stored =
        edit.SoundAt(ref, static_cast<std::uint32_t>(&other - entries.data()));
    const FolderEdit::DataHead data = stored.data(1 << 20);
    const Bytes& header = stored.header;
    switch (rng() % 4) {
      case 0:
        edit.Replace(ref, pick.Id, pick.Code, SoundSource::Bytes(header, data.bytes));
        break;
      case 1:
        edit.Replace(ref, pick.Id, pick.Code, "snd");
        break;
      case 2:
        edit.Delete(ref, pick.Id, pick.Code);
        break;
      default:
        try {
          edit.Import(ref, SoundSource::Bytes(header, data.bytes),
                      static_cast<std::uint16_t>(60000 + step), pick.Code);
        } catch (const Refusal&) {
          continue;  // the number is taken
        }
    }
    edit.Commit(change);
  }
}

/// What a compaction reported of its progress.
struct SeenProgress : platform::Progress {
  std::uint64_t total = 0, last = 0;
  int begun = 0, ended = 0;
  void Begin(std::string_view, std::uint64_t steps) override {
    ++begun;
    total = steps;
  }
  void Step(std::uint64_t done) override { last = done; }
  void End() override { ++ended; }
};

TEST(Compaction, KeepsEverySoundsBytesAndUndoesExactly) {
  for (int version : {2000, 2001, 2002, 2003}) {
    for (std::uint32_t seed : {1u, 2u}) {
      Folder folder(version, seed * 10 + static_cast<std::uint32_t>(version));
      const Edition& edition = *DetectEdition(folder.files);
      std::mt19937 rng(seed);
      for (const BankRef& ref : Banks(version)) RandomChanges(folder, edition, ref, rng);
      for (const BankRef& ref : Banks(version)) {
        SCOPED_TRACE(std::to_string(version) + " seed " + std::to_string(seed) + " bank " +
                     LocateBank(version, ref.kind, ref.language).BankPath);
        const Sounds before = OwnBytes(folder.files, edition, ref);
        const Snapshot files = folder.Files();
        CompactionOptions options;
        options.historyCommand = "drevbank compact";
        SeenProgress progress;
        options.progress = &progress;
        const Compaction done = Compact(folder.files, edition, ref, options);
        EXPECT_EQ(done.after, before.merged);
        // The copy counts its bytes up to the new bank's size, in one piece of work.
        EXPECT_EQ(progress.begun, 1);
        EXPECT_EQ(progress.ended, 1);
        EXPECT_EQ(progress.total, before.merged);
        EXPECT_EQ(progress.last, before.merged);
        const Sounds after = OwnBytes(folder.files, edition, ref);
        EXPECT_EQ(folder.files.Get(done.bankPath)->size(), before.merged);
        ASSERT_EQ(after.entries.size(), before.entries.size());
        for (std::size_t i = 0; i < after.entries.size(); ++i) {
          IndexEntry moved = before.entries[i];
          moved.DataOffset = after.entries[i].DataOffset;
          EXPECT_EQ(after.entries[i], moved) << "entry " << i;
          EXPECT_EQ(after.own[i], before.own[i]) << "entry " << i;
          for (std::size_t j = 0; j < i; ++j) {
            EXPECT_EQ(before.entries[i].DataOffset == before.entries[j].DataOffset,
                      after.entries[i].DataOffset == after.entries[j].DataOffset);
          }
        }
        // Nothing else changed but the two files.
        Snapshot now = folder.Files();
        const BankFiles located = LocateBank(version, ref.kind, ref.language);
        for (const auto& [path, bytes] : files) {
          if (path == MemoryFileSystem::Normal(located.BankPath) ||
              path == MemoryFileSystem::Normal(located.ContainerPath)) {
            continue;
          }
          EXPECT_EQ(now[path], bytes) << path;
        }
        EXPECT_EQ(now.size(), files.size());

        const Compaction again = Compact(folder.files, edition, ref, options);
        EXPECT_EQ(again.before, again.after);
        EXPECT_EQ(folder.Drevbank({"undo"}), 0) << folder.console.err;
        EXPECT_EQ(folder.Files(), files);
        // Compacted for good, without a state this time.
        Compact(folder.files, edition, ref, CompactionOptions{});
      }
    }
  }
}

TEST(Compaction, RefusesBeforeWritingAnything) {
  Folder folder(2003, 5);
  const Edition& edition = *DetectEdition(folder.files);
  const BankRef pbp{BankKind::PlayByPlay, 'e'};
  {
    Change change(folder.files, "drevbank delete");
    FolderEdit edit(folder.files, edition);
    edit.Delete(pbp, edit.Entries(pbp)[3].Id, edit.Entries(pbp)[3].Code);
    edit.Commit(change);
  }
  const Snapshot files = folder.Files();

  // Too little room for the new bank and index beside the old.
  folder.files.SetFreeSpace(100);
  try {
    Compact(folder.files, edition, pbp, CompactionOptions{});
    ADD_FAILURE() << "no refusal";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find(" bytes beside the old ones, 100 bytes are free"),
              std::string::npos)
        << refusal.what();
  }
  EXPECT_EQ(folder.Files(), files);
  folder.files.SetFreeSpace(std::nullopt);

  // A sound whose data begins past the end of the bank.
  Bytes shorter(folder.files.Get(kPbpBank)->begin(), folder.files.Get(kPbpBank)->begin() + 100);
  folder.files.Put(kPbpBank, shorter);
  try {
    Compact(folder.files, edition, pbp, CompactionOptions{});
    ADD_FAILURE() << "no failure";
  } catch (const platform::Failure& failure) {
    EXPECT_STREQ(failure.Name(), "DamagedFileError");
    EXPECT_EQ(std::string(failure.what())
                  .rfind("error data-outside-bank required/audmisc/audpbpe.idx: ", 0),
              0u)
        << failure.what();
  }
  EXPECT_EQ(*folder.files.Get(kPbpBank), shorter);
}

TEST(Compaction, ItsStateGoesAtTheNextChangeWithTheStatesBeforeIt) {
  Folder folder(2003, 9, 12);
  const std::vector<IndexEntry> entries = [&] {
    FolderEdit edit(folder.files, *DetectEdition(folder.files));
    return edit.Entries({BankKind::PlayByPlay, 'e'});
  }();
  auto number = [&](std::size_t i) { return std::to_string(entries[i].Id); };
  auto category = [&](std::size_t i) { return std::to_string(entries[i].Code >> 8); };
  ASSERT_EQ(folder.Drevbank({"delete", "pbp", number(2), "--category", category(2)}), 0);
  ASSERT_EQ(folder.Drevbank({"compact", "pbp"}), 0) << folder.console.err;
  std::vector<HistoryState> states = ReadHistory(folder.files);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(states[0].compacted);
  EXPECT_TRUE(folder.files.Get("drevbank.history/2.big"));
  ASSERT_EQ(folder.Drevbank({"delete", "pbp", number(5), "--category", category(5)}), 0);
  states = ReadHistory(folder.files);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].number, 3u);
  for (const char* gone : {"1.txt", "1.old", "2.txt", "2.old", "2.new", "2.big"}) {
    EXPECT_FALSE(folder.files.Get(std::string("drevbank.history/") + gone)) << gone;
  }
}

/// The container and bank of the play-by-play bank.
std::pair<Bytes, Bytes> Pair(const MemoryFileSystem& files, int version) {
  const BankFiles located = LocateBank(version, BankKind::PlayByPlay, 'e');
  return {*files.Get(MemoryFileSystem::Normal(located.ContainerPath)),
          *files.Get(MemoryFileSystem::Normal(located.BankPath))};
}

bool HasWorkingFile(const MemoryFileSystem& files) {
  for (const auto& [path, content] : files.Files()) {
    const std::string leaf = path.substr(path.rfind('/') + 1);
    if (leaf.rfind("~p", 0) == 0 || leaf == kIntentRecordPath) return true;
  }
  return false;
}

/// The files of the history folder, read as they are (nothing tidied), that belong to no
/// recorded state: neither the lock nor a state's file beside its record `N.txt`.
std::vector<std::string> UnrecordedHistoryFiles(MemoryFileSystem& files) {
  const std::vector<std::string> names =
      files.ListFiles(kHistoryFolder).value_or(std::vector<std::string>());
  std::vector<std::string> unrecorded;
  for (const std::string& name : names) {
    const std::string number = name.substr(0, name.find('.'));
    const bool recorded = !number.empty() &&
                          number.find_first_not_of("0123456789") == std::string::npos &&
                          std::find(names.begin(), names.end(), number + ".txt") != names.end();
    if (name != "lock" && !recorded) unrecorded.push_back(name);
  }
  return unrecorded;
}

TEST(Compaction, EveryFailingOperationLeavesTheOldPairOrTheNew) {
  for (int version : {2002, 2003}) {
    for (bool undo : {false, true}) {
      Folder model(version, 7, 12);
      const Edition& edition = *DetectEdition(model.files);
      const BankRef pbp{BankKind::PlayByPlay, 'e'};
      std::mt19937 rng(3);
      RandomChanges(model, edition, pbp, rng);
      CompactionOptions options;
      options.historyCommand = "drevbank compact";
      if (undo) Compact(model.files, edition, pbp, options);
      const MemoryFileSystem start = model.files.Clone();
      const auto oldPair = Pair(model.files, version);
      // A compaction that returned without keeping its state (a link that failed: it keeps
      // none, as on a file system without links).
      bool keptNone = false;
      auto change = [&](platform::FileSystem& files) {
        keptNone = false;
        if (undo) {
          Undo(files);
        } else {
          const Compaction done = Compact(files, edition, pbp, options);
          keptNone = !done.history || !done.history->kept;
        }
      };
      FaultyFileSystem counting(model.files, 0);
      change(counting);
      const auto newPair = Pair(model.files, version);
      ASSERT_NE(oldPair, newPair);
      for (long failAt = 1; failAt <= counting.operations(); ++failAt) {
        SCOPED_TRACE(std::to_string(version) + (undo ? " undo" : " compact") + ", operation " +
                     std::to_string(failAt));
        MemoryFileSystem files = start.Clone();
        FaultyFileSystem faulty(files, failAt);
        try {
          change(faulty);
        } catch (const std::exception&) {
        }
        // The next run of either program finishes or forgets the change; a fault inside the
        // recovery of a decided change is followed by one more run.
        const bool decided = files.Get(std::string(kIntentRecordPath)) != nullptr;
        for (long recoveryFault = decided ? 1 : 0;; ++recoveryFault) {
          MemoryFileSystem copy = files.Clone();
          FaultyFileSystem failing(copy, recoveryFault);
          try {
            RecoverFolder(failing);
          } catch (const platform::Failure&) {
          }
          RecoverFolder(copy);
          const auto now = Pair(copy, version);
          EXPECT_TRUE(now == oldPair || now == newPair) << "recovery fault " << recoveryFault;
          EXPECT_FALSE(HasWorkingFile(copy)) << "recovery fault " << recoveryFault;
          if (!failing.failed()) break;
        }
        // The next run that may change the folder finishes or forgets it (a read leaves it).
        RecordingConsole console;
        platform::Platform platform{console, files, platform::EmptyRegistry()};
        EXPECT_EQ(drevbank::Run({"compact", "pbp", "--dry-run"}, platform), 0) << console.err;
        EXPECT_TRUE(Pair(files, version) == oldPair || Pair(files, version) == newPair);
        EXPECT_FALSE(HasWorkingFile(files));
        // No file of the history outlives that run without its record: the folder as that
        // run left it holds the lock and the files of recorded states, nothing else.
        for (const std::string& name : UnrecordedHistoryFiles(files)) {
          ADD_FAILURE() << name << " is in the history without a record";
        }
        // A compaction that stands has its state, even where the next run finished it: undo
        // takes it back.
        if (!undo && !keptNone && Pair(files, version) == newPair) {
          ASSERT_FALSE(ReadHistory(files).empty());
          EXPECT_TRUE(ReadHistory(files).front().compacted);
          Undo(files);
          EXPECT_TRUE(Pair(files, version) == oldPair);
        }
      }
    }
  }
}

}  // namespace
}  // namespace bank
