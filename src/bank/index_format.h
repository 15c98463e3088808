/// The on-disk form of a sound index: the 88-byte head with the fifteen category counts
/// and the entry total, the 16-byte `IndexEntry` records of the entry table, and the first
/// words of a `SoundHeader`. All numbers are little-endian; positions inside the index are
/// relative to where the index begins in its container (`IndexBase`).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace bank {

inline constexpr std::uint32_t kIndexHeadSize = 88;
inline constexpr std::uint32_t kIndexEntrySize = 16;
inline constexpr int kCategoryCountFirst = 1;
inline constexpr int kCategoryCountLast = 15;
inline constexpr std::uint32_t kEntryTotalOffset = 84;

/// Offset of `CategoryCounts`[k] in the head, for k = 1 … 15.
inline constexpr std::uint32_t CategoryCountOffset(int k) {
  return 4u * static_cast<std::uint32_t>(k);
}

/// Position of slot `slot` of the entry table, relative to the index.
inline constexpr std::uint64_t SlotOffset(std::uint64_t slot) {
  return kIndexHeadSize + kIndexEntrySize * slot;
}

/// The bytes an audio bank may hold: an entry's data offset is 32 bits, and a sound's data
/// must lie where such offsets reach.
inline constexpr std::uint64_t kAudioBankLimit = std::uint64_t{1} << 32;

/// Whether `number` can be an entry's `Id`: a number outside 0 … 65535 would be stored as
/// another number than the one given.
inline constexpr bool IsSoundNumber(std::int32_t number) { return number >= 0 && number <= 65535; }

/// The category number of a `CategoryCode`: its high byte.
inline constexpr int CategoryOf(std::uint16_t code) { return code >> 8; }

struct IndexHead {
  std::array<unsigned char, kIndexHeadSize> bytes{};

  std::uint32_t CategoryCount(int k) const;
  void SetCategoryCount(int k, std::uint32_t value);
  void SetEntryTotal(std::uint32_t value);
  /// The sum of the fifteen counts in 32-bit arithmetic: the number of entries.
  std::uint32_t CountSum() const;
};

struct IndexEntry {
  // Field offsets inside the 16-byte record.
  static constexpr int kIdOffset = 0;
  static constexpr int kCodeOffset = 2;
  static constexpr int kHeaderSizeOffset = 4;
  static constexpr int kHeaderOffsetOffset = 8;
  static constexpr int kDataOffsetOffset = 12;

  std::uint16_t Id = 0;
  std::uint16_t Code = 0;
  std::uint32_t HeaderSize = 0;
  std::uint32_t HeaderOffset = 0;
  std::uint32_t DataOffset = 0;

  static IndexEntry Decode(const unsigned char* record);
  void Encode(unsigned char* record) const;
  bool operator==(const IndexEntry&) const = default;
};

/// Decodes `count` consecutive records.
std::vector<IndexEntry> DecodeEntries(const unsigned char* records, std::size_t count);
/// Encodes the entries as consecutive records.
std::vector<unsigned char> EncodeEntries(const std::vector<IndexEntry>& entries);

/// The two words of a `SoundHeader` the tool interprets.
struct SoundHeader {
  static constexpr int kFormatTagOffset = 0;
  static constexpr int kHeaderIdOffset = 2;
  /// Bytes a header needs for both words.
  static constexpr std::uint32_t kInterpretedSize = 4;
};

}  // namespace bank
