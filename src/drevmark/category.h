/// The category argument: turns argument 5 into `TargetCode` and `SourceCode`, splitting
/// play-by-play categories 1 and 3 at sound number 800, and refuses a category that the
/// edition does not have.
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

inline constexpr std::uint16_t kCategory1Code = 0x0100;
inline constexpr std::uint16_t kCategory3Code = 0x0300;
inline constexpr std::uint16_t kRinkCategoryCode = 0x0500;
/// Play-by-play numbers from here on belong to category 3, below it to category 1.
inline constexpr std::int32_t kCategory3FirstNumber = 800;

void ResolveCategory(RunState& state);

}  // namespace drevmark
