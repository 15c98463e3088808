/// Where a stored sound header's interpreted words lie in the container, checked to lie
/// inside the sound index so that a damaged entry never makes the tool read or write
/// outside it.
#pragma once

#include <string>

#include "drevmark/run_state.h"

namespace drevmark {

/// Absolute position of `entry`'s `SoundHeader`; raises a damaged-file failure when its
/// first words lie outside the index.
std::uint64_t StoredHeaderPosition(const RunState& state, const IndexEntry& entry);

}  // namespace drevmark
