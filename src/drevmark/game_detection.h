/// The classic command line's game folder step: the installed edition, and from the
/// edition and the bank switch where the sound index and the audio bank lie; checks that
/// the files the command will write exist and makes them writable. On NHL 2002 it also
/// copies the game folder from one registry value into another.
#pragma once

#include "drevmark/run_state.h"

namespace drevmark {

/// The registry key of NHL 2002 under the local-machine hive.
inline constexpr std::string_view kNhl2002Key = "Software\\EA Sports\\NHL 2002";

void DetectGame(RunState& state);
void UpdateInstalledFrom(Registry& registry);
void ResolveFiles(RunState& state);

}  // namespace drevmark
