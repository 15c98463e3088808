/// What a bank holds, sound by sound, for listing and export: each entry with its category,
/// its stored header's place and format, and its audio data's place and length (see
/// data_extent.h for how long a sound's data is).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bank/index_image.h"

namespace bank {

struct SoundListing {
  std::uint16_t code = 0;
  std::uint16_t number = 0;
  std::uint32_t headerOffset = 0;
  std::uint32_t headerSize = 0;
  /// The stored header's first two bytes as a little-endian number; nothing when the header
  /// does not lie inside the index.
  std::optional<std::uint16_t> format;
  std::uint32_t dataOffset = 0;
  /// The sound's own data length (data_extent.h); 0 for data that begins at or beyond the
  /// end of the bank.
  std::uint64_t dataSize = 0;
  /// Whether the whole stored header lies inside the index.
  bool headerInside = false;
};

/// Every sound of the index in table order, with the data sizes in a bank of `bankSize`
/// bytes.
std::vector<SoundListing> ListSounds(const IndexImage& image, std::uint64_t bankSize);

}  // namespace bank
