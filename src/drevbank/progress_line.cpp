/*
 * Turns step counts into one console line that is overwritten in place. Begin starts the clock,
 * Step draws when enough time has passed, and End wipes the line and silences later steps until
 * another Begin. They share width_, the number of characters to blank.
 */
#include "drevbank/progress_line.h"

#include <cstdio>

namespace drevbank {

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(platform::Console& console, bool shown,
                           std::function<Clock::time_point()> now)
    : console_(console), shown_(shown), now_(std::move(now)) {}

ProgressLine::~ProgressLine() {
  // An exception leaving a destructor would end the program, so a failed write is dropped.
  try {
    Clear();
  } catch (...) {
  }
}

void ProgressLine::Begin(std::string_view what, std::uint64_t total) {
  Clear();
  what_ = what;
  total_ = total;
  start_ = now_();
  active_ = true;
}

void ProgressLine::Step(std::uint64_t done) {
  if (!shown_ || !active_) return;
  const Clock::time_point now = now_();
  if (now - start_ < kFirstDraw || (width_ > 0 && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.0f", seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
  std::string line =
      what_ + " " + std::to_string(done) + "/" + std::to_string(total_) + ", " + rate + "/s";
  // Spaces over what is left of a longer line before; "\r" starts the line again.
  if (line.size() < width_) line.append(width_ - line.size(), ' ');
  console_.WriteError("\r" + line);
  // Padding counts too: 28 characters drawn over 34 keep the width at 34.
  width_ = line.size();
}

void ProgressLine::End() {
  Clear();
  active_ = false;
}

void ProgressLine::Clear() {
  if (width_ == 0) return;
  console_.WriteError("\r" + std::string(width_, ' ') + "\r");
  width_ = 0;
}

}  // namespace drevbank
