/// Little- and big-endian fields read from and written to byte buffers. The sound index
/// is little-endian; the VIV archive's head and directory are big-endian; a sound's content
/// mixes both (its group header's offsets and its stream header's values are big-endian).
#pragma once

#include <cstdint>

namespace platform {

inline std::uint16_t GetLE16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetLE32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutLE16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutLE32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

/// Reverses the byte order of a 32-bit value; its own inverse.
inline std::uint32_t SwapBytes32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
/// A big-endian field: the stored bytes taken as a little-endian number, then swapped.
inline std::uint32_t GetBE32(const unsigned char* p) { return SwapBytes32(GetLE32(p)); }
inline void PutBE32(unsigned char* p, std::uint32_t v) { PutLE32(p, SwapBytes32(v)); }
inline std::uint16_t GetBE16(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline void PutBE16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

}  // namespace platform
