/// The scan every edit begins with: finds the index in its container (on NHL 2002 a member
/// of the archive), reads it into memory with its damage checks, and finds the slot where
/// an entry with a requested number belongs in its category, refusing a number the
/// category already holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/game_folder.h"
#include "bank/index_format.h"
#include "bank/index_image.h"

namespace bank {

/// The slot before which an entry with `targetCode` and `requestedId` belongs, judging
/// the first `entrySum` entries; nothing when the category already holds the number.
std::optional<std::uint32_t> FindSlot(const std::vector<IndexEntry>& entries,
                                      std::uint32_t entrySum, std::uint16_t targetCode,
                                      std::int32_t requestedId);
/// `FindSlot` over the entries of `image`, read from its records where they stand (no table
/// of all entries is made: a batch of many imports looks up a slot for each).
std::optional<std::uint32_t> FindSlot(const IndexImage& image, std::uint16_t targetCode,
                                      std::int32_t requestedId);

/// The index `indexName` of `container` read into memory: the whole container on the
/// editions whose index is a file of its own, the archive member of that name on the
/// archive edition. Nothing when the archive has no such member; a damaged-file failure,
/// naming `shownPath`, when the container does not hold what its numbers announce.
std::optional<IndexImage> ScanIndex(platform::FileStream& container, const Edition& edition,
                                    const std::string& indexName, const std::string& shownPath);

}  // namespace bank
