#include "frontend/int_conversion.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace frontend {
namespace {

struct Case {
  const char* text;
  bool ok;
  std::int32_t value;  // the number, or the flag form's value on failure
};

const Case kCases[] = {
    {"0", true, 0},
    {"799", true, 799},
    {"+42", true, 42},
    {"-5", true, -5},
    {"   11", true, 11},  // leading blanks are skipped
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"$B", true, 11},
    {"0xB", true, 11},
    {"0Xb", true, 11},
    {"xff", true, 255},
    {"X10", true, 16},
    {"$FFFFFFFF", true, -1},  // any 32-bit pattern
    {"$80000000", true, -2147483647 - 1},
    {"-$10", true, -16},      // a sign negates a hexadecimal number
    {"$000000001", true, 1},  // leading zeros do not count against the width
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"11 ", false, 11},  // nothing may follow the digits
    {"12abc", false, 12},
    {"-12abc", false, 12},  // the failing value has no sign
    {"abc", false, 0},
    {"+-5", false, 0},
    {"\t5", false, 0},  // only spaces are blanks
    {"2147483648", false, 214748364},
    {"-2147483649", false, 214748364},
    {"$100000000", false, 0x10000000},
    {"$1G", false, 1},
    {"1.5", false, 1},
};

TEST(IntegerConversion, FlagFormFollowsTheGrammar) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    Conversion result = ConvertInteger(c.text);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.value, c.value);
  }
}

TEST(IntegerConversion, FlagFormReportsTheFirstCharacterItCannotTake) {
  EXPECT_EQ(ConvertInteger("12abc").errorPosition, 3u);
  EXPECT_EQ(ConvertInteger("").errorPosition, 1u);
  EXPECT_EQ(ConvertInteger(" 5 ").errorPosition, 3u);
}

TEST(IntegerConversion, FailingFormRaisesTheConversionError) {
  EXPECT_EQ(ConvertIntegerOrFail("$10"), 16);
  try {
    ConvertIntegerOrFail("12x");
    FAIL() << "no failure raised";
  } catch (const platform::Failure& failure) {
    EXPECT_STREQ(failure.what(), "'12x' is not a valid integer value");
  }
}

}  // namespace
}  // namespace frontend
