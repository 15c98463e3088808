#include "bank/sound_edits.h"

#include <gtest/gtest.h>

#include <optional>

#include "bank/refusal.h"

namespace bank {
namespace {

// An appended sound's data must lie where 32-bit data offsets reach: its last byte at most
// at 4 GiB - 1. A bank at the limit refuses even an empty sound, whose offset could not be
// stored.
TEST(NewDataOffset, TheAppendedDataMustEndWithin4GiB) {
  struct Case {
    std::uint64_t bankSize, count;
    std::optional<std::uint32_t> offset;  // none: refused
  };
  const Case cases[] = {
      {0, 10, 0},
      {kAudioBankLimit - 10, 10, 0xFFFFFFF6u},
      {kAudioBankLimit - 10, 11, std::nullopt},
      {kAudioBankLimit - 1, 0, 0xFFFFFFFFu},
      {kAudioBankLimit, 0, std::nullopt},
      {kAudioBankLimit + 5, 1, std::nullopt},
      {0, kAudioBankLimit + 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bankSize) + " + " + std::to_string(c.count));
    try {
      const std::uint32_t offset = NewDataOffset(c.bankSize, c.count, "pbp/audpbpe.big");
      ASSERT_TRUE(c.offset) << "not refused";
      EXPECT_EQ(offset, *c.offset);
    } catch (const Refusal& refusal) {
      ASSERT_FALSE(c.offset) << refusal.what();
      EXPECT_EQ(refusal.What().kind, Problem::Kind::BankFull);
      EXPECT_EQ(refusal.What().path, "pbp/audpbpe.big");
    }
  }
}

}  // namespace
}  // namespace bank
