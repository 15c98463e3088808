/*
 * Locates the index in its container, checks sizes before reading, loads the head and the entry
 * table into the run's state, then works out where the requested number belongs. `ScanIndex` does
 * the reading, while `FindSlot` only searches the decoded entries. The container stream must be
 * open and the game version, index name and target code set beforehand.
 */
#include "index/index_scan.h"

#include <string>

#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "index/damaged.h"
#include "index/viv_container.h"

namespace drevmark {

// Expects entries ordered by code, then number, and a `requestedId` of at least 0, since -1 means
// no entry seen yet. With 5 and 9 in slots 3 and 4, a request for 7 reads both, finds 9 > 7 on the
// next turn and returns 4.
std::optional<std::uint32_t> FindSlot(const std::vector<IndexEntry>& entries,
                                      std::uint32_t entrySum, std::uint16_t targetCode,
                                      std::int32_t requestedId) {
  std::int32_t previousId = -1;
  for (std::uint32_t i = 0;; ++i) {
    // A match is noticed one turn after its entry was read, so this test comes before the end
    // check; otherwise a duplicate in the last slot would be missed.
    if (previousId == requestedId) return std::nullopt;
    bool end = i == entrySum;
    if (!end && entries[i].Code == targetCode) {
      if (previousId < requestedId) {
        previousId = entries[i].Id;
        continue;
      }
      return i - 1;
    }
    if (end || entries[i].Code > targetCode) {
      return previousId > requestedId ? i - 1 : i;
    }
  }
}

void ScanIndex(RunState& state) {
  Console& console = state.platform.console;
  FileSystem& files = state.platform.files;
  FileStream& container = *state.ContainerStream;
  std::string shown = files.DisplayForm(state.ContainerPath);

  state.IndexBase = 0;
  Progress(console, text::kParsing);
  std::uint64_t containerSize = container.Size();
  std::uint64_t indexSize = containerSize;
  if (state.GameVersion == 2002) {
    std::optional<VivEntry> member = LocateIndex(container, state.IndexName, shown);
    if (!member) StopWithMessage(console, {text::kIndexNotFound});
    if (static_cast<std::uint64_t>(member->MemberOffset) + member->MemberSize > containerSize) {
      throw DamagedFile(shown,
                        "its member " + state.IndexName + " runs past the end of the archive");
    }
    state.IndexBase = member->MemberOffset;
    indexSize = member->MemberSize;
  } else if (containerSize > 0xFFFFFFFFull) {
    throw DamagedFile(shown, "a sound index cannot be larger than 4 GiB");
  }
  state.IndexSize = static_cast<std::uint32_t>(indexSize);
  if (indexSize < kIndexHeadSize) {
    throw DamagedFile(shown, "the sound index is shorter than its 88-byte head");
  }

  container.Seek(state.IndexBase, SeekOrigin::Begin);
  container.ReadExact(state.Head.bytes.data(), kIndexHeadSize);
  state.EntrySum = state.Head.CountSum();
  int category = CategoryOf(state.TargetCode);
  state.CategoryCount = category >= kCategoryCountFirst && category <= kCategoryCountLast
                            ? static_cast<std::uint16_t>(state.Head.CategoryCount(category))
                            : 0;
  // The offset of slot `EntrySum` is where the table ends: 3 entries need 88 + 48 = 136 bytes.
  // Checking it before the allocation keeps a damaged count from asking for a huge table.
  if (SlotOffset(state.EntrySum) > indexSize) {
    throw DamagedFile(shown, "its category counts announce " + std::to_string(state.EntrySum) +
                                 " entries, more than the sound index holds");
  }
  std::vector<unsigned char> table(std::size_t{state.EntrySum} * kIndexEntrySize);
  container.ReadExact(table.data(), table.size());
  state.Entries = DecodeEntries(table.data(), state.EntrySum);

  std::optional<std::uint32_t> slot =
      FindSlot(state.Entries, state.EntrySum, state.TargetCode, RequestedNumber(state));
  if (!slot) StopWithMessage(console, {text::kNumberExists});
  state.InsertPosition = state.IndexBase + static_cast<std::uint32_t>(SlotOffset(*slot));
  Done(console);
}

}  // namespace drevmark
