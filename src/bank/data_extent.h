/// How long a sound's data is. The index keeps only where a sound's data begins; its end is
/// told by the stored header when that is a recognised sound group header (bytes 8–9: the
/// data length in units of U = (byte 7 + 1) × 256 bytes, rounded up), and otherwise by the
/// next larger data offset of the index (or the bank's end). Listing, raw export and every
/// other reader of a sound's own bytes use this one rule, so that data another sound left
/// behind (after a replace or a delete) is no sound's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bank/index_image.h"

namespace bank {

/// The length of a sound's data beginning at `dataOffset` in a bank of `bankSize` bytes,
/// whose stored header is `header` and whose next larger data offset lies `distance`
/// bytes on (or the bank's end, whichever is nearer). A recognised header's own length is
/// taken where it lies within the bank and covers every variation's start; any other sound
/// runs the distance.
std::uint64_t SoundDataSize(std::span<const unsigned char> header, std::uint64_t dataOffset,
                            std::uint64_t distance, std::uint64_t bankSize);

/// An entry and its slot in the entry table.
struct SlotEntry {
  std::uint32_t slot = 0;
  IndexEntry entry;
};

/// The entry whose data begins furthest into the audio bank (the first in table order of
/// several): the data the bank must reach. None for an index without entries. One pass over
/// the entry table.
std::optional<SlotEntry> FurthestData(const IndexImage& image);

}  // namespace bank
