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
#include "platform/tool_error.h"

namespace drevmark {

/// Thrown to end the run once its refusal has been shown: a refusal of the one error type,
/// so the exit code comes from the same map as every other error's. The driver closes the
/// streams on the way out and returns that code.
class RunStopped : public platform::ToolError {
 public:
  RunStopped() : ToolError(platform::ErrorKind::Refused, "the run stopped after its message") {}
};

void Progress(platform::Console& console, std::string_view text);
void Done(platform::Console& console);

/// The one way the tool refuses: the lines, an empty line, the pause, then the end of
/// the run with the refusal's exit code.
[[noreturn]] void StopWithMessage(platform::Console& console,
                                  std::span<const std::string_view> lines);
[[noreturn]] inline void StopWithMessage(platform::Console& console,
                                         std::initializer_list<std::string_view> lines) {
  StopWithMessage(console, std::span<const std::string_view>(lines.begin(), lines.size()));
}

/// The engine's refusal as the tool has always worded it, then the end of the run; an audio
/// bank that cannot take an import's data raises a damaged-file failure instead, which the
/// run reports as any other.
[[noreturn]] void StopWithRefusal(platform::Console& console, const bank::Refusal& refused);

/// The report of an unchecked failure on standard error; `more`, where given, is a line of
/// its own after the message.
void ReportFailure(platform::Console& console, const char* kind, std::string_view message,
                   const void* address, std::string_view more = {});

}  // namespace drevmark
