/*
 * Converts and range-checks a sound-number argument when it is first asked for and keeps it in
 * `RunState`, so a bad number is refused at that step and later calls return the stored value.
 */
#include "bank/index_format.h"
#include "bank/int_conversion.h"
#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "drevmark/run_state.h"

namespace drevmark {

namespace {

std::int32_t CheckedNumber(RunState& state, std::optional<std::int32_t>& cache,
                           std::size_t position) {
  if (!cache) {
    std::int32_t number = ConvertIntegerOrFail(state.Arg(position));
    if (!IsSoundNumber(number)) {
      StopWithMessage(state.platform.console, {text::kNumberRange});
    }
    // Stored only after the range check, so a number out of range is never cached.
    cache = number;
  }
  return *cache;
}

}  // namespace

std::int32_t RequestedNumber(RunState& state) { return CheckedNumber(state, state.NewId, 4); }

std::int32_t OldNumber(RunState& state) { return CheckedNumber(state, state.OldId, 3); }

}  // namespace drevmark
