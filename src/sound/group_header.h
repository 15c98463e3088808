/// The sound group header: the stored header of a sound (the `.hdr` of an import) read as
/// one number with several variations (takes of the same call) and each variation's offset
/// into the sound's data, counted in units of U = (B + 1) × 256 bytes. A header is
/// recognised only when its bytes have exactly that shape; any other header is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sound {

struct Variation {
  std::uint32_t offsetUnits = 0;          // from the sound's data start, in units of U
  std::vector<unsigned char> parameters;  // P bytes, as stored
};

struct GroupHeader {
  static constexpr std::size_t kFixedSize = 12;

  // Bytes 0–3 are the two words the bank engine reads of every stored header, by the same
  // names: the format (group) tag, the same for every sound of a category, and the number.
  std::uint16_t formatTag = 0;        // bytes 0–1, little-endian
  std::uint16_t headerId = 0;         // bytes 2–3, little-endian: the sound's number
  std::uint8_t parameterByte = 0;     // byte 4: low 7 bits P, high bit kept as found
  std::uint8_t pickCount = 0;         // byte 6
  std::uint8_t unitCode = 0;          // byte 7: B
  std::uint16_t dataUnits = 0;        // bytes 8–9: the data length in units of U, rounded up
  std::vector<Variation> variations;  // byte 5 holds their count

  unsigned ParameterCount() const { return parameterByte & 0x7Fu; }
  std::uint32_t Unit() const { return (std::uint32_t{unitCode} + 1) * 256; }
  /// The header's length in bytes: 12 + N × (2 + P).
  std::size_t Size() const { return kFixedSize + variations.size() * (2 + ParameterCount()); }
  /// Where variation `k` (from 0) begins, in bytes from the sound's data start.
  std::uint64_t OffsetOf(std::size_t k) const {
    return std::uint64_t{variations[k].offsetUnits} * Unit();
  }
};

/// The header in `bytes` when it is recognised: at least 12 + N × (2 + P) bytes, N ≥ 1,
/// bytes 10–11 zero, the first offset 0 and the offsets not decreasing. Bytes 8–9 are read
/// little-endian, or big-endian when that is the form not larger than the sound's data
/// (`dataLength` bytes, when known).
std::optional<GroupHeader> ReadGroupHeader(std::span<const unsigned char> bytes,
                                           std::optional<std::uint64_t> dataLength = {});

/// The header's bytes (data units little-endian).
std::vector<unsigned char> WriteGroupHeader(const GroupHeader& header);

/// The header of a new sound with one variation of `dataLength` bytes, made like `model`:
/// its group tag, P with the high bit, B, the pick count (at most 1) and the parameter
/// bytes of its first variation; number 0, offset 0. Raises `BadWav` when the data length
/// in units does not fit its 16-bit field.
GroupHeader NewGroupHeader(const GroupHeader& model, std::uint64_t dataLength);

}  // namespace sound
