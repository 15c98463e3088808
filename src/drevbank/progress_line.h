/// drevbank's progress line: one line on standard error — what runs, steps done of all, and
/// steps a second — redrawn in place at most ten times a second and cleared when the work
/// ends. Shown only on a terminal, only for work that lasts (after half a second), and never
/// with --quiet, so pipes, files and scripts see nothing of it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/progress.h"

namespace drevbank {

class ProgressLine : public platform::Progress {
 public:
  using Clock = std::chrono::steady_clock;

  /// Draws on `console`'s standard error when `shown`; `now` tells the time (tests pass
  /// their own clock).
  ProgressLine(platform::Console& console, bool shown,
               std::function<Clock::time_point()> now = Clock::now);
  ~ProgressLine() override;

  void Begin(std::string_view what, std::uint64_t total) override;
  void Step(std::uint64_t done) override;
  void End() override;
  /// Takes the line off the screen until the next step, so that another message can be
  /// written on standard error.
  void Clear();

 private:
  platform::Console& console_;
  bool shown_;
  std::function<Clock::time_point()> now_;
  std::string what_;
  std::uint64_t total_ = 0;
  Clock::time_point start_{};
  Clock::time_point drawn_{};
  std::size_t width_ = 0;  // of the line on the screen; 0 when none is
  bool active_ = false;
};

}  // namespace drevbank
