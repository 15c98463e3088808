/// Plain-text and JSON output of drevbank: lines with the platform's line end, and JSON
/// strings escaped.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace drevbank {

/// Collects output and writes it in one piece.
class Output {
 public:
  explicit Output(drevmark::Console& console) : console_(console) {}
  ~Output() {
    try {
      Flush();
    } catch (...) {
    }
  }
  void Line(std::string_view text) {
    text_ += text;
    text_ += drevmark::kNativeLineEnd;
    if (text_.size() > (1 << 16)) Flush();
  }
  void Flush() {
    if (!text_.empty()) console_.Write(text_);
    text_.clear();
  }

 private:
  drevmark::Console& console_;
  std::string text_;
};

/// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace drevbank
