/*
 * Loads an index from its container into one byte buffer and gives typed access to it.
 * `ReadIndexImage` checks the length and the counts first, and the unchecked accessors rely on
 * that. Heads and entries are handed out as decoded copies, so changing one leaves `bytes` as it
 * was; a head goes back through `SetHead`.
 */
#include "bank/index_image.h"

#include <cstring>

#include "bank/damaged.h"

namespace bank {

IndexHead IndexImage::Head() const {
  IndexHead head;
  std::memcpy(head.bytes.data(), bytes.data(), kIndexHeadSize);
  return head;
}

void IndexImage::SetHead(const IndexHead& head) {
  std::memcpy(bytes.data(), head.bytes.data(), kIndexHeadSize);
}

// Does no range check: `i` must be below the number of records that `bytes` holds.
IndexEntry IndexImage::Entry(std::uint32_t i) const {
  return IndexEntry::Decode(bytes.data() + SlotOffset(i));
}

std::vector<IndexEntry> IndexImage::Entries() const {
  return DecodeEntries(bytes.data() + kIndexHeadSize, EntrySum());
}

std::optional<std::uint32_t> IndexImage::StoredHeader(const IndexEntry& entry) const {
  // The sum is taken in 64 bits because in 32 an offset of 0xFFFFFFFE plus 4 would wrap to 2 and
  // pass.
  if (std::uint64_t{entry.HeaderOffset} + SoundHeader::kInterpretedSize > bytes.size() ||
      entry.HeaderSize < SoundHeader::kInterpretedSize) {
    return std::nullopt;
  }
  return entry.HeaderOffset;
}

IndexImage ReadIndexImage(platform::FileStream& container, std::uint32_t base, std::uint64_t size,
                          const std::string& shownPath) {
  if (size < kIndexHeadSize) {
    throw DamagedFile(shownPath, "the sound index is shorter than its 88-byte head");
  }
  IndexImage image;
  image.base = base;
  image.originalSize = static_cast<std::uint32_t>(size);
  image.bytes.resize(static_cast<std::size_t>(size));
  container.Seek(base, platform::SeekOrigin::Begin);
  container.ReadExact(image.bytes.data(), image.bytes.size());
  const std::uint32_t entrySum = image.EntrySum();
  // `SlotOffset(entrySum)` is the end of the table: three entries need 88 + 16 * 3 = 136 bytes, so
  // a 120-byte index is refused.
  if (SlotOffset(entrySum) > size) {
    throw DamagedFile(shownPath, "its category counts announce " + std::to_string(entrySum) +
                                     " entries, more than the sound index holds");
  }
  return image;
}

void ThrowHeaderOutside(const std::string& shownPath, const IndexEntry& entry) {
  throw DamagedFile(shownPath, "the sound header of entry " + std::to_string(entry.Id) +
                                   " lies outside the sound index");
}

}  // namespace bank
