/// The arithmetic of one EA-XA sample, shared by the decoder and the encoder's search so
/// the encoder measures exactly what a decoder will produce; and partial-frame decoding
/// for a block whose sample count ends inside a frame.
#pragma once

#include <cstdint>

#include "sound/ea_xa.h"

namespace sound {

/// The filters' coefficients (c1, c2).
inline constexpr std::int32_t kEaXaFilters[4][2] = {{0, 0}, {240, 0}, {460, -208}, {392, -220}};

inline std::int32_t Clamp16(std::int32_t v) {
  return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

/// One decoded sample from nibble `u` (0–15): the nibble sign-extended and scaled, plus the
/// prediction, plus `bias` (128 for versions 0 and 1), shifted down and clamped.
inline std::int32_t EaXaStep(unsigned u, int shift, std::int32_t c1, std::int32_t c2,
                             std::int32_t h1, std::int32_t h2, std::int32_t bias) {
  const std::int32_t t =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(u) << 28) >> (shift + 8);
  return Clamp16((t + c1 * h1 + c2 * h2 + bias) >> 8);
}

/// Decodes the first `count` (at most 28) samples of a mono frame.
void DecodeEaXaSamples(const unsigned char* frame, EaXaHistory& history, bool rounding,
                       std::int16_t* out, int stride, int count);

/// Decodes the first `count` sample pairs of an interleaved stereo frame.
void DecodeEaXaStereoSamples(const unsigned char* frame, EaXaHistory& left, EaXaHistory& right,
                             bool rounding, std::int16_t* out, int count);

}  // namespace sound
