/// Compaction of an audio bank: gives back the space that replaced and deleted sounds
/// leave in it. Every byte some sound of the index refers to is kept: a sound's own range
/// (see data_extent.h); ranges that overlap or touch are merged and written one after the
/// other, in their current order, with no gaps, so sounds that shared data still share it.
/// In the index only data offsets change. The new bank is streamed from the old one range
/// by range (never held in memory) into a working file beside it, the container with the
/// new offsets into another, and both become current by one two-file commit (see
/// pair_commit.h). A damaged index or a sound whose data begins past the bank's end is
/// refused before anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/change.h"
#include "bank/game_folder.h"
#include "bank/index_image.h"
#include "platform/progress.h"

namespace bank {

/// A run of bytes of the old bank that stays: [begin, end) moves to `to`.
struct KeptRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t to = 0;
  friend bool operator==(const KeptRange&, const KeptRange&) = default;
};

struct CompactionPlan {
  std::uint64_t before = 0;  // the bank's size now
  std::uint64_t after = 0;   // the total of the kept ranges
  std::vector<KeptRange> ranges;
  std::vector<std::uint32_t> newOffsets;  // each entry's data offset after, in table order
};

/// What to keep of a bank of `bankSize` bytes that `image` indexes, and where each entry's
/// data lands. Every data offset must lie within the bank.
CompactionPlan PlanCompaction(const IndexImage& image, std::uint64_t bankSize);

struct CompactionOptions {
  bool dryRun = false;
  /// Keeps a state in the history, recorded under this command line.
  std::optional<std::string> historyCommand;
  /// Without a state: the command line, noted where the history keeps states of the
  /// container (see `NoteUnkeptChange`).
  std::optional<std::string> unkeptCommand;
  /// The state is one of several that one command keeps: the first's number (see
  /// `HistoryState::group`).
  std::optional<unsigned> historyGroup;
  /// The history's byte budget (none: the default, see `HistoryBudget`).
  std::optional<std::uint64_t> historyBudget;
  /// Counts the bytes copied into the new bank (none: nobody watches).
  platform::Progress* progress = nullptr;
};

struct Compaction {
  bool found = true;     // false: the archive holds no such index (nothing done)
  std::string bankPath;  // in the games' form
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::optional<KeptState> history;  // when a state was asked for and the bank changed
};

/// Compacts one bank, all or nothing, published through `change` (which holds the folder's
/// writer lock). Raises a `Refusal` (too little free space, a read-only file) or a `Failure`
/// (a damaged index, a file that cannot be read or written), with the folder as it was.
Compaction CompactBank(Change& change, const Edition& edition, const BankRef& bank,
                       const CompactionOptions& options);

}  // namespace bank
