/// The rename (`-ren`) on the classic console: "Renaming...", the engine's rename of the
/// entry in the index image, the commit, "Done".
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

void RenameEntry(RunState& state);

}  // namespace drevmark
