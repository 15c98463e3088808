/// EA-XA ADPCM: 15-byte frames of 28 four-bit samples of one channel (30-byte frames for
/// interleaved stereo), decoded with the exact arithmetic of versions 0–2, and encoded by a
/// per-frame search over every filter and shift that keeps the decoded samples closest.
#pragma once

#include <cstdint>
#include <span>

namespace sound {

inline constexpr int kEaXaFrameSamples = 28;
inline constexpr int kEaXaFrameBytes = 15;

/// The decoder's state for one channel: the last output and the one before.
struct EaXaHistory {
  std::int32_t h1 = 0;
  std::int32_t h2 = 0;
};

/// Decodes one 15-byte mono frame into 28 samples; `rounding` is true for versions 0 and 1
/// (+128 before the shift), false for version 2. Raises `DamagedSound` for a filter above 3.
void DecodeEaXaFrame(const unsigned char* frame, EaXaHistory& history, bool rounding,
                     std::int16_t* out, int stride = 1);

/// Decodes one 30-byte interleaved stereo frame into 28 interleaved sample pairs.
void DecodeEaXaStereoFrame(const unsigned char* frame, EaXaHistory& left, EaXaHistory& right,
                           bool rounding, std::int16_t* out);

/// Encodes 28 samples (fewer at the end: the rest taken as 0) into one 15-byte frame,
/// choosing the filter and shift whose decoded output is closest; `history` advances as the
/// decoder's would.
void EncodeEaXaFrame(std::span<const std::int16_t> samples, EaXaHistory& history,
                     unsigned char* frame);

}  // namespace sound
