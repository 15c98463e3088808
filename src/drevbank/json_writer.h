/// The one writer of drevbank's JSON: objects and arrays written member by member, commas
/// and the escaping of strings (quotes, backslashes and control characters; other bytes as
/// they are, so UTF-8 stays UTF-8) done in one place. The text is compact, as every
/// renderer and the page's interface write it.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drevbank {

/// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& BeginObject() { return Begin('{'); }
  JsonWriter& EndObject() { return End('}'); }
  JsonWriter& BeginArray() { return Begin('['); }
  JsonWriter& EndArray() { return End(']'); }
  /// The key of the member whose value comes next.
  JsonWriter& Key(std::string_view key);

  JsonWriter& Value(std::string_view text);
  JsonWriter& Value(const char* text) { return Value(std::string_view(text)); }
  JsonWriter& Value(const std::string& text) { return Value(std::string_view(text)); }
  JsonWriter& Value(bool value) { return Literal(value ? "true" : "false"); }
  template <std::integral Number>
  requires(!std::same_as<Number, bool> &&
           !std::same_as<Number, char>) JsonWriter& Value(Number number) {
    return Literal(std::to_string(number));
  }
  JsonWriter& Null() { return Literal("null"); }
  /// A value written already: a number formatted to its digits ("1.250"), or JSON text.
  JsonWriter& Literal(std::string_view json);

  /// A member: its key and its value.
  template <class T>
  JsonWriter& Member(std::string_view key, const T& value) {
    Key(key);
    return Value(value);
  }
  /// A member whose value may be missing: `null` then.
  template <class T>
  JsonWriter& Member(std::string_view key, const std::optional<T>& value) {
    Key(key);
    return value ? Value(*value) : Null();
  }
  /// A member only when its value is there: a value of a kind that has it.
  template <class T>
  JsonWriter& MemberIf(std::string_view key, const std::optional<T>& value) {
    return value ? Member(key, *value) : *this;
  }
  /// A member of strings, as an array.
  JsonWriter& Member(std::string_view key, const std::vector<std::string>& texts);

  /// The text written so far.
  const std::string& Text() const { return text_; }

 private:
  JsonWriter& Begin(char bracket);
  JsonWriter& End(char bracket);
  /// The comma before a value or a key, where one is due.
  void Separate();

  std::string text_;
  std::vector<bool> empty_;  // per open object or array: nothing in it yet
  bool afterKey_ = false;
};

}  // namespace drevbank
