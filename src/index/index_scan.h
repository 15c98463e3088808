/// The scan both commands begin with: finds the index in its container, sums the category
/// counts, reads the entry table, and finds the slot where an entry with the requested
/// number belongs in its category, refusing a number the category already holds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drevmark/run_state.h"
#include "index/index_format.h"

namespace drevmark {

/// The slot before which an entry with `targetCode` and `requestedId` belongs, judging
/// the first `entrySum` entries; nothing when the category already holds the number.
std::optional<std::uint32_t> FindSlot(const std::vector<IndexEntry>& entries,
                                      std::uint32_t entrySum, std::uint16_t targetCode,
                                      std::int32_t requestedId);

/// "Parsing...", the scan, "Done". Sets `IndexBase`, `IndexSize`, `EntrySum`,
/// `CategoryCount`, `InsertPosition`, `Head` and `Entries`.
void ScanIndex(RunState& state);

}  // namespace drevmark
