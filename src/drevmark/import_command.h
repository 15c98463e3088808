/// The import (`-add`) on the classic console: each step of the engine's import between its
/// progress text and "Done" — the format check, the working copy with the new entry and
/// header, the `HeaderId` of the `.hdr` input, the audio data, the commit.
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

void ImportSound(RunState& state);

}  // namespace drevmark
