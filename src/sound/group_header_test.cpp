/*
 * Tests reading, writing and creating group headers, mostly with small changes to one 20-byte
 * sample header. The cases change a byte or the length to hit one rule of the shape at a time, try
 * both byte orders of the data length, and build a new header up to the limit of its 16-bit field.
 */
#include "sound/group_header.h"

#include <gtest/gtest.h>

#include "sound/sound_error.h"
#include "support/bytes.h"

namespace sound {
namespace {

using fixture::Bytes;

// Tag 0x0107, number 0x0203, P = 2 with the high bit, N = 2, count 1, B = 3 (U = 1024),
// data 5 units (little-endian), then the variations: offset 0 and 3 (big-endian).
const Bytes kTwoTakes{0x07, 0x01, 0x03, 0x02, 0x82, 2,    1, 3, 5,    0,
                      0,    0,    0,    0,    0xA1, 0xA2, 0, 3, 0xB1, 0xB2};

TEST(GroupHeader, ReadsARecognisedHeader) {
  const std::optional<GroupHeader> h = ReadGroupHeader(kTwoTakes);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->formatTag, 0x0107);
  EXPECT_EQ(h->headerId, 0x0203);
  EXPECT_EQ(h->ParameterCount(), 2u);
  EXPECT_EQ(h->pickCount, 1);
  EXPECT_EQ(h->Unit(), 1024u);
  EXPECT_EQ(h->dataUnits, 5);
  ASSERT_EQ(h->variations.size(), 2u);
  EXPECT_EQ(h->OffsetOf(1), 3u * 1024);
  EXPECT_EQ(h->variations[1].parameters, (std::vector<unsigned char>{0xB1, 0xB2}));
  EXPECT_EQ(h->Size(), kTwoTakes.size());
  // Writing back gives the same bytes, including the high bit of byte 4, which is not part of P.
  EXPECT_EQ(WriteGroupHeader(*h), kTwoTakes);
}

// `kTwoTakes` with byte `at` set to `value` and cut or grown to `length` bytes.
Bytes Changed(std::size_t at, unsigned char value, std::size_t length = kTwoTakes.size()) {
  Bytes bytes = kTwoTakes;
  // Growing comes first and cutting last, so `at` may lie in the added part. Added bytes are 0x55,
  // so a third entry read from them has the offset 0x5555, which is after 3.
  bytes.resize(std::max(bytes.size(), length), 0x55);
  if (at < bytes.size()) bytes[at] = value;
  bytes.resize(length);
  return bytes;
}

TEST(GroupHeader, RecognisesOnlyItsOwnShape) {
  // Lies beyond every length used here, so `Changed` sets no byte and alters only the length.
  const std::size_t none = 99;
  struct Case {
    std::string name;
    Bytes bytes;
    bool recognised;
  };
  // With P = 2 an entry takes 4 bytes: the second offset is in bytes 16–17, and three variations
  // need 12 + 3 × 4 = 24 bytes, which is why the count of 3 passes with 24 bytes and fails with
  // 20. The last case has P = 0 and the offsets 0, 5, 4.
  const Case cases[] = {
      {"as written", kTwoTakes, true},
      {"extra bytes after it", Changed(none, 0, 24), true},
      {"equal offsets", Changed(17, 0), true},
      {"one byte short", Changed(none, 0, 19), false},
      {"shorter than the fixed part", Changed(none, 0, 11), false},
      {"no variations", Changed(5, 0), false},
      {"sub-banks", Changed(11, 1), false},
      {"first offset not 0", Changed(13, 1), false},
      {"a third variation, its offset after the second", Changed(5, 3, 24), true},
      {"more variations than bytes", Changed(5, 3), false},
      {"offsets decreasing", Bytes{7, 1, 3, 2, 0, 3, 1, 0, 1, 0, 0, 0, 0, 0, 0, 5, 0, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadGroupHeader(c.bytes).has_value(), c.recognised);
  }
}

TEST(GroupHeader, DataUnitsTakeTheByteOrderThatFits) {
  struct Case {
    unsigned char b8, b9;
    std::optional<std::uint64_t> dataLength;
    std::uint16_t expected;
  };
  // U is 1024 throughout, so the 100 bytes of the sixth case are 1 unit, less than both 5 and
  // 0x0500.
  const Case cases[] = {
      {5, 0, std::nullopt, 5},        // unknown length: little-endian
      {5, 0, 5 * 1024, 5},            // little-endian fits
      {0, 5, 5 * 1024, 5},            // 0x0500 is too large: big-endian
      {0, 5, 4 * 1024 + 1, 5},        // rounded up
      {1, 1, 300 * 1024, 0x0101},     // the same either way
      {0, 5, 100, 0x0500},            // neither fits: little-endian as found
      {2, 1, 0x0201 * 1024, 0x0201},  // both fit, big-endian is exact
  };
  for (const Case& c : cases) {
    Bytes bytes = kTwoTakes;
    bytes[8] = c.b8;
    bytes[9] = c.b9;
    const auto h = ReadGroupHeader(bytes, c.dataLength);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->dataUnits, c.expected) << int(c.b8) << " " << int(c.b9);
  }
}

TEST(GroupHeader, NewHeaderIsMadeLikeTheModel) {
  GroupHeader model = *ReadGroupHeader(kTwoTakes);
  model.pickCount = 2;
  // 2049 bytes round up to 3 units; the number becomes 0, the pick count drops from 2 to 1, and
  // the parameters come from the first variation.
  const Bytes expected{0x07, 0x01, 0, 0, 0x82, 1, 1, 3, 3, 0, 0, 0, 0, 0, 0xA1, 0xA2};
  EXPECT_EQ(WriteGroupHeader(NewGroupHeader(model, 2049)), expected);
  model.pickCount = 0;
  EXPECT_EQ(NewGroupHeader(model, 1).pickCount, 0);
  EXPECT_EQ(NewGroupHeader(model, 65535u * 1024).dataUnits, 65535);
  try {
    // One byte over 65535 full units rounds up to 65536, the first value that does not fit.
    NewGroupHeader(model, 65535u * 1024 + 1);
    ADD_FAILURE() << "no refusal";
  } catch (const BadWav& e) {
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sound
