/*
 * Runs the shift over small labelled slots and over a long run, checking contents, final position,
 * stream length and the number of stream calls. Slots builds the small input and Show turns the
 * result back into one letter per slot, so that a case can state its expected outcome as a short
 * string.
 */
#include "bank/shift_records.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/memory_stream.h"

namespace bank {
namespace {

// Two bytes of lead-in, then slots of four bytes holding records 'A', 'B', 'C', 'D', 'E',
// then a tail; the shift may touch nothing but its own slots.
std::vector<unsigned char> Slots() {
  std::vector<unsigned char> bytes = {'<', '<'};
  for (char r : std::string("ABCDE")) bytes.insert(bytes.end(), 4, static_cast<unsigned char>(r));
  bytes.push_back('>');
  return bytes;
}

std::string Show(const std::vector<unsigned char>& bytes) {
  std::string out;
  // Stops before the tail: of the 23 bytes, slots start at 2, 6, 10, 14 and 18, and 22 is the tail
  // byte.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 4) {
    char c = static_cast<char>(bytes[i]);
    // All four bytes must agree, so a shift by less than a whole slot shows up here.
    for (std::size_t j = i; j < i + 4; ++j) EXPECT_EQ(bytes[j], bytes[i]) << "slot torn at " << j;
    out += c == 0 ? '0' : c;
  }
  EXPECT_EQ(bytes[0], '<');
  EXPECT_EQ(bytes[1], '<');
  EXPECT_EQ(bytes.back(), '>');
  return out;
}

struct Case {
  std::int32_t count;
  bool towardStart;
  const char* slots;
  std::uint64_t position;
};

TEST(ShiftRecords, MovesOneSlotAndZeroesTheSlotLeftBehind) {
  // The expected position is the end of the zeroed slot: for count 3 toward the start, slot 3
  // begins at 2 + 12 and ends at 2 + 16.
  const Case cases[] = {
      {3, true, "BCD0E", 2 + 16},  // slots 1..3 move down, slot 3 zeroed
      {3, false, "0ABCE", 2 + 4},  // slots 0..2 move up over D, slot 0 zeroed
      {1, true, "B0CDE", 2 + 8},  {1, false, "0ACDE", 2 + 4}, {0, true, "0BCDE", 2 + 4},
      {0, false, "0BCDE", 2 + 4}, {-3, true, "0BCDE", 2 + 4}, {-3, false, "0BCDE", 2 + 4},
      {4, true, "BCDE0", 2 + 20}, {4, false, "0ABCD", 2 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) +
                 (c.towardStart ? " toward start" : " toward end"));
    platform::MemoryStream stream(Slots());
    ShiftRecords(stream, 4, c.count, 2, c.towardStart);
    EXPECT_EQ(Show(stream.Bytes()), c.slots);
    EXPECT_EQ(stream.Position(), c.position);
    EXPECT_EQ(stream.Size(), Slots().size());
  }
}

TEST(ShiftRecords, MovesLongRunsInBlocksNotBytes) {
  const std::int32_t count = 100000;  // 1.6 MB of 16-byte records: more than one block
  // One slot more than the records that move, for the slot left behind.
  std::vector<unsigned char> bytes((count + 1) * 16);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i / 16 * 7);
  for (bool towardStart : {true, false}) {
    platform::MemoryStream stream(bytes);
    ShiftRecords(stream, 16, count, 0, towardStart);
    // Counts calls, not bytes: moving record by record would need 200000 of them.
    EXPECT_LE(stream.reads + stream.writes, 8);
    const auto& after = stream.Bytes();
    for (std::size_t slot = 0; slot <= count; ++slot) {
      // For slot 0 toward the end this wraps around, but that slot is the zeroed one and the value
      // is not used.
      std::size_t from = towardStart ? slot + 1 : slot - 1;
      bool zeroed = towardStart ? slot == count : slot == 0;
      unsigned char expected = zeroed ? 0 : static_cast<unsigned char>(from * 7);
      ASSERT_EQ(after[slot * 16], expected) << "slot " << slot;
      ASSERT_EQ(after[slot * 16 + 15], expected) << "slot " << slot;
    }
  }
}

TEST(ShiftRecords, ASlotPastTheEndIsAReadError) {
  platform::MemoryStream stream(Slots());
  // Five records from slot 1 would need 26 bytes, and the stream has 23.
  EXPECT_THROW(ShiftRecords(stream, 4, 5, 2, true), platform::Failure);
}

}  // namespace
}  // namespace bank
