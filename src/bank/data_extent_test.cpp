#include "bank/data_extent.h"

#include <gtest/gtest.h>

#include <vector>

namespace bank {
namespace {

using Bytes = std::vector<unsigned char>;

// A group header with U = 256 (byte 7 = 0), P = 0, written byte by byte: the data length
// field (bytes 8–9) as given, then each variation's big-endian offset.
Bytes Header(unsigned char units8, unsigned char units9, std::initializer_list<int> offsets,
             unsigned char subBanks = 0) {
  Bytes b = {0x31, 0x50, 0x05,   0x00,   0x00,     static_cast<unsigned char>(offsets.size()),
             1,    0,    units8, units9, subBanks, 0};
  for (int offset : offsets) {
    b.push_back(static_cast<unsigned char>(offset >> 8));
    b.push_back(static_cast<unsigned char>(offset));
  }
  return b;
}

TEST(SoundDataSize, ARecognisedHeaderToldItsOwnLengthElseTheDistance) {
  struct Case {
    const char* what;
    Bytes header;
    std::uint64_t dataOffset, distance, bankSize, expected;
  };
  const Case cases[] = {
      // 19 units of 256 bytes: 4,864 bytes, though 9,472 lie before the next sound.
      {"own length, orphaned data after it", Header(19, 0, {0}), 0, 9472, 20000, 4864},
      {"own length equals the distance", Header(19, 0, {0}), 100, 4864, 20000, 4864},
      {"big-endian length fits, little-endian does not", Header(0, 19, {0}), 0, 9472, 20000, 4864},
      {"own length beyond the distance (overlap) but in the bank", Header(40, 0, {0}), 0, 4864,
       20000, 10240},
      {"own length beyond the bank's end", Header(19, 0, {0}), 16000, 4000, 20000, 4000},
      {"length 0", Header(0, 0, {0}), 0, 9472, 20000, 9472},
      {"a variation starts beyond the own length", Header(2, 0, {0, 1, 3}), 0, 9472, 20000, 9472},
      {"several variations inside", Header(4, 0, {0, 1, 3}), 0, 9472, 20000, 1024},
      {"not recognised: sub-banks", Header(19, 0, {0}, 1), 0, 9472, 20000, 9472},
      {"not recognised: first offset not 0", Header(19, 0, {1}), 0, 9472, 20000, 9472},
      {"not recognised: offsets decrease", Header(19, 0, {0, 3, 2}), 0, 9472, 20000, 9472},
      {"not recognised: no variation", Header(19, 0, {}), 0, 9472, 20000, 9472},
      {"not recognised: too short", Bytes{0x31, 0x50, 0, 0, 0, 1, 0, 0, 19, 0, 0}, 0, 9472, 20000,
       9472},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SoundDataSize(c.header, c.dataOffset, c.distance, c.bankSize), c.expected);
  }
}

TEST(SoundDataSize, TheUnitFollowsByteSevenAndParametersWidenEachVariation) {
  // U = 512 (byte 7 = 1), P = 2: each variation is 4 bytes; 3 units = 1,536 bytes.
  const Bytes header = {0x31, 0x50, 0, 0, 0x82, 2, 1, 1, 3, 0, 0, 0, 0, 0, 9, 9, 0, 2, 9, 9};
  EXPECT_EQ(SoundDataSize(header, 0, 5000, 5000), 1536u);
  // Cut short inside the second variation: not recognised.
  EXPECT_EQ(SoundDataSize(std::span(header).first(18), 0, 5000, 5000), 5000u);
}

}  // namespace
}  // namespace bank
