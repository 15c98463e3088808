#include "drevmark/category.h"

#include <gtest/gtest.h>

#include "drevmark/console_protocol.h"
#include "platform/failure.h"
#include "support/fake_platform.h"

namespace drevmark {
namespace {

enum class Outcome { Codes, Refused, Failure };

struct Case {
  BankKind bank;
  int version;
  std::vector<std::string> args;
  Outcome outcome;
  std::uint16_t target = 0;
  std::uint16_t source = 0;
};

const std::bitset<256> SetOf(int version) {
  std::bitset<256> set;
  std::vector<int> members = version == 2000   ? std::vector<int>{1, 3, 7, 10}
                             : version == 2001 ? std::vector<int>{1, 3, 7, 10, 11}
                                               : std::vector<int>{1, 3, 11};
  for (int m : members) set.set(m);
  return set;
}

constexpr BankKind P = BankKind::PlayByPlay;
constexpr BankKind R = BankKind::RinkSpeech;

const Case kCases[] = {
    // Play-by-play import: the number decides between categories 1 and 3.
    {P, 2003, {"-pbp", "-add", "s", "799"}, Outcome::Codes, 0x100, 0},
    {P, 2003, {"-pbp", "-add", "s", "800"}, Outcome::Codes, 0x300, 0},
    {P, 2003, {"-pbp", "-add", "s", "900", "1"}, Outcome::Codes, 0x300, 0},
    {P, 2003, {"-pbp", "-add", "s", "5", "3"}, Outcome::Codes, 0x100, 0},
    {P, 2003, {"-pbp", "-add", "s", "5", "65537"}, Outcome::Codes, 0x100, 0},  // V = 1
    {P, 2001, {"-pbp", "-add", "s", "5", "11"}, Outcome::Codes, 0xB00, 0xB00},
    {P, 2002, {"-pbp", "-add", "s", "5", "$B"}, Outcome::Codes, 0xB00, 0xB00},
    {P, 2003, {"-pbp", "-add", "s", "5", "0xB"}, Outcome::Codes, 0xB00, 0xB00},
    {P, 2003, {"-pbp", "-add", "s", "5", " 11"}, Outcome::Codes, 0xB00, 0xB00},
    {P, 2000, {"-pbp", "-add", "s", "5", "7"}, Outcome::Codes, 0x700, 0x700},
    {P, 2000, {"-pbp", "-add", "s", "5", "11"}, Outcome::Refused},
    {P, 2002, {"-pbp", "-add", "s", "5", "7"}, Outcome::Refused},
    {P, 2003, {"-pbp", "-add", "s", "5", "0"}, Outcome::Refused},
    {P, 2003, {"-pbp", "-add", "s", "5", "256"}, Outcome::Refused},
    {P, 2003, {"-pbp", "-add", "s", "5", "11 "}, Outcome::Refused},
    {P, 2003, {"-pbp", "-add", "s", "5", "11a"}, Outcome::Refused},
    {P, 2003, {"-pbp", "-add", "s", "abc"}, Outcome::Failure},
    {P, 2003, {"-pbp", "-add", "s", "abc", "11"}, Outcome::Codes, 0xB00, 0xB00},  // converted later
    // Play-by-play rename: each code follows its own number; no set check otherwise.
    {P, 2003, {"-pbp", "-ren", "750", "850"}, Outcome::Codes, 0x300, 0x100},
    {P, 2003, {"-pbp", "-ren", "750", "850", "1"}, Outcome::Codes, 0x300, 0x100},
    {P, 2003, {"-pbp", "-ren", "850", "750", "3"}, Outcome::Codes, 0x100, 0x300},
    {P, 2003, {"-pbp", "-ren", "5", "6", "300"}, Outcome::Codes, 0x2C00, 0x2C00},
    {P, 2003, {"-pbp", "-ren", "5", "6", "7"}, Outcome::Codes, 0x700, 0x700},
    {P, 2003, {"-pbp", "-ren", "5", "6", "x"}, Outcome::Refused},
    {P, 2003, {"-pbp", "-ren", "x", "6"}, Outcome::Failure},
    // Rink speech: an import always uses category 5; a rename takes what it is given.
    {R, 2003, {"-rink", "-add", "s", "5", "9"}, Outcome::Codes, 0x500, 0x500},
    {R, 2003, {"-rink", "-add", "s", "5", "abc"}, Outcome::Codes, 0x500, 0x500},
    {R, 2003, {"-rink", "-ren", "5", "6"}, Outcome::Codes, 0x500, 0x500},
    {R, 2003, {"-rink", "-ren", "5", "6", "5"}, Outcome::Codes, 0x500, 0x500},
    {R, 2003, {"-rink", "-ren", "5", "6", "12"}, Outcome::Codes, 0xC00, 0xC00},
    {R, 2003, {"-rink", "-ren", "5", "6", "12ab"}, Outcome::Codes, 0xC00, 0xC00},
    {R, 2003, {"-rink", "-ren", "5", "6", "ab"}, Outcome::Codes, 0, 0},
};

TEST(ResolveCategory, DecisionTable) {
  for (const Case& c : kCases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE("NHL " + std::to_string(c.version) + ": " + joined);
    fixture::RecordingConsole console;
    Platform platform{console, SystemFileSystem(), EmptyRegistry()};
    RunState state(c.args, platform);
    state.Bank = c.bank;
    state.GameVersion = c.version;
    state.CategorySet = SetOf(c.version);
    Outcome got = Outcome::Codes;
    try {
      ResolveCategory(state);
    } catch (const RunEnd& end) {
      got = Outcome::Refused;
      EXPECT_EQ(end.exitCode, kExitRefused);
      EXPECT_EQ(
          console.out,
          "\rError: The value of [category] parameter is incorrect.\r\n\r\nPress Enter to quit.");
    } catch (const Failure&) {
      got = Outcome::Failure;
    }
    ASSERT_EQ(got, c.outcome);
    if (got == Outcome::Codes) {
      EXPECT_EQ(state.TargetCode, c.target);
      if (c.args[1] == "-ren" || c.source != 0) {
        EXPECT_EQ(state.SourceCode, c.source);
      }
    }
  }
}

TEST(ResolveCategory, RefusesSoundNumbersOutsideTheIdRange) {
  for (const char* number : {"-5", "65536", "$FFFFFFFF"}) {
    SCOPED_TRACE(number);
    fixture::RecordingConsole console;
    Platform platform{console, SystemFileSystem(), EmptyRegistry()};
    RunState state({"-pbp", "-add", "s", number}, platform);
    state.CategorySet = SetOf(2003);
    EXPECT_THROW(ResolveCategory(state), RunEnd);
    EXPECT_EQ(console.out,
              "\rError: PBP number must be between 0 and 65535.\r\n\r\nPress Enter to quit.");
  }
}

}  // namespace
}  // namespace drevmark
