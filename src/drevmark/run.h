/// One run of the tool: checks the argument count and finds the game folder's edition, then
/// hands the command to the engine's one edit path (`FolderEdit`) and shows the steps it
/// reports and the refusals it raises in the console protocol. Every way a run ends comes
/// back here as an exit code, with the streams closed.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace drevmark {

int Run(std::vector<std::string> arguments, platform::Platform& platform);

}  // namespace drevmark
