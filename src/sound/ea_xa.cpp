#include "sound/ea_xa.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sound/ea_xa_math.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

void DamagedFilter(int filter) {
  throw DamagedSound("An EA-XA frame names filter " + std::to_string(filter) +
                     "; only filters 0 to 3 exist.");
}

}  // namespace

void DecodeEaXaSamples(const unsigned char* frame, EaXaHistory& history, bool rounding,
                       std::int16_t* out, int stride, int count) {
  const int filter = frame[0] >> 4;
  if (filter > 3) DamagedFilter(filter);
  const int shift = frame[0] & 0x0F;
  const std::int32_t c1 = kEaXaFilters[filter][0];
  const std::int32_t c2 = kEaXaFilters[filter][1];
  const std::int32_t bias = rounding ? 128 : 0;
  std::int32_t h1 = history.h1;
  std::int32_t h2 = history.h2;
  for (int i = 0; i < count; ++i) {
    const unsigned byte = frame[1 + i / 2];
    const unsigned nibble = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
    const std::int32_t x = EaXaStep(nibble, shift, c1, c2, h1, h2, bias);
    h2 = h1;
    h1 = x;
    out[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<std::int16_t>(x);
  }
  history.h1 = h1;
  history.h2 = h2;
}

void DecodeEaXaStereoSamples(const unsigned char* frame, EaXaHistory& left, EaXaHistory& right,
                             bool rounding, std::int16_t* out, int count) {
  const int filters[2] = {frame[0] >> 4, frame[0] & 0x0F};
  const int shifts[2] = {frame[1] >> 4, frame[1] & 0x0F};
  for (int f : filters)
    if (f > 3) DamagedFilter(f);
  const std::int32_t bias = rounding ? 128 : 0;
  EaXaHistory* histories[2] = {&left, &right};
  for (int c = 0; c < 2; ++c) {
    const std::int32_t c1 = kEaXaFilters[filters[c]][0];
    const std::int32_t c2 = kEaXaFilters[filters[c]][1];
    std::int32_t h1 = histories[c]->h1;
    std::int32_t h2 = histories[c]->h2;
    for (int i = 0; i < count; ++i) {
      const unsigned byte = frame[2 + i];
      const unsigned nibble = c == 0 ? byte >> 4 : byte & 0x0F;
      const std::int32_t x = EaXaStep(nibble, shifts[c], c1, c2, h1, h2, bias);
      h2 = h1;
      h1 = x;
      out[2 * i + c] = static_cast<std::int16_t>(x);
    }
    histories[c]->h1 = h1;
    histories[c]->h2 = h2;
  }
}

void DecodeEaXaFrame(const unsigned char* frame, EaXaHistory& history, bool rounding,
                     std::int16_t* out, int stride) {
  DecodeEaXaSamples(frame, history, rounding, out, stride, kEaXaFrameSamples);
}

void DecodeEaXaStereoFrame(const unsigned char* frame, EaXaHistory& left, EaXaHistory& right,
                           bool rounding, std::int16_t* out) {
  DecodeEaXaStereoSamples(frame, left, right, rounding, out, kEaXaFrameSamples);
}

namespace {

// One candidate's encoding of a frame: nibbles, the history after it and its squared error.
struct Trial {
  unsigned char nibbles[kEaXaFrameSamples] = {};
  std::int64_t error = 0;
  std::int32_t h1 = 0;
  std::int32_t h2 = 0;
};

// Encodes `count` samples with one filter and shift, each nibble the one whose decoded
// sample is closest; gives up (false) once the error passes `limit`.
bool TryFilter(const std::int16_t* samples, int count, int filter, int shift, EaXaHistory start,
               std::int64_t limit, Trial& trial) {
  const std::int32_t c1 = kEaXaFilters[filter][0];
  const std::int32_t c2 = kEaXaFilters[filter][1];
  const int step = 20 - shift;  // a nibble n adds n << step before the final shift by 8
  std::int32_t h1 = start.h1;
  std::int32_t h2 = start.h2;
  std::int64_t error = 0;
  for (int i = 0; i < count; ++i) {
    const std::int32_t predicted = c1 * h1 + c2 * h2 + 128;
    const std::int32_t target = samples[i];
    // The nibble that lands nearest, then its neighbour above: the final shift floors.
    const std::int64_t wanted = (std::int64_t{target} << 8) + 128 - predicted;
    std::int64_t n = wanted >= 0 ? (wanted >> step) : -((-wanted + (1 << step) - 1) >> step);
    n = std::clamp<std::int64_t>(n, -8, 7);
    std::int32_t best = 0;
    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    unsigned bestNibble = 0;
    for (std::int64_t m = n; m <= std::min<std::int64_t>(n + 1, 7); ++m) {
      const std::int32_t x = Clamp16((static_cast<std::int32_t>(m) * (1 << step) + predicted) >> 8);
      const std::int64_t d = x - target;
      if (d * d < bestError) {
        bestError = d * d;
        best = x;
        bestNibble = static_cast<unsigned>(m) & 0x0F;
      }
    }
    error += bestError;
    if (error >= limit) return false;
    trial.nibbles[i] = static_cast<unsigned char>(bestNibble);
    h2 = h1;
    h1 = best;
  }
  trial.error = error;
  trial.h1 = h1;
  trial.h2 = h2;
  return true;
}

}  // namespace

void EncodeEaXaFrame(std::span<const std::int16_t> samples, EaXaHistory& history,
                     unsigned char* frame) {
  const int count = static_cast<int>(std::min<std::size_t>(samples.size(), kEaXaFrameSamples));
  Trial best;
  best.error = std::numeric_limits<std::int64_t>::max();
  int bestFilter = 0;
  int bestShift = 0;
  Trial trial;
  for (int filter = 0; filter < 4; ++filter) {
    for (int shift = 0; shift <= 12; ++shift) {
      if (TryFilter(samples.data(), count, filter, shift, history, best.error, trial)) {
        best = trial;
        bestFilter = filter;
        bestShift = shift;
        if (best.error == 0) break;
      }
    }
    if (best.error == 0) break;
  }
  if (best.error == std::numeric_limits<std::int64_t>::max()) {
    // Only reached with no samples: an empty frame keeps the history as it is.
    best.h1 = history.h1;
    best.h2 = history.h2;
  }
  frame[0] = static_cast<unsigned char>(bestFilter << 4 | bestShift);
  for (int i = 0; i < kEaXaFrameSamples / 2; ++i) {
    const unsigned hi = 2 * i < count ? best.nibbles[2 * i] : 0;
    const unsigned lo = 2 * i + 1 < count ? best.nibbles[2 * i + 1] : 0;
    frame[1 + i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  history.h1 = best.h1;
  history.h2 = best.h2;
}

}  // namespace sound
