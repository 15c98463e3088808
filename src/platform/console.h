/// The console the tool talks through: standard output for all text, standard error for
/// the failure report, standard input only for the pause. Every write is flushed at once
/// so the user sees the step that is running.
#pragma once

#include <string_view>

namespace platform {

/// The line end of plain text output on this platform.
#ifdef _WIN32
inline constexpr std::string_view kNativeLineEnd = "\r\n";
#else
inline constexpr std::string_view kNativeLineEnd = "\n";
#endif

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view text) = 0;
  virtual void WriteError(std::string_view text) = 0;
  /// Reads one line of standard input; returns at Enter or at the end of the input.
  virtual void WaitForEnter() = 0;
  /// Whether standard error is a terminal a person watches (not a file or a pipe), where a
  /// line may be redrawn in place.
  virtual bool ErrorIsTerminal() { return false; }
};

}  // namespace platform
