/// The category argument of the classic command line: turns argument 5 into `TargetCode`
/// and `SourceCode` by the engine's category rules and refuses a category that the
/// edition does not have.
#pragma once

#include "bank/category_codes.h"
#include "drevmark/run_state.h"

namespace drevmark {

void ResolveCategory(RunState& state);

}  // namespace drevmark
