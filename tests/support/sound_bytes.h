/// Sound content for tests, built from explicit bytes, and the EA-XA arithmetic written out
/// a second time, apart from the engine, so a decode can be checked sample by sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace fixture {

/// One channel's decoder history: the last sample and the one before.
struct XaState {
  std::int32_t h1 = 0;
  std::int32_t h2 = 0;
};

/// One EA-XA sample from nibble `u`: versions 0 and 1 add 128 before the final shift.
inline std::int16_t XaSample(unsigned u, int filter, int shift, XaState& s, bool version2) {
  static const std::int32_t c1[4] = {0, 240, 460, 392};
  static const std::int32_t c2[4] = {0, 0, -208, -220};
  const std::int32_t t = static_cast<std::int32_t>(u << 28) >> (shift + 8);
  std::int32_t x = (t + c1[filter] * s.h1 + c2[filter] * s.h2 + (version2 ? 0 : 128)) >> 8;
  x = std::min(32767, std::max(-32768, x));
  s.h2 = s.h1;
  s.h1 = x;
  return static_cast<std::int16_t>(x);
}

/// The first `count` samples of the 15-byte mono frame at `frame[at]`, appended to `out`.
inline void XaMonoFrame(const Bytes& frame, std::size_t at, XaState& s, bool version2,
                        std::vector<std::int16_t>& out, int count = 28) {
  const int filter = frame[at] >> 4, shift = frame[at] & 15;
  for (int i = 0; i < count; ++i) {
    const unsigned byte = frame[at + 1 + i / 2];
    out.push_back(XaSample(i % 2 ? byte & 15 : byte >> 4, filter, shift, s, version2));
  }
}

/// A 15-byte frame: the header byte (filter, shift) and 14 bytes of nibbles from `seed`.
inline Bytes XaFrameBytes(unsigned char head, std::uint32_t seed) {
  Bytes frame{head};
  Add(frame, Pattern(14, seed));
  return frame;
}

/// A block: its tag, its size counting the 8 bytes of tag and size, its payload.
inline Bytes Block(const std::string& tag, const Bytes& payload) {
  Bytes out;
  Add(out, tag);
  AddLE32(out, static_cast<std::uint32_t>(8 + payload.size()));
  Add(out, payload);
  return out;
}

/// A stream header block: "PT", platform 0, the patches, the end patch, zero padding.
inline Bytes HeaderBlock(const Bytes& patches) {
  Bytes payload{'P', 'T', 0, 0};
  Add(payload, patches);
  payload.push_back(0xFF);
  while (payload.size() % 4) payload.push_back(0);
  return Block("SCHl", payload);
}

/// The signal-to-noise ratio of `decoded` against `original` in dB, over their common length.
inline double SnrDb(const std::vector<std::int16_t>& original,
                    const std::vector<std::int16_t>& decoded) {
  double signal = 0, noise = 0;
  const std::size_t n = std::min(original.size(), decoded.size());
  for (std::size_t i = 0; i < n; ++i) {
    signal += double(original[i]) * original[i];
    const double d = double(original[i]) - decoded[i];
    noise += d * d;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

}  // namespace fixture
