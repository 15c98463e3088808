// The history's record on exact bytes: its text, one value a line, read back whole or not at
// all; a compaction's record; the time format.
#include "bank/history_record.h"

#include <gtest/gtest.h>

namespace bank {
namespace {

TEST(History, TheRecordIsTextWithOneValueALine) {
  const std::string text =
      "drevbank history state\n"
      "time 2003-09-20T18:05:09Z\n"
      "command drevbank replace pbp 10 \"my sounds/goal\"\n"
      "container required\\audgame.viv\n"
      "linked no\n"
      "replaced 2049 129 27500 1714550000000000000\n"
      "made 2049 131 27555 1714560000123456789\n"
      "bank 5000 5700 pbp\\audpbpe.big\n"
      "bank 3000 3000 rinkspch\\audrinke.big\n"
      "end\n";
  HistoryState state;
  state.time = "2003-09-20T18:05:09Z";
  state.command = "drevbank replace pbp 10 \"my sounds/goal\"";
  state.container = "required\\audgame.viv";
  state.linked = false;
  state.replaced = {2049, 129, 27500, 1714550000000000000};
  state.made = {2049, 131, 27555, 1714560000123456789};
  state.banks = {{"pbp\\audpbpe.big", 5000, 5700}, {"rinkspch\\audrinke.big", 3000, 3000}};
  EXPECT_EQ(RecordText(state), text);
  std::optional<HistoryState> read = ParseRecord(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->time, state.time);
  EXPECT_EQ(read->command, state.command);
  EXPECT_EQ(read->container, state.container);
  EXPECT_FALSE(read->linked);
  EXPECT_EQ(read->replaced, state.replaced);
  EXPECT_EQ(read->made, state.made);
  EXPECT_EQ(read->banks, state.banks);
  // A record cut anywhere, or with a line it does not know, is no record.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_FALSE(ParseRecord(text.substr(0, cut))) << cut;
  }
  for (const char* bad : {"made 1 2 3\n", "bank 5 pbp\n", "linked maybe\n", "colour red\n"}) {
    EXPECT_FALSE(ParseRecord(text.substr(0, text.size() - 4) + bad + "end\n")) << bad;
  }
}

TEST(History, TheRecordKeepsTheMadeContainersSizeAndHashAndReadsRecordsWithout) {
  const std::string hash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string earlier =
      "drevbank history state\n"
      "time 2003-09-20T18:05:09Z\n"
      "command drevbank delete pbp 10\n"
      "container pbp\\audpbp.idx\n"
      "linked yes\n"
      "replaced 2049 129 300 1714550000000000000\n"
      "made 2049 131 284 1714560000123456789\n"
      "end\n";
  const std::string now =
      earlier.substr(0, earlier.size() - 4) + "made-content 284 " + hash + "\nend\n";
  std::optional<HistoryState> read = ParseRecord(earlier);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->madeContent);
  EXPECT_EQ(RecordText(*read), earlier);
  read = ParseRecord(now);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->madeContent, (HistoryState::Content{284, hash}));
  EXPECT_EQ(RecordText(*read), now);
  // A linked state records no hash (undo compares with its N.new): 64 '-' in its place, which
  // earlier versions read as a hash.
  const std::string linked = earlier.substr(0, earlier.size() - 4) + "made-content 284 " +
                             std::string(64, '-') + "\nend\n";
  read = ParseRecord(linked);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->madeContent, (HistoryState::Content{284, ""}));
  EXPECT_EQ(RecordText(*read), linked);
  for (const char* bad :
       {"made-content 284\n", "made-content x ba78\n", "made-content 284 ba7816bf\n"}) {
    EXPECT_FALSE(ParseRecord(earlier.substr(0, earlier.size() - 4) + bad + "end\n")) << bad;
  }
}

TEST(History, ACompactionsRecordNamesItsBank) {
  HistoryState state;
  state.time = "2003-09-20T18:05:09Z";
  state.command = "drevbank compact";
  state.container = "required\\audmisc\\audpbpe.idx";
  state.compacted = BankLength{"pbp\\audpbpe.big", 412311552, 388120576};
  const std::string text = RecordText(state);
  EXPECT_NE(text.find("\ncompacted 412311552 388120576 pbp\\audpbpe.big\nend\n"), std::string::npos)
      << text;
  std::optional<HistoryState> read = ParseRecord(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->compacted, state.compacted);
  EXPECT_TRUE(read->banks.empty());
  EXPECT_FALSE(read->group);  // a state of its own, as every earlier version's record
  EXPECT_FALSE(ParseRecord(text.substr(0, text.size() - 4) + "compacted 5 pbp\n" + "end\n"));
  // The second bank of a compaction of every bank names the first's state.
  state.group = 7;
  const std::string grouped = RecordText(state);
  EXPECT_NE(grouped.find("\ngroup 7\nend\n"), std::string::npos) << grouped;
  read = ParseRecord(grouped);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->group, 7u);
  for (const char* bad : {"group 0\n", "group x\n", "group \n"}) {
    EXPECT_FALSE(ParseRecord(text.substr(0, text.size() - 4) + bad + "end\n")) << bad;
  }
}

TEST(History, TimesAreUtcInIso8601) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},  // a leap day of a century divisible by 400
      {1064081109, "2003-09-20T18:05:09Z"},
      {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
      {-1, "1969-12-31T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {-62135596800, "0001-01-01T00:00:00Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(IsoTime(seconds), text) << seconds;
}

}  // namespace
}  // namespace bank
