#include "bank/data_extent.h"

#include "platform/byte_order.h"

namespace bank {

namespace {

// The group header's layout: fixed part, then per variation a big-endian 16-bit offset in
// units and P parameter bytes.
constexpr std::size_t kParameterByte = 4;
constexpr std::size_t kVariationCount = 5;
constexpr std::size_t kUnitCode = 7;
constexpr std::size_t kDataUnits = 8;
constexpr std::size_t kSubBanks = 10;
constexpr std::size_t kFixedSize = 12;

}  // namespace

std::optional<SlotEntry> FurthestData(const IndexImage& image) {
  std::optional<SlotEntry> furthest;
  const std::uint32_t count = image.EntrySum();
  for (std::uint32_t i = 0; i < count; ++i) {
    const IndexEntry entry = image.Entry(i);
    if (!furthest || entry.DataOffset > furthest->entry.DataOffset) furthest = SlotEntry{i, entry};
  }
  return furthest;
}

std::uint64_t SoundDataSize(std::span<const unsigned char> header, std::uint64_t dataOffset,
                            std::uint64_t distance, std::uint64_t bankSize) {
  if (header.size() < kFixedSize) return distance;
  const unsigned char* b = header.data();
  const std::size_t count = b[kVariationCount];
  const std::size_t stride = 2 + (b[kParameterByte] & 0x7Fu);
  if (count == 0 || platform::GetLE16(b + kSubBanks) != 0 ||
      header.size() < kFixedSize + count * stride) {
    return distance;
  }
  std::uint32_t previous = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint16_t offset = platform::GetBE16(b + kFixedSize + k * stride);
    if ((k == 0 && offset != 0) || offset < previous) return distance;
    previous = offset;
  }
  // The length's byte order is not certain: the form that fits the distance, as the sound
  // reader takes it.
  const std::uint64_t unit = (std::uint64_t{b[kUnitCode]} + 1) * 256;
  const std::uint64_t units = (distance + unit - 1) / unit;
  const std::uint16_t little = platform::GetLE16(b + kDataUnits),
                      big = platform::GetBE16(b + kDataUnits);
  const std::uint64_t own =
      ((big == units && little != units) || (little > units && big <= units) ? big : little) * unit;
  if (own == 0 || previous * unit >= own || dataOffset > bankSize || own > bankSize - dataOffset) {
    return distance;
  }
  return own;
}

}  // namespace bank
