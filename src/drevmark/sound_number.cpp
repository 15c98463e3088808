#include "bank/int_conversion.h"
#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "drevmark/run_state.h"

namespace drevmark {

namespace {

// An entry stores its number in 16 bits, so a number outside 0 … 65535 would be stored
// as another number than the one the user gave.
std::int32_t CheckedNumber(RunState& state, std::optional<std::int32_t>& cache,
                           std::size_t position) {
  if (!cache) {
    std::int32_t number = ConvertIntegerOrFail(state.Arg(position));
    if (number < 0 || number > 65535) {
      StopWithMessage(state.platform.console, {text::kNumberRange});
    }
    cache = number;
  }
  return *cache;
}

}  // namespace

std::int32_t RequestedNumber(RunState& state) { return CheckedNumber(state, state.NewId, 4); }

std::int32_t OldNumber(RunState& state) { return CheckedNumber(state, state.OldId, 3); }

}  // namespace drevmark
