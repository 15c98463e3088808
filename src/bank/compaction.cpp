#include "bank/compaction.h"

#include <algorithm>

#include "bank/bank_check.h"
#include "bank/damaged.h"
#include "bank/data_extent.h"
#include "bank/history_store.h"
#include "bank/index_scan.h"
#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "platform/byte_order.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/progress.h"
#include "platform/working_file.h"

namespace bank {

CompactionPlan PlanCompaction(const IndexImage& image, std::uint64_t bankSize) {
  const std::vector<IndexEntry> entries = image.Entries();
  std::vector<std::uint64_t> starts;
  starts.reserve(entries.size());
  for (const IndexEntry& entry : entries) starts.push_back(entry.DataOffset);
  std::sort(starts.begin(), starts.end());

  // Each entry's own range, then the ranges sorted and merged where they overlap or touch.
  struct Own {
    std::uint64_t begin, end;
  };
  std::vector<Own> own;
  own.reserve(entries.size());
  for (const IndexEntry& entry : entries) {
    auto next = std::upper_bound(starts.begin(), starts.end(), std::uint64_t{entry.DataOffset});
    std::span<const unsigned char> header;
    if (std::uint64_t{entry.HeaderOffset} + entry.HeaderSize <= image.bytes.size()) {
      header = std::span(image.bytes).subspan(entry.HeaderOffset, entry.HeaderSize);
    }
    // The rule the listing uses: a recognised header's own length, else up to the next
    // data offset (or the bank's end).
    const std::uint64_t begin = entry.DataOffset;
    const std::uint64_t end = std::min(next == starts.end() ? bankSize : *next, bankSize);
    own.push_back({begin, begin >= end
                              ? begin
                              : begin + SoundDataSize(header, begin, end - begin, bankSize)});
  }
  std::vector<Own> sorted = own;
  std::sort(sorted.begin(), sorted.end(),
            [](const Own& a, const Own& b) { return a.begin < b.begin; });

  CompactionPlan plan;
  plan.before = bankSize;
  for (const Own& range : sorted) {
    if (!plan.ranges.empty() && range.begin <= plan.ranges.back().end) {
      plan.ranges.back().end = std::max(plan.ranges.back().end, range.end);
    } else {
      const std::uint64_t to =
          plan.ranges.empty()
              ? 0
              : plan.ranges.back().to + (plan.ranges.back().end - plan.ranges.back().begin);
      plan.ranges.push_back({range.begin, range.end, to});
    }
  }
  for (const KeptRange& range : plan.ranges) plan.after += range.end - range.begin;

  plan.newOffsets.reserve(entries.size());
  for (const IndexEntry& entry : entries) {
    // The last range that begins at or before the entry's data holds it.
    auto holder = std::upper_bound(
        plan.ranges.begin(), plan.ranges.end(), std::uint64_t{entry.DataOffset},
        [](std::uint64_t offset, const KeptRange& range) { return offset < range.begin; });
    --holder;
    plan.newOffsets.push_back(
        static_cast<std::uint32_t>(holder->to + (entry.DataOffset - holder->begin)));
  }
  return plan;
}

namespace {

/// Copies the kept ranges of `bank` to `out`, one after the other, each by the system in
/// one call (in the kernel where it can): no byte passes through this program, and the dead
/// data between the ranges is never read. (Gathering small ranges in a buffer and writing
/// it in large writes was measured slower: every byte is then copied twice.)
/// The bytes copied so far are counted on `progress`.
void CopyRanges(platform::FileStream& bank, platform::FileStream& out,
                const std::vector<KeptRange>& ranges, platform::ProgressScope& progress) {
  std::uint64_t copied = 0;
  for (const KeptRange& range : ranges) {
    bank.Seek(static_cast<std::int64_t>(range.begin), platform::SeekOrigin::Begin);
    out.CopyFrom(bank, range.end - range.begin);
    copied += range.end - range.begin;
    progress.Step(copied);
  }
}

/// A working file of this compaction beside `besides`, removed unless the commit takes it.
platform::WorkingFile NewWorkingFile(platform::FileSystem& files, platform::FileStream& besides,
                                     const std::string& shown) {
  platform::WorkingFile file =
      platform::WorkingFile::BesideOpen(files, besides, kPairWorkingPrefix);
  if (!file) {
    throw platform::Failure("FileCreateError", "Unable to create a working copy of " + shown +
                                                   " in its folder; nothing was changed");
  }
  return file;
}

}  // namespace

Compaction CompactBank(Change& change, const Edition& edition, const BankRef& ref,
                       const CompactionOptions& options) {
  platform::FileSystem& files = change.Files();
  const BankFiles located = LocateBank(edition, ref.kind, ref.language);
  const std::string containerShown = files.DisplayForm(located.ContainerPath);
  const std::string indexShown = IndexShown(files, edition, located);
  const std::string bankShown = files.DisplayForm(located.BankPath);
  Compaction result;
  result.bankPath = located.BankPath;

  const platform::Access access =
      options.dryRun ? platform::Access::Read : platform::Access::ReadWrite;
  // The files it writes are checked before either is opened; the bank only once its index
  // is found (a bank the edition may lack, NHL 2002's German, is skipped, not refused).
  if (!options.dryRun) RequireWritable(files, located.ContainerPath);
  std::unique_ptr<platform::FileStream> container = files.Open(located.ContainerPath, access);
  std::optional<IndexImage> image =
      ScanIndex(*container, edition, located.IndexName, containerShown);
  if (!image) {
    result.found = false;
    return result;
  }
  if (!options.dryRun) RequireWritable(files, located.BankPath);
  std::unique_ptr<platform::FileStream> bank = files.Open(located.BankPath, access);
  result.before = result.after = bank->Size();
  for (const Finding& finding :
       CheckIndex(image->bytes, edition, indexShown, result.before, bankShown)) {
    if (finding.severity != Severity::Error) continue;
    throw platform::Failure(platform::ErrorKind::Damaged, "DamagedFileError",
                            FindingText(finding) + "; nothing was compacted");
  }
  const CompactionPlan plan = PlanCompaction(*image, result.before);
  result.after = plan.after;
  if (options.dryRun || plan.after == plan.before) return result;

  const std::uint64_t needed = plan.after + container->Size();
  if (std::optional<std::uint64_t> free = files.FreeSpace(located.BankPath);
      free && *free < needed) {
    throw Refusal("not enough free space to compact " + bankShown +
                  ": the new bank and index need " + std::to_string(needed) +
                  " bytes beside the old ones, " + std::to_string(*free) + " bytes are free");
  }

  platform::WorkingFile newBank = NewWorkingFile(files, *bank, bankShown);
  {
    platform::ProgressScope progress(
        options.progress ? *options.progress : platform::NoProgress(),
        "compacting " + files.DisplayForm(located.BankPath) + " (bytes)", plan.after);
    platform::NamingFullDisk(located.BankPath,
                             [&] { CopyRanges(*bank, *newBank, plan.ranges, progress); });
  }
  platform::WorkingFile newContainer = NewWorkingFile(files, *container, containerShown);
  container->Seek(0, platform::SeekOrigin::Begin);
  platform::NamingFullDisk(located.ContainerPath,
                           [&] { newContainer->CopyFrom(*container, container->Size()); });
  // Only the entries' data offsets change: the entry table is written back with them.
  std::vector<unsigned char> table(
      image->bytes.begin() + kIndexHeadSize,
      image->bytes.begin() + static_cast<std::ptrdiff_t>(SlotOffset(image->EntrySum())));
  for (std::size_t i = 0; i < plan.newOffsets.size(); ++i) {
    platform::PutLE32(table.data() + i * kIndexEntrySize + IndexEntry::kDataOffsetOffset,
                      plan.newOffsets[i]);
  }
  newContainer->Seek(image->base + std::int64_t{kIndexHeadSize}, platform::SeekOrigin::Begin);
  platform::NamingFullDisk(located.ContainerPath,
                           [&] { newContainer->WriteExact(table.data(), table.size()); });

  // The last point where an interrupt stops the compaction: the working files are removed.
  platform::StopIfInterrupted();
  const Change::Scope rollBack(change);
  // The state keeps the old container and bank, and its record waits beside the commit,
  // named by its intent record: whichever run finishes the commit records the state. The
  // targets are closed before the renames: a file in use cannot be replaced on Windows.
  const std::uint64_t containerSize = container->Size();
  Change::Staging newIndex;
  newIndex.size = containerSize;
  newIndex.reopen = false;
  change.StageContainer(std::move(newContainer), &container, located.ContainerPath, newIndex);
  Change::Staging newAudio;
  newAudio.size = plan.after;
  newAudio.keep = BankLength{located.BankPath, plan.before, plan.after};
  change.StageBank(std::move(newBank), &bank, located.BankPath, newAudio);
  change.Commit(
      {options.historyCommand, options.historyBudget, options.historyGroup, options.unkeptCommand});
  result.history = change.Kept();
  return result;
}

}  // namespace bank
