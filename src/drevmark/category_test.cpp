// drevmark's category step: the engine's decision for the command's words, and its
// refusals as the console shows them.
#include <gtest/gtest.h>

#include "drevmark/console_protocol.h"
#include "frontend/drevmark_command.h"
#include "platform/failure.h"
#include "support/fake_platform.h"

namespace drevmark {

using namespace bank;
using namespace frontend;
using namespace platform;
namespace {

// How a command can end: with its codes, with a refusal that was shown and turned into
// `RunStopped`, or with a `Failure`, which `Resolve` lets through because it catches nothing but
// `Refusal`.
enum class Outcome { Codes, Refused, Failure };

struct Case {
  BankKind bank;
  int version;
  std::vector<std::string> args;
  Outcome outcome;
  // Both codes stay 0 in rows that expect no codes, where they are not compared. In an import row
  // a source of 0 means that the source is not checked.
  std::uint16_t target = 0;
  std::uint16_t source = 0;
};

/// The codes of the command `args` on the edition of `version`; a refusal is shown on
/// `console` and ends the run.
CommandCodes Resolve(int version, const std::vector<std::string>& args, BankKind bank,
                     Console& console) {
  const Edition& edition = EditionOf(version);
  try {
    // Parsing stands inside the `try` as well, so a refusal by the parser is shown in the same way
    // as one by `ResolveCodes`.
    const DrevmarkCommand command = ParseDrevmarkCommand(args, edition);
    EXPECT_EQ(command.bank.kind, bank);
    return ResolveCodes(command, edition);
  } catch (const Refusal& refused) {
    // Needs no return after it: `StopWithRefusal` is `[[noreturn]]` and leaves by an exception.
    StopWithRefusal(console, refused);
  }
}

constexpr BankKind P = BankKind::PlayByPlay;
constexpr BankKind R = BankKind::RinkSpeech;

// A code is the category shifted left by 8 bits and cut to 16 bits: 11 (0xB) gives 0xB00, and 300
// (0x12C) gives 0x12C00, of which 0x2C00 remains. Rows 799 and 800 pin both sides of the limit
// between categories 1 and 3. In a rename the old number gives the source and the new one the
// target, so 750 to 850 expects source 0x100 and target 0x300. Trailing letters are refused for
// play-by-play, while a rink rename reads the leading digits: "12ab" is 12 and "ab" is 0.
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
    // All rows share one test body, so the trace is what tells which edition and command a failed
    // check belongs to.
    SCOPED_TRACE("NHL " + std::to_string(c.version) + ": " + joined);
    fixture::RecordingConsole console;
    CommandCodes codes;
    Outcome got = Outcome::Codes;
    try {
      codes = Resolve(c.version, c.args, c.bank, console);
    } catch (const RunStopped& stopped) {
      got = Outcome::Refused;
      EXPECT_EQ(ExitCode(stopped.Kind()), kExitRefused);
      // The whole output is compared, which also proves that the refusal was written once and with
      // nothing before it. The recording console is new for each row, so no text carries over.
      EXPECT_EQ(
          console.out,
          "\rError: The value of [category] parameter is incorrect.\r\n\r\nPress Enter to quit.");
    } catch (const Failure&) {
      got = Outcome::Failure;
    }
    // Fatal on purpose of the checks below, which have no meaning for another outcome; it also
    // ends the loop, leaving later rows unchecked.
    ASSERT_EQ(got, c.outcome);
    if (got == Outcome::Codes) {
      EXPECT_EQ(codes.target, c.target);
      // A rename compares its source even when 0 is expected, as in the rink row with "ab".
      if (c.args[1] == "-ren" || c.source != 0) {
        EXPECT_EQ(codes.source, c.source);
      }
    }
  }
}

TEST(ResolveCategory, RefusesSoundNumbersOutsideTheIdRange) {
  // One value below the range, the first one above it, and a hexadecimal one written with `$`. All
  // are numbers, so they end in a refusal, unlike "abc" in the table, which ends in a `Failure`.
  for (const char* number : {"-5", "65536", "$FFFFFFFF"}) {
    SCOPED_TRACE(number);
    fixture::RecordingConsole console;
    EXPECT_THROW(Resolve(2003, {"-pbp", "-add", "s", number}, BankKind::PlayByPlay, console),
                 RunStopped);
    EXPECT_EQ(console.out,
              "\rError: PBP number must be between 0 and 65535.\r\n\r\nPress Enter to quit.");
  }
}

}  // namespace
}  // namespace drevmark
