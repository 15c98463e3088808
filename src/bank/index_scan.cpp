/*
 * Finds the slot where a new entry belongs and loads the index to be searched. Both `FindSlot`
 * forms hand `SlotAmong` an accessor, so a decoded table and a raw image are searched by the same
 * rules. `ScanIndex` settles base and size, and `ReadIndexImage` does the reading.
 */
#include "bank/index_scan.h"

#include "bank/damaged.h"
#include "bank/viv_archive.h"

namespace bank {

namespace {

/// The slot search over `entrySum` entries, the `i`th given by `entryAt(i)`.
template <class EntryAt>
std::optional<std::uint32_t> SlotAmong(std::uint32_t entrySum, std::uint16_t targetCode,
                                       std::int32_t requestedId, const EntryAt& entryAt) {
  // The search runs one entry past the slot it wants. With numbers 3, 7, 9 in slots 4 to 6, a
  // request for 5 takes in 3 and 7, finds 7 too large at slot 6 and returns 5.
  std::int32_t previousId = -1;
  for (std::uint32_t i = 0;; ++i) {
    if (previousId == requestedId) return std::nullopt;
    bool end = i == entrySum;
    const IndexEntry entry = end ? IndexEntry() : entryAt(i);
    if (!end && entry.Code == targetCode) {
      if (previousId < requestedId) {
        previousId = entry.Id;
        continue;
      }
      return i - 1;
    }
    if (end || entry.Code > targetCode) {
      // The last number of the category was not yet compared: among 3, 7, 9 a request for 8 goes
      // before the 9, one for 10 after it.
      return previousId > requestedId ? i - 1 : i;
    }
  }
}

}  // namespace

std::optional<std::uint32_t> FindSlot(const std::vector<IndexEntry>& entries,
                                      std::uint32_t entrySum, std::uint16_t targetCode,
                                      std::int32_t requestedId) {
  return SlotAmong(entrySum, targetCode, requestedId,
                   [&](std::uint32_t i) -> const IndexEntry& { return entries[i]; });
}

std::optional<std::uint32_t> FindSlot(const IndexImage& image, std::uint16_t targetCode,
                                      std::int32_t requestedId) {
  return SlotAmong(image.EntrySum(), targetCode, requestedId,
                   [&](std::uint32_t i) { return image.Entry(i); });
}

std::optional<IndexImage> ScanIndex(platform::FileStream& container, const Edition& edition,
                                    const std::string& indexName, const std::string& shownPath) {
  const std::uint64_t containerSize = container.Size();
  std::uint32_t base = 0;
  std::uint64_t size = containerSize;
  if (edition.archive) {
    std::optional<VivEntry> member = LocateIndex(container, indexName, shownPath);
    if (!member) return std::nullopt;
    // Added in 64 bits, so a large offset and size cannot wrap round and pass the check.
    if (std::uint64_t{member->MemberOffset} + member->MemberSize > containerSize) {
      throw DamagedFile(shownPath, "its member " + indexName + " runs past the end of the archive");
    }
    base = member->MemberOffset;
    size = member->MemberSize;
  } else if (containerSize > 0xFFFFFFFFull) {
    throw DamagedFile(shownPath, "a sound index cannot be larger than 4 GiB");
  }
  return ReadIndexImage(container, base, size, shownPath);
}

}  // namespace bank
