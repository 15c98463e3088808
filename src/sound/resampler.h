/// A band-limited resampler: a Kaiser-windowed sinc whose cut-off lies below the lower of
/// the two Nyquist frequencies, so what the new rate cannot hold is filtered out rather than
/// folded back into the audible band.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sound {

/// `samples` (one channel) at `fromRate` as samples at `toRate`; the same samples when the
/// rates are equal.
std::vector<float> Resample(std::span<const float> samples, std::uint32_t fromRate,
                            std::uint32_t toRate);

}  // namespace sound
