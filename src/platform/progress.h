/// How far a long piece of work has come (an export of a whole bank, a long script, the
/// check of a big bank, the encoding of a long recording): the engine counts its steps
/// through this interface, and a front end decides whether and how to show them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/interrupt.h"

namespace platform {

class Progress {
 public:
  virtual ~Progress() = default;
  /// Work of `total` steps begins; `what` names it ("exporting sounds").
  virtual void Begin(std::string_view what, std::uint64_t total) = 0;
  /// `done` of the steps are finished.
  virtual void Step(std::uint64_t done) = 0;
  /// The work is over, done or failed.
  virtual void End() = 0;
};

/// Progress that nobody watches.
Progress& NoProgress();

/// Begins work on `progress` and ends it when it goes out of scope, however it is left. Each
/// step is a stop point (interrupt.h): an interrupt noted before it raises `Interrupted`
/// there, so work counts its steps only where stopping leaves nothing half done.
class ProgressScope {
 public:
  ProgressScope(Progress& progress, std::string_view what, std::uint64_t total)
      : progress_(progress) {
    progress_.Begin(what, total);
  }
  ~ProgressScope() { progress_.End(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  void Step(std::uint64_t done) {
    StopIfInterrupted();
    progress_.Step(done);
  }

 private:
  Progress& progress_;
};

}  // namespace platform
