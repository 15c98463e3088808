// Windows-1252 text as UTF-8: ASCII kept, the code page's own table for 0x80–0x9F (a C1
// control where it has no character, as Windows maps it), Latin-1 above; and UTF-8 written
// and checked.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include "platform/utf8_text.h"

namespace platform {
namespace {

TEST(CodePage, Cp1252BytesBecomeTheirCharactersInUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"J\xE4gr", "J\xC3\xA4gr"},
      {"\x80\x8A\x9F", "\xE2\x82\xAC\xC5\xA0\xC5\xB8"},  // € Š Ÿ
      // The five it leaves undefined.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"plain ASCII\t~", "plain ASCII\t~"},
  };
  for (const auto& [bytes, utf8] : cases) {
    EXPECT_EQ(Cp1252ToUtf8(bytes), utf8) << bytes;
    EXPECT_TRUE(IsUtf8(Cp1252ToUtf8(bytes)));
  }
  EXPECT_FALSE(IsUtf8("J\xE4gr"));
  EXPECT_TRUE(IsUtf8("J\xC3\xA4gr"));
}

TEST(CodePage, AppendUtf8WritesEveryLengthOfSequence) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"}, {0xE4, "\xC3\xA4"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const auto& [point, utf8] : cases) {
    std::string text;
    AppendUtf8(text, point);
    EXPECT_EQ(text, utf8);
  }
}

}  // namespace
}  // namespace platform
