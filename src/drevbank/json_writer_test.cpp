// The JSON writer: strings escaped so that any text (a path, a command line, a recording's
// name) reads back as itself, and members and elements separated by commas at every depth.
#include "drevbank/json_writer.h"

#include <gtest/gtest.h>

namespace drevbank {
namespace {

TEST(JsonWriter, EscapesWhatJsonCannotHoldAndLeavesTheRest) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"goal\"", "\"say \\\"goal\\\"\""},
      {"C:\\NHL\\pbp", "\"C:\\\\NHL\\\\pbp\""},
      {"a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("nul\0here", 8), "\"nul\\u0000here\""},
      {"Jägerhof \xE2\x80\x94 Mörkö", "\"Jägerhof \xE2\x80\x94 Mörkö\""},  // UTF-8 as it is
      {"\x7f/", "\"\x7f/\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.json;
    JsonWriter json;
    json.BeginObject().Member(c.text, c.text).EndObject();  // keys are escaped alike
    EXPECT_EQ(json.Text(), std::string("{") + c.json + ":" + c.json + "}");
  }
}

TEST(JsonWriter, SeparatesMembersAndElementsAtEveryDepth) {
  JsonWriter json;
  json.BeginObject().Member("n", 7).Member("big", std::uint64_t{1} << 40).Member("neg", -3);
  json.Member("yes", true).Member("text", "t").Key("empty").BeginArray().EndArray();
  json.Key("list").BeginArray();
  json.BeginObject().Member("a", 1).EndObject();
  json.BeginObject().EndObject();
  json.Value("s").Literal("1.250").Null();
  json.EndArray();
  json.Member("words", std::vector<std::string>{"@echo", "off"});
  json.Member("missing", std::optional<int>()).Member("there", std::optional<int>(4));
  json.MemberIf("left out", std::optional<int>()).MemberIf("kept", std::optional<int>(5));
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\"n\":7,\"big\":1099511627776,\"neg\":-3,\"yes\":true,\"text\":\"t\",\"empty\":[],"
            "\"list\":[{\"a\":1},{},\"s\",1.250,null],\"words\":[\"@echo\",\"off\"],"
            "\"missing\":null,\"there\":4,\"kept\":5}");
}

}  // namespace
}  // namespace drevbank
