// Labels as spreadsheets write tables: the separators, quotes, byte order mark and line ends
// they use, every bad row named at once with its line, and the writer's tables read back as
// the labels they were written from, on random label sets.
#include "bank/labels_csv.h"

#include <gtest/gtest.h>

#include <random>

namespace bank {
namespace {

// Shared by most cases as the sound a table row writes as "pbp,e,1,5".
constexpr LabelKey kGoal{BankKind::PlayByPlay, 'e', 1, 5};

// The arguments run category, number, language, while the key itself is built as bank, language,
// category, number. Pbp(3, 803, 'g') is thus the sound of the row "pbp;g;3;803"; language is last
// so that it can default to 'e'.
LabelKey Pbp(std::uint8_t category, std::uint16_t number, char language = 'e') {
  return {BankKind::PlayByPlay, language, category, number};
}
// Rink speech keys here carry language 0 and category 5. Rows that leave the language empty or
// write "e" or "-", or that leave the category empty, are all expected to give this same key.
LabelKey Rink(std::uint16_t number) { return {BankKind::RinkSpeech, 0, 5, number}; }

// Gives the issues of a table that must be refused. The check that none went unlisted makes the
// returned list the whole answer, so this suits only tables with at most kIssuesListed issues. A
// table that reads without a refusal records a failure and gives an empty list, and the calling
// test goes on.
std::vector<LabelIssue> IssuesOf(const std::string& text) {
  try {
    ParseLabelsCsv(text);
  } catch (const LabelsRefusal& refusal) {
    EXPECT_EQ(refusal.Issues().unlisted, 0u);
    return refusal.Issues().listed;
  }
  ADD_FAILURE() << "read without a refusal";
  return {};
}

TEST(LabelsCsv, ReadsTablesAsSpreadsheetsWriteThem) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<LabelRow> rows;
  } cases[] = {
      {"commas, LF", "bank,lang,category,number,label\npbp,e,1,5,Goal!\n", {{2, kGoal, "Goal!"}}},
      {"semicolons, CR LF, a byte order mark, no end at the end",
       "\xEF\xBB\xBF"
       "bank;lang;category;number;label\r\npbp;g;3;803;Tor, Tor!\r\nrink;;5;12;Oh",
       {{2, Pbp(3, 803, 'g'), "Tor, Tor!"}, {3, Rink(12), "Oh"}}},
      {"quotes: doubled quotes, separators and line ends inside, CR LF read as LF",
       "bank,lang,category,number,label\r\n"
       "pbp,e,1,5,\"He said \"\"goal\"\", twice\"\r\n"
       "pbp,e,1,6,\"two\r\nlines\nthree\"\r\n"
       "\"pbp\",\"e\",\"1\",\"7\",\"  blanks kept  \"\r\n"
       "pbp,e,1,8,\"\"\r\n",
       {{2, kGoal, "He said \"goal\", twice"},
        {3, Pbp(1, 6), "two\nlines\nthree"},
        {6, Pbp(1, 7), "  blanks kept  "},
        {7, Pbp(1, 8), ""}}},
      {"blanks around fields that are not quoted; a quote inside one is a quote",
       "bank , lang, category ,number,label\n pbp , e , 1 , 5 ,  Goal  \npbp,e,1,6, \"q\" \n"
       "pbp,e,1,7,5\" disk\n",
       {{2, kGoal, "Goal"}, {3, Pbp(1, 6), "q"}, {4, Pbp(1, 7), "5\" disk"}}},
      {"columns in another order and case, and one more that is passed over",
       "Number;Label;Notes;BANK;Lang;Category\n5;Goal!;my note;PBP;E;1\n",
       {{2, kGoal, "Goal!"}}},
      {"no language and category columns: the bank's first language, the category by number",
       "bank,number,label\npbp,799,one\npbp,800,three\nrink,12,crowd\n",
       {{2, Pbp(1, 799), "one"}, {3, Pbp(3, 800), "three"}, {4, Rink(12), "crowd"}}},
      {"empty language and category cells; rink speech with e or -; banks in full",
       "bank,lang,category,number,label\npbp,,,800,a\nrink,e,,1,b\nRink-Speech,-,5,2,c\n"
       "play-by-play,G,11,3,d\n",
       {{2, Pbp(3, 800), "a"}, {3, Rink(1), "b"}, {4, Rink(2), "c"}, {5, Pbp(11, 3, 'g'), "d"}}},
      {"empty label: none; empty rows and trailing empty fields passed over; the same row twice",
       "bank,lang,category,number,label\n\npbp,e,1,5,\n,,,,\npbp,e,1,6,six,,\n\r\n"
       "pbp,e,1,6,six\n",
       {{3, kGoal, ""}, {5, Pbp(1, 6), "six"}}},
      {"a header alone", "bank,lang,category,number,label\r\n", {}},
      {"empty lines before the header", "\n\r\nbank;number;label\npbp;5;x\n", {{4, kGoal, "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refusal is turned into a failure with its message, so one bad case does not keep the later
    // ones from running.
    try {
      EXPECT_EQ(ParseLabelsCsv(c.text), c.rows);
    } catch (const LabelsRefusal& refusal) {
      ADD_FAILURE() << refusal.what();
    }
  }
}

TEST(LabelsCsv, NamesEveryBadRowAtOnceWithTheLineItBeginsOn) {
  const std::string text =
      "bank,lang,category,number,label\r\n"  // 1
      "pgp,e,1,5,x\r\n"                      // 2
      "pbp,x,1,5,x\r\n"                      // 3
      "pbp,-,1,5,x\r\n"                      // 4
      "rink,g,5,5,x\r\n"                     // 5
      "pbp,e,256,5,x\r\n"                    // 6
      "pbp,e,1,65536,x\r\n"                  // 7
      "pbp,e,1,,x\r\n"                       // 8
      "pbp,e,1,5,x,extra\r\n"                // 9
      "pbp,e,1,\"5\"x,x\r\n"                 // 10
      "pbp,e,1,6,a\x1B[2Jb\r\n"              // 11
      "pbp,e,1,7,\"two\r\nlines\"\r\n"       // 12, 13: a good row over two lines
      "pbp,e,1,8," +
      std::string(kLabelMax + 1, 'x') +
      "\r\n"                           // 14
      "pbp,e,1,9,\xC3\x28\r\n"         // 15
      "pbp,e,1,7,other words\r\n"      // 16: row 12's sound again
      "pbp,e,1,10,\"never closed\r\n"  // 17
      "pbp,e,1,11,swallowed\r\n";
  EXPECT_EQ(IssuesOf(text), (std::vector<LabelIssue>{
                                {LabelProblem::BadBank, 2, "pgp"},
                                {LabelProblem::BadLanguage, 3, "x"},
                                {LabelProblem::BadLanguage, 4, "-"},
                                {LabelProblem::BadLanguage, 5, "g"},
                                {LabelProblem::BadCategory, 6, "256"},
                                {LabelProblem::BadNumber, 7, "65536"},
                                {LabelProblem::BadNumber, 8, ""},
                                {LabelProblem::ExtraField, 9, "extra"},
                                {LabelProblem::AfterQuote, 10, ""},
                                {LabelProblem::ControlCharacter, 11, "a?[2Jb"},
                                {LabelProblem::LabelTooLong, 14, std::string(40, 'x') + "\u2026"},
                                {LabelProblem::NotUtf8, 15, "?("},
                                {LabelProblem::RepeatedKey, 16, "12"},
                                {LabelProblem::UnclosedQuote, 17, ""},
                            }));

  // Many bad rows: the first ones listed, the rest counted.
  std::string many = "bank,number,label\n";
  // The number "x" makes each of the 250 rows bad. IssuesOf would not do here, since it expects no
  // unlisted issues.
  for (int i = 0; i < 250; ++i) many += "pbp,x,label\n";
  try {
    ParseLabelsCsv(many);
    ADD_FAILURE() << "read without a refusal";
  } catch (const LabelsRefusal& refusal) {
    EXPECT_EQ(refusal.Issues().listed.size(), kIssuesListed);
    // Count takes in the unlisted issues as well as the listed ones, so the total stays exact
    // after the list is full.
    EXPECT_EQ(refusal.Issues().Count(), 250u);
  }
}

TEST(LabelsCsv, RefusesATableWithoutItsHeader) {
  struct Case {
    std::string text;
    std::vector<LabelIssue> issues;
  } cases[] = {
      {"", {{LabelProblem::NoHeader, 0, ""}}},
      {"\xEF\xBB\xBF\r\n,,\n", {{LabelProblem::NoHeader, 0, ""}}},
      {"bank,lang,category\npbp,e,1\n",
       {{LabelProblem::MissingColumn, 1, "number"}, {LabelProblem::MissingColumn, 1, "label"}}},
      // The separator is the header's first: a comma here, so the semicolons are in names.
      {"bank,lang;category;number;label\n",
       {{LabelProblem::MissingColumn, 1, "number"}, {LabelProblem::MissingColumn, 1, "label"}}},
      {"bank,number,label,Number\n", {{LabelProblem::RepeatedColumn, 1, "number"}}},
      {"bank,number,\"label\n", {{LabelProblem::UnclosedQuote, 1, ""}}},
      // The columns are where the header says, whatever the fields hold.
      {"\n\nbank,number,label\n5,pbp,x\n", {{LabelProblem::BadBank, 4, "5"}}},
      {"bank,number,label\n" + std::string(kLabelsMax, '\n'), {{LabelProblem::TooLarge, 0, ""}}},
  };
  for (const Case& c : cases) {
    // The trace is cut to 40 bytes because one case is larger than kLabelsMax.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(IssuesOf(c.text), c.issues);
  }
}

// Covers the reasons for quoting: a separator or quote in the label, a line end, and a blank at
// its edge, which the reader would otherwise drop. The line end inside a label stays LF while rows
// end in CR LF. The rows are expected in key order, play-by-play before rink speech.
TEST(LabelsCsv, TheWriterQuotesWhereItMust) {
  LabelSet labels;
  labels.Set(kGoal, "plain words");
  labels.Set(Pbp(1, 6), "a, b; \"c\"");
  labels.Set(Pbp(3, 803, 'g'), "two\nlines");
  labels.Set(Rink(12), " blank first");
  EXPECT_EQ(LabelsCsv(labels),
            "\xEF\xBB\xBF"
            "bank,lang,category,number,label\r\n"
            "pbp,e,1,5,plain words\r\n"
            "pbp,e,1,6,\"a, b; \"\"c\"\"\"\r\n"
            "pbp,g,3,803,\"two\nlines\"\r\n"
            "rink,,5,12,\" blank first\"\r\n");
  // Only the separator in use forces quotes: with ';' the label "a, b" stays bare and "a; b" is
  // quoted.
  LabelSet semi;
  semi.Set(kGoal, "a, b");
  semi.Set(Pbp(1, 6), "a; b");
  EXPECT_EQ(LabelsCsv(semi, ';'),
            "\xEF\xBB\xBF"
            "bank;lang;category;number;label\r\n"
            "pbp;e;1;5;a, b\r\n"
            "pbp;e;1;6;\"a; b\"\r\n");
}

TEST(LabelsCsv, RandomLabelSetsReadBackAsTheyWereWritten) {
  // The pieces are those likely to upset a reader or writer: separators, single and doubled
  // quotes, blanks, line ends, a backslash followed by "n" next to a real line end, characters of
  // several bytes, and a byte order mark inside a label.
  const std::vector<std::string> pieces = {
      "a", "Z", " ", "\t", ",", ";", "\"", "\"\"", "\n",   "\\",           "\\n",
      "'", "é", "ä", "Ł",  "ß", "—", "😀",  "x y",  "=1+2", "\xE2\x80\xAE", "\xEF\xBB\xBF"};
  // The fixed seed gives the same label sets on every run, so a failing round can be repeated.
  std::mt19937 rng(38);
  for (int round = 0; round < 300; ++round) {
    LabelSet labels;
    const int count = static_cast<int>(rng() % 30);
    for (int i = 0; i < count; ++i) {
      const bool rink = rng() % 4 == 0;
      // Categories and numbers range over all their types can hold, 0 to 255 and 0 to 65535, since
      // reading a table does not check them against an edition. Rink speech gets language 0, as it
      // has no language to write.
      const LabelKey key{rink ? BankKind::RinkSpeech : BankKind::PlayByPlay,
                         rink ? '\0' : "eg"[rng() % 2], static_cast<std::uint8_t>(rng() % 256),
                         static_cast<std::uint16_t>(rng() % 65536)};
      std::string label;
      const int length = 1 + static_cast<int>(rng() % 12);
      for (int p = 0; p < length; ++p) label += pieces[rng() % pieces.size()];
      // Labels that LabelFault objects to are left out, so a set may hold fewer than count labels
      // and a refusal of the written table is a real failure.
      if (!LabelFault(label)) labels.Set(key, label);
    }
    for (char separator : {',', ';'}) {
      SCOPED_TRACE(LabelsCsv(labels, separator));
      LabelSet back;
      try {
        ApplyRows(back, ParseLabelsCsv(LabelsCsv(labels, separator)));
      } catch (const LabelsRefusal& refusal) {
        ADD_FAILURE() << refusal.what();
      }
      // Stops at the first difference; the trace above then shows the table that did not read
      // back.
      ASSERT_EQ(back, labels);
    }
    // The same labels also go through the plain text form, which must skip nothing.
    const LabelsRead read = ParseLabels(LabelsText(labels));
    ASSERT_TRUE(read.skipped.Empty());
    ASSERT_EQ(read.labels, labels) << LabelsText(labels);
  }
}

TEST(LabelsCsv, RowsSetAndClearLabelsAndAreCheckedAgainstTheEdition) {
  LabelSet labels;
  labels.Set(kGoal, "old");
  labels.Set(Pbp(1, 6), "gone");
  const std::vector<LabelRow> rows = ParseLabelsCsv(
      "bank,lang,category,number,label\npbp,e,1,5,new\npbp,e,1,6,\n"
      "pbp,g,3,803,Tor\npbp,e,7,1,seven\nrink,,5,1,crowd\n");
  ApplyRows(labels, rows);
  // The sound Pbp(1, 6) is absent because its row has an empty label, which clears "gone" rather
  // than storing an empty text.
  LabelSet expected;
  expected.Set(kGoal, "new");
  expected.Set(Pbp(3, 803, 'g'), "Tor");
  expected.Set(Pbp(7, 1), "seven");
  expected.Set(Rink(1), "crowd");
  EXPECT_EQ(labels, expected);

  // Rows 0, 3 and 4 are the English goal, category 7 and the rink speech, all found on the 2001
  // edition. On 2003 the same category 7 row is an issue, and so is the row in 'g'.
  EXPECT_TRUE(RowsOffEdition(EditionOf(2001), {rows[0], rows[3], rows[4]}).Empty());
  const LabelIssues off = RowsOffEdition(EditionOf(2003), rows);
  EXPECT_EQ(off.listed, (std::vector<LabelIssue>{{LabelProblem::LanguageNotOnEdition, 4, "g"},
                                                 {LabelProblem::CategoryNotOnEdition, 5, "7"}}));
}

}  // namespace
}  // namespace bank
