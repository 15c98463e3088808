/*
 * Locates an index inside its container and finds insertion slots in its entry table. `ScanIndex`
 * settles base and size, then leaves reading to `ReadIndexImage`. `FindSlot` works on decoded
 * entries, which must be sorted by code and then by Id.
 */
#include "bank/index_scan.h"

#include "bank/damaged.h"
#include "bank/viv_archive.h"

namespace bank {

std::optional<std::uint32_t> FindSlot(const std::vector<IndexEntry>& entries,
                                      std::uint32_t entrySum, std::uint16_t targetCode,
                                      std::int32_t requestedId) {
  // Lies below every 16-bit Id, so the category's first entry is always taken up.
  std::int32_t previousId = -1;
  // Runs one pass beyond the last entry, so that entry's Id is compared too.
  for (std::uint32_t i = 0;; ++i) {
    if (previousId == requestedId) return std::nullopt;
    bool end = i == entrySum;
    if (!end && entries[i].Code == targetCode) {
      if (previousId < requestedId) {
        previousId = entries[i].Id;
        continue;
      }
      // With Ids 10, 20, 30 in slots 0 to 2, requesting 15 stops at slot 2 and returns 1.
      return i - 1;
    }
    if (end || entries[i].Code > targetCode) {
      return previousId > requestedId ? i - 1 : i;
    }
  }
}

std::optional<IndexImage> ScanIndex(platform::FileStream& container, const Edition& edition,
                                    const std::string& indexName, const std::string& shownPath) {
  const std::uint64_t containerSize = container.Size();
  std::uint32_t base = 0;
  std::uint64_t size = containerSize;
  if (edition.archive) {
    std::optional<VivEntry> member = LocateIndex(container, indexName, shownPath);
    if (!member) return std::nullopt;
    if (std::uint64_t{member->MemberOffset} + member->MemberSize > containerSize) {
      throw DamagedFile(shownPath, "its member " + indexName + " runs past the end of the archive");
    }
    base = member->MemberOffset;
    size = member->MemberSize;
  } else if (containerSize > 0xFFFFFFFFull) {
    // `ReadIndexImage` keeps the size in 32 bits.
    throw DamagedFile(shownPath, "a sound index cannot be larger than 4 GiB");
  }
  return ReadIndexImage(container, base, size, shownPath);
}

}  // namespace bank
