/// The "Parsing..." step both commands begin with: the engine's scan of the index, then the
/// slot for the requested number, refusing a number the target category already holds.
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

/// "Parsing...", the scan, "Done". Sets `Image`, `EntrySum`, `CategoryCount`, `Slot` and
/// `InsertPosition`.
void ParseIndex(RunState& state);

}  // namespace drevmark
