/// Plain-text output of drevbank: lines with the platform's line end (its JSON is
/// json_writer.h's).
#pragma once

#include <string>
#include <string_view>

#include "drevbank/json_writer.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/progress.h"

namespace drevbank {

/// Collects output and writes it in one piece; long work reports its steps to `progress`.
class Output {
 public:
  explicit Output(platform::Console& console, platform::Progress& progress = platform::NoProgress())
      : console_(console), progress_(progress) {}
  ~Output() {
    try {
      Flush();
    } catch (...) {
    }
  }
  void Line(std::string_view text) {
    text_ += text;
    text_ += platform::kNativeLineEnd;
    if (text_.size() > (1 << 16)) Flush();
  }
  void Flush() {
    if (!text_.empty()) console_.Write(text_);
    text_.clear();
  }
  platform::Progress& progress() { return progress_; }

 private:
  platform::Console& console_;
  platform::Progress& progress_;
  std::string text_;
};

/// `count` and the noun, singular for one: "1 command", "2 commands".
inline std::string Counted(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

/// What a run says when a write found no room on the disk: the file it could not write and,
/// for a change that is all or nothing, that nothing was changed.
std::string DiskFullText(const platform::DiskFull& full, const platform::FileSystem& files,
                         bool allOrNothing);

}  // namespace drevbank
