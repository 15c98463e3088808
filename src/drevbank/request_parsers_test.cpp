// The parsers the command table names, each reading a command line into its command's
// request.
#include <gtest/gtest.h>

#include "bank/category_codes.h"
#include "drevbank/apply.h"
#include "drevbank/compact.h"
#include "drevbank/encode.h"
#include "drevbank/export.h"
#include "drevbank/history_command.h"
#include "drevbank/play.h"
#include "drevbank/verify.h"

namespace drevbank {
namespace {

using bank::BankKind;

// The bank, language, category, sound and variation of list, info and play, as typed (the
// language letter in lower case).
TEST(RequestParsers, BankSoundAndVariationKeepWhatTheLineNames) {
  // The rows spell out the expected values by hand, so a parser mistake cannot hide in them. Lines
  // without --variation, the info line among them, expect variation 1.
  struct Case {
    std::vector<std::string> line;
    BankKind kind;
    char language;
    std::optional<int> category;
    std::uint16_t number;  // info and play
    int variation;         // play
  };
  for (const Case& c : {
           Case{{"play", "pbp", "7"}, BankKind::PlayByPlay, 'e', std::nullopt, 7, 1},
           Case{{"play", "rink", "0x10", "--variation", "3"},
                BankKind::RinkSpeech,
                'e',
                std::nullopt,
                16,
                3},
           Case{{"play", "pbp", "9", "--lang", "g", "--category", "12"},
                BankKind::PlayByPlay,
                'g',
                12,
                9,
                1},
           Case{{"info", "pbp", "65535", "--category", "255", "--lang", "G"},
                BankKind::PlayByPlay,
                'g',  // the files are named in lower case
                255,
                65535,
                1},
       }) {
    const ParsedCommand request = ParseCommandLine(c.line);
    // `Get` is asked for the type the command's parser made, which for info is a plain
    // `SoundRequest`. Wrapping it with variation 1 lets the same checks below serve both commands.
    const VariationRequest play = request.command == Command::Play
                                      ? request.Get<VariationRequest>()
                                      : VariationRequest{request.Get<SoundRequest>(), 1};
    const SoundRequest& sound = play.sound;
    const std::string line = CommandLineText(c.line);
    EXPECT_EQ(sound.bank.kind, c.kind) << line;
    EXPECT_EQ(sound.bank.language, c.language) << line;
    EXPECT_EQ(sound.category, c.category) << line;
    // The expected code stays empty when the row has no category, so the comparison also proves
    // that none is made up for a line without --category.
    const std::optional<std::uint16_t> code =
        c.category ? std::optional(bank::CodeOf(static_cast<std::uint16_t>(*c.category)))
                   : std::nullopt;
    EXPECT_EQ(sound.categoryCode, code) << line;
    EXPECT_EQ(sound.number, c.number) << line;
    EXPECT_EQ(play.variation, c.variation) << line;
    // list takes the same bank and category: the line without its number and variation.
    std::vector<std::string> listed{"list", c.line[1]};
    // Words 0 to 2 are the command, bank and number, and from 3 on options come as name and value
    // pairs. So "play pbp 9 --lang g --category 12" becomes "list pbp --lang g --category 12". A
    // row with an option that takes no value would break this pairing.
    for (std::size_t at = 3; at + 1 < c.line.size(); at += 2) {
      if (c.line[at] != "--variation") listed.insert(listed.end(), {c.line[at], c.line[at + 1]});
    }
    const BankRequest list = ParseCommandLine(listed).Get<BankRequest>();
    EXPECT_EQ(list.bank.kind, c.kind) << line;
    EXPECT_EQ(list.bank.language, c.language) << line;
    EXPECT_EQ(list.categoryCode, code) << line;
  }
}

// verify and compact: no bank is every bank; a bank named is that one in its language.
TEST(RequestParsers, VerifyAndCompactWorkOnEveryBankUnlessOneIsNamed) {
  // Compact is parsed from the row's line as it stands, while verify's line is built from the
  // row's bank and language. `dryRun` and `noHistory` are therefore expectations for compact
  // alone.
  struct Case {
    std::vector<std::string> line;
    std::optional<BankKind> only;
    char language;
    bool dryRun;
    bool noHistory;
  };
  for (const Case& c : {
           Case{{"compact"}, std::nullopt, 'e', false, false},
           Case{{"compact", "rink", "--dry-run"}, BankKind::RinkSpeech, 'e', true, false},
           Case{{"compact", "pbp", "--lang", "g", "--no-history"},
                BankKind::PlayByPlay,
                'g',
                false,
                true},
       }) {
    const std::string line = CommandLineText(c.line);
    const CompactRequest compact = ParseCommandLine(c.line).Get<CompactRequest>();
    EXPECT_EQ(compact.only.has_value(), c.only.has_value()) << line;
    // A failed EXPECT does not end the test, so both optionals are tested again before they are
    // dereferenced.
    if (compact.only && c.only) {
      EXPECT_EQ(compact.only->kind, *c.only) << line;
      EXPECT_EQ(compact.only->language, c.language) << line;
    }
    EXPECT_EQ(compact.dryRun, c.dryRun) << line;
    EXPECT_EQ(compact.noHistory, c.noHistory) << line;
    // The request carries its own command line as text, and it must equal what `CommandLineText`
    // makes of the typed words.
    EXPECT_EQ(compact.commandLine, line);

    std::vector<std::string> verifyLine{"verify"};
    // Only the bank's word is copied, never compact's options: "compact pbp --lang g --no-history"
    // gives "verify pbp --lang g".
    if (c.only) verifyLine.insert(verifyLine.end(), c.line.begin() + 1, c.line.begin() + 2);
    // The language is passed even when no bank is named, so "verify --lang e" has to parse and
    // still leave `only` empty.
    verifyLine.insert(verifyLine.end(), {"--lang", std::string(1, c.language)});
    const VerifyRequest verify = ParseCommandLine(verifyLine).Get<VerifyRequest>();
    EXPECT_EQ(verify.only.has_value(), c.only.has_value()) << CommandLineText(verifyLine);
    if (verify.only && c.only) {
      EXPECT_EQ(verify.only->kind, *c.only);
      EXPECT_EQ(verify.only->language, c.language);
    }
  }
}

// export: one sound or --all with its range, and the folder and overwriting options.
TEST(RequestParsers, ExportKeepsItsSoundOrRangeAndOptions) {
  // With a number given, `all` has to stay false, and --force must not turn on `skipExisting` as
  // well.
  const ExportRequest one =
      ParseCommandLine({"export", "pbp", "12", "--wav", "--out", "d", "--force"})
          .Get<ExportRequest>();
  EXPECT_EQ(one.number, std::optional<std::uint16_t>(12));
  EXPECT_FALSE(one.all);
  EXPECT_TRUE(one.wav);
  EXPECT_TRUE(one.force);
  EXPECT_FALSE(one.skipExisting);
  EXPECT_EQ(one.outFolder, "d");

  // The reverse of the request above: no number, no --wav, and --skip-existing without --force.
  const ExportRequest all = ParseCommandLine({"export", "rink", "--all", "--numbers", "3-9",
                                              "--skip-existing", "--category", "4"})
                                .Get<ExportRequest>();
  EXPECT_FALSE(all.number);
  EXPECT_TRUE(all.all);
  EXPECT_FALSE(all.wav);
  EXPECT_FALSE(all.force);
  EXPECT_TRUE(all.skipExisting);
  // Both ends of the range are kept as typed, so "3-9" is the pair 3 and 9.
  EXPECT_EQ(all.numbers, (std::pair<std::uint16_t, std::uint16_t>(3, 9)));
  EXPECT_EQ(all.bank.bank.kind, BankKind::RinkSpeech);
  // The parser turns category 4 into its code without looking at a game folder; whether the
  // edition has that category is for `CheckCategory` to settle later.
  EXPECT_EQ(all.bank.categoryCode, bank::CodeOf(4));
}

// encode: the model sound is --like's bank and number, and the recording's options follow.
TEST(RequestParsers, EncodeTakesTheModelFromLike) {
  // --like takes two words, the bank and the number, while "in.wav" and "out" are the command's
  // own words. --lang applies to the model's bank, as encode reads no other.
  const EncodeRequest encode =
      ParseCommandLine({"encode", "in.wav", "out", "--like", "rink", "21", "--lang", "g", "--rate",
                        "11025", "--codec", "microtalk", "--bitrate", "40", "--force"})
          .Get<EncodeRequest>();
  EXPECT_EQ(encode.model.bank.kind, BankKind::RinkSpeech);
  EXPECT_EQ(encode.model.bank.language, 'g');
  EXPECT_EQ(encode.model.number, 21);
  EXPECT_EQ(encode.input, "in.wav");
  EXPECT_EQ(encode.output, "out");
  EXPECT_EQ(encode.rate, std::optional<std::uint32_t>(11025));
  EXPECT_EQ(encode.codec, sound::NewCodec::MicroTalk);
  // 40 is exact in binary floating point, so plain equality is enough here.
  EXPECT_EQ(encode.bitrate, 40.0);
  EXPECT_TRUE(encode.force);
}

// apply and history drop: the script and how the commit is kept; drop's count is 1 unless
// given.
TEST(RequestParsers, ApplyAndHistoryDropKeepTheirOptions) {
  // The parsed command is kept in a variable because two things are read from it: the request and,
  // further down, the run's options.
  const ParsedCommand script = ParseCommandLine({"apply", "s.txt", "--no-history", "--dry-run"});
  const ApplyRequest& apply = script.Get<ApplyRequest>();
  EXPECT_EQ(apply.script, "s.txt");
  EXPECT_TRUE(apply.noHistory);
  // For apply the dry run is read from the options of the run, unlike compact and history drop,
  // whose requests have a `dryRun` of their own.
  EXPECT_TRUE(script.options.dryRun);
  // The text starts with the program's name, which is not among the parsed words, and keeps the
  // options in the order typed.
  EXPECT_EQ(apply.commandLine, "drevbank apply s.txt --no-history --dry-run");

  struct Case {
    std::vector<std::string> line;
    unsigned count;
    bool dryRun;
  };
  for (const Case& c : {Case{{"history", "drop"}, 1, false},
                        Case{{"history", "drop", "4", "--dry-run"}, 4, true}}) {
    // History's request is an optional. Both rows say "drop", so there is a value to dereference.
    const HistoryDropRequest drop =
        *ParseCommandLine(c.line).Get<std::optional<HistoryDropRequest>>();
    EXPECT_EQ(drop.count, c.count) << CommandLineText(c.line);
    EXPECT_EQ(drop.dryRun, c.dryRun) << CommandLineText(c.line);
  }
}

}  // namespace
}  // namespace drevbank
