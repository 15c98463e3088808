/*
 * Hands out one shared object whose calls do nothing, so work can report its steps without a null
 * check.
 */
#include "platform/progress.h"

namespace platform {

namespace {

class Unwatched : public Progress {
 public:
  void Begin(std::string_view, std::uint64_t) override {}
  void Step(std::uint64_t) override {}
  void End() override {}
};

}  // namespace

Progress& NoProgress() {
  static Unwatched none;
  return none;
}

}  // namespace platform
