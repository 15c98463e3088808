/// The import (`-add`): adds a sound, given as a `.hdr` + `.dat` pair, to a bank under a
/// number and category. It checks the header format against a sound of the category,
/// inserts the new entry in its slot, appends the header to the index and the audio data
/// to the bank, raises the counts and, on NHL 2002, updates the archive directory. The
/// container changes at one instant, after the audio data is safely in the bank; on any
/// failure before that the container is untouched and the bank is cut back to its length.
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

void ImportSound(RunState& state);

}  // namespace drevmark
