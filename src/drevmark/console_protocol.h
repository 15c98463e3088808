/// How a run talks to the user: a progress step writes its text and, when it succeeds,
/// "Done" and a line end; a refusal writes its lines, an empty line and "Press Enter to
/// quit.", waits for Enter and ends the run; an unchecked failure is reported on standard
/// error. Line ends are CR LF on every platform. The engine's refusals are shown in the
/// tool's own words and frames.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "bank/refusal.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace drevmark {

/// Thrown to end the run; the driver closes the streams on the way out and returns the code.
struct RunEnd {
  int exitCode;
};

void Progress(Console& console, std::string_view text);
void Done(Console& console);

/// The one way the tool refuses: the lines, an empty line, the pause, then the end of
/// the run with the refusal's exit code.
[[noreturn]] void StopWithMessage(Console& console, std::span<const std::string_view> lines);
[[noreturn]] inline void StopWithMessage(Console& console,
                                         std::initializer_list<std::string_view> lines) {
  StopWithMessage(console, std::span<const std::string_view>(lines.begin(), lines.size()));
}

/// The engine's refusal as the tool has always worded it, then the end of the run.
[[noreturn]] void StopWithRefusal(Console& console, const Refusal& refused);

/// The report of an unchecked failure on standard error.
void ReportFailure(Console& console, const char* kind, std::string_view message,
                   const void* address);

}  // namespace drevmark
