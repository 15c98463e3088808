/// `drevbank serve`, the banks in the user's browser: the command that runs the HTTP server
/// over drevbank's commands. It lives apart from the other commands so that only the program
/// (and the tests of the server) link the HTTP library; drevbank's main hands it to the run.
#pragma once

#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/run.h"
#include "platform/platform.h"

namespace serve {

/// Serves the game folder's banks until Ctrl+C or the page's Quit; the exit code.
int Serve(const drevbank::ParsedCommand& command, platform::Platform& platform,
          drevbank::Output& out);

}  // namespace serve
