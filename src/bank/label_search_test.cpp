// Search folding: case and accents folded over the two Latin blocks, letter by letter, and a
// search of the labels for the folded words anywhere in the folded label.
#include "bank/label_search.h"

#include <gtest/gtest.h>

namespace bank {
namespace {

/// The UTF-8 of one code point below U+0800.
std::string Utf8(char32_t point) {
  if (point < 0x80) return std::string(1, static_cast<char>(point));
  return {static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F))};
}

TEST(FoldForSearch, FoldsCaseAndAccentsAndLeavesTheRest) {
  struct Case {
    std::string text;
    std::string folded;
  } cases[] = {
      {"S\xC3\xA9l\xC3\xA4nne", "selanne"},
      {"SE\xCC\x81LA\xCC\x88NNE", "selanne"},  // decomposed: the marks are dropped
      {"\xC3\x86\xC3\x98\xC3\x85 \xC3\xA6\xC3\xB8\xC3\xA5", "aeoa aeoa"},
      {"Stra\xC3\x9F"
       "e \xE1\xBA\x9E",
       "strasse ss"},
      {"\xC3\x9E\xC3\xB3r \xC3\xBEing", "thor thing"},
      {"\xC5\x92uvre \xC5\x93il", "oeuvre oeil"},
      {"\xC4\xB2ssel \xC4\xB3", "ijssel ij"},
      {"\xC5\x81ukasz \xC4\x8C"
       "ech \xC4\x90uri\xC4\x87",
       "lukasz cech duric"},
      {"\xC8\x98tefan \xC8\x9Aurcan \xC8\x99\xC8\x9B", "stefan turcan st"},
      {"\xC4\xB0 \xC4\xB1 \xC5\xBF \xC5\x89", "i i s n"},
      {"O'Neill O\xE2\x80\x99Neill O\xE2\x80\x98Neill O\xCA\xBCNeill",
       "oneill oneill oneill oneill"},
      // What is not folded stays: other scripts, signs, punctuation, bytes that are not UTF-8.
      {"\xC3\x97\xC3\xB7 \xCE\xA9\xCE\xAD \xD0\x96 \xE2\x80\x94 1-2, \"x\"",
       "\xC3\x97\xC3\xB7 \xCE\xA9\xCE\xAD \xD0\x96 \xE2\x80\x94 1-2, \"x\""},
      {"A\xFF\xC3", "a\xFF\xC3"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldForSearch(c.text), c.folded) << c.text;
}

TEST(FoldForSearch, EveryLetterOfLatin1AndExtendedAFoldsToItsBase) {
  // Each block of letters on one base, by its first and last code point.
  struct Block {
    char32_t first;
    char32_t last;
    const char* base;
  } blocks[] = {
      {0xC0, 0xC5, "a"},    {0xC7, 0xC7, "c"},   {0xC8, 0xCB, "e"},   {0xCC, 0xCF, "i"},
      {0xD0, 0xD0, "d"},    {0xD1, 0xD1, "n"},   {0xD2, 0xD6, "o"},   {0xD8, 0xD8, "o"},
      {0xD9, 0xDC, "u"},    {0xDD, 0xDD, "y"},   {0xE0, 0xE5, "a"},   {0xE7, 0xE7, "c"},
      {0xE8, 0xEB, "e"},    {0xEC, 0xEF, "i"},   {0xF0, 0xF0, "d"},   {0xF1, 0xF1, "n"},
      {0xF2, 0xF6, "o"},    {0xF8, 0xF8, "o"},   {0xF9, 0xFC, "u"},   {0xFD, 0xFD, "y"},
      {0xFF, 0xFF, "y"},    {0x100, 0x105, "a"}, {0x106, 0x10D, "c"}, {0x10E, 0x111, "d"},
      {0x112, 0x11B, "e"},  {0x11C, 0x123, "g"}, {0x124, 0x127, "h"}, {0x128, 0x131, "i"},
      {0x132, 0x133, "ij"}, {0x134, 0x135, "j"}, {0x136, 0x138, "k"}, {0x139, 0x142, "l"},
      {0x143, 0x149, "n"},  {0x14A, 0x14B, "n"}, {0x14C, 0x151, "o"}, {0x152, 0x153, "oe"},
      {0x154, 0x159, "r"},  {0x15A, 0x161, "s"}, {0x162, 0x167, "t"}, {0x168, 0x173, "u"},
      {0x174, 0x175, "w"},  {0x176, 0x178, "y"}, {0x179, 0x17E, "z"}, {0x17F, 0x17F, "s"},
      {0xC6, 0xC6, "ae"},   {0xE6, 0xE6, "ae"},  {0xDE, 0xDE, "th"},  {0xFE, 0xFE, "th"},
      {0xDF, 0xDF, "ss"},
  };
  std::vector<bool> seen(0x180, false);
  for (const Block& block : blocks) {
    for (char32_t point = block.first; point <= block.last; ++point) {
      EXPECT_EQ(FoldForSearch(Utf8(point)), block.base) << std::hex << static_cast<unsigned>(point);
      seen[point] = true;
    }
  }
  // Every letter of the two blocks is in the table; the two signs stay.
  for (char32_t point = 0xC0; point < 0x180; ++point) {
    if (point == 0xD7 || point == 0xF7) {
      EXPECT_EQ(FoldForSearch(Utf8(point)), Utf8(point));
    } else {
      EXPECT_TRUE(seen[point]) << std::hex << static_cast<unsigned>(point);
    }
  }
  // ASCII: capitals to small letters, the apostrophe dropped, the rest as it is.
  for (char32_t point = 0; point < 0x80; ++point) {
    const std::string expected = point >= 'A' && point <= 'Z' ? Utf8(point - 'A' + 'a')
                                 : point == '\''              ? std::string()
                                                              : Utf8(point);
    EXPECT_EQ(FoldForSearch(Utf8(point)), expected) << static_cast<unsigned>(point);
  }
}

TEST(SearchLabels, FindsTheFoldedWordsAnywhereInTheFoldedLabels) {
  LabelSet labels;
  const LabelKey scores{BankKind::PlayByPlay, 'e', 1, 5};
  const LabelKey oneill{BankKind::PlayByPlay, 'e', 1, 6};
  const LabelKey tor{BankKind::PlayByPlay, 'g', 3, 803};
  const LabelKey crowd{BankKind::RinkSpeech, 0, 5, 1};
  labels.Set(tor, "Tor f\xC3\xBCr S\xC3\xA9l\xC3\xA4nne");
  labels.Set(scores, "Teemu S\xC3\xA9l\xC3\xA4nne scores!");
  labels.Set(oneill, "O\xE2\x80\x99Neill shoots");
  labels.Set(crowd, "The crowd\ngoes wild");
  struct Case {
    std::string words;
    std::vector<LabelKey> found;
  } cases[] = {
      {"selanne", {scores, tor}},
      {"S\xC3\x89L\xC3\x84NNE", {scores, tor}},
      {"Se\xCC\x81l", {scores, tor}},
      {"\xC3\xA4nne scores", {scores}},
      {"oneill", {oneill}},
      {"O'Neill sh", {oneill}},
      {"fur", {tor}},
      {"crowd\ngoes", {crowd}},
      {"", {scores, oneill, tor, crowd}},
      {"selannes", {}},
      {"x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchLabels(labels, c.words), c.found) << c.words;

  // One matcher, many labels.
  LabelMatcher matches("SELANNE");
  EXPECT_TRUE(matches("s\xC3\xA9l\xC3\xA4nne"));
  EXPECT_FALSE(matches("sel anne"));
  EXPECT_TRUE(matches("xSELANNEx"));
}

}  // namespace
}  // namespace bank
