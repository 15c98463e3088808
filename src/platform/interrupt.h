/// Ctrl+C, and the system's request that a run end (SIGINT and SIGTERM; on Windows the
/// console's Ctrl+C and Ctrl+Break), turned from an end on the spot into a stop where nothing
/// is left half done. While an `InterruptWatch` lives, such a request only notes that it came
/// (the handler does nothing else); the run looks at that note at its stop points
/// (`StopIfInterrupted`): between the steps of long work (every step of a `ProgressScope`) and
/// just before a change is decided, where stopping rolls everything back as any failure does.
/// There is no stop point once a change is decided: the run finishes it and then says that
/// the interrupt came. Without a watch the system's own handling stands (drevmark's, whose
/// console protocol knows no interrupt).
#pragma once

#include <string>

#include "platform/tool_error.h"

namespace platform {

/// A run stopped at a stop point; its message is the line the user is shown.
class Interrupted : public ToolError {
 public:
  explicit Interrupted(const std::string& message = "stopped: nothing was changed")
      : ToolError(ErrorKind::Interrupted, message) {}
};

/// Notes interrupts instead of letting them end the process, for as long as it lives (with
/// others alive at once, for as long as any does). When the last ends, the system's handling
/// is back and a noted interrupt is forgotten.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

/// Notes an interrupt, as Ctrl+C does while a watch lives; safe in a signal handler.
void RequestInterrupt() noexcept;
/// Whether an interrupt was noted.
bool InterruptRequested() noexcept;
/// A stop point: raises `Interrupted` once an interrupt was noted.
void StopIfInterrupted();

}  // namespace platform
