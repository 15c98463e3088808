/*
 * Builds JSON text by appending, with two pieces of state deciding the commas: a stack with one
 * flag per open object or array, and `afterKey_`. Keys, values and opening brackets pass through
 * `Separate` first, while closing brackets only pop the stack, so each `End` needs its `Begin`.
 */
#include "drevbank/json_writer.h"

#include <cstdio>

namespace drevbank {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast keeps UTF-8 bytes, negative where `char` is signed, from counting as control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// After a key the value takes no comma. Otherwise the innermost flag decides: in [1,2] the 1
// clears it and the 2 gets the comma. At the top level there is no flag.
void JsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) text_ += ',';
  empty_.back() = false;
}

JsonWriter& JsonWriter::Begin(char bracket) {
  Separate();
  text_ += bracket;
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::End(char bracket) {
  text_ += bracket;
  empty_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Separate();
  text_ += JsonString(key);
  text_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Value(std::string_view text) { return Literal(JsonString(text)); }

JsonWriter& JsonWriter::Literal(std::string_view json) {
  Separate();
  text_ += json;
  return *this;
}

JsonWriter& JsonWriter::Member(std::string_view key, const std::vector<std::string>& texts) {
  Key(key);
  BeginArray();
  for (const std::string& text : texts) Value(text);
  return EndArray();
}

}  // namespace drevbank
