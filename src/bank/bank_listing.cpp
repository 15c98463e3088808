/*
 * Lists an index's sounds in table order, measuring each one's data up to the next larger data
 * offset or the bank's end and letting SoundDataSize settle the length from the stored header.
 */
#include "bank/bank_listing.h"

#include <algorithm>

#include "bank/data_extent.h"
#include "platform/byte_order.h"

namespace bank {

std::vector<SoundListing> ListSounds(const IndexImage& image, std::uint64_t bankSize) {
  const std::vector<IndexEntry> entries = image.Entries();
  std::vector<std::uint32_t> starts;
  starts.reserve(entries.size());
  for (const IndexEntry& entry : entries) starts.push_back(entry.DataOffset);
  std::sort(starts.begin(), starts.end());

  std::vector<SoundListing> sounds;
  sounds.reserve(entries.size());
  for (const IndexEntry& entry : entries) {
    SoundListing sound;
    sound.code = entry.Code;
    sound.number = entry.Id;
    sound.headerOffset = entry.HeaderOffset;
    sound.headerSize = entry.HeaderSize;
    if (std::uint64_t{entry.HeaderOffset} + 2 <= image.bytes.size()) {
      sound.format = platform::GetLE16(image.bytes.data() + entry.HeaderOffset);
    }
    sound.headerInside = std::uint64_t{entry.HeaderOffset} + entry.HeaderSize <= image.bytes.size();
    sound.dataOffset = entry.DataOffset;
    // The search skips equal offsets, so entries that share data get the same length instead of 0.
    // With starts 100, 100, 250 and a bank of 240 bytes, both entries at 100 get a distance of
    // 140.
    auto next = std::upper_bound(starts.begin(), starts.end(), entry.DataOffset);
    const std::uint64_t end =
        next == starts.end() ? bankSize : std::min<std::uint64_t>(*next, bankSize);
    const std::uint64_t distance = end > entry.DataOffset ? end - entry.DataOffset : 0;
    sound.dataSize = distance;
    // Without a whole header to pass on, the distance itself stands as the length.
    if (sound.headerInside && distance > 0) {
      sound.dataSize =
          SoundDataSize(std::span(image.bytes).subspan(entry.HeaderOffset, entry.HeaderSize),
                        entry.DataOffset, distance, bankSize);
    }
    sounds.push_back(sound);
  }
  return sounds;
}

}  // namespace bank
