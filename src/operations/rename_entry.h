/// The rename (`-ren`): gives a sound of the bank a new number, moving its entry to the slot
/// that keeps the table in order. On the play-by-play bank an entry that crosses 800 moves
/// one unit of count between categories 1 and 3; on NHL 2002 its sound header takes the new
/// number too. The container changes at one instant through a working copy.
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

void RenameEntry(RunState& state);

}  // namespace drevmark
