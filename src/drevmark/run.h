/// One run of the tool: checks the argument count, the game folder and the arguments,
/// opens the container and the audio bank, scans the index and imports or renames. Every
/// way a run ends comes back here as an exit code, with the streams closed.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace drevmark {

int Run(std::vector<std::string> arguments, Platform& platform);

}  // namespace drevmark
