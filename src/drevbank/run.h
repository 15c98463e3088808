/// One run of drevbank: reads the command line, finds the edition in the game folder and
/// carries out the command through the engine. Plain lines go to standard output, errors
/// to standard error as "drevbank: <message>". Exit codes: 0 done, 1 a failure (an
/// unreadable or damaged file, a write error; verify: an error found), 2 refused (usage, an
/// unknown bank or number, a file that exists without --force), 130 stopped by Ctrl+C (one
/// line says whether anything was changed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/platform.h"
#include "platform/tool_error.h"

namespace drevbank {

using platform::kExitFailure;  // the exit codes: platform/tool_error.h
using platform::kExitInterrupted;
using platform::kExitRefused;
using platform::kExitSuccess;

/// A command: the request its parser read, the system's services and the output in, the exit
/// code out.
using CommandFunction = int (*)(const ParsedCommand& command, platform::Platform& platform,
                                Output& out);

/// serve: the port asked for (0, or none, a free one) and whether to open no browser. Its
/// parser is the command table's; its function lives with the server.
struct ServeRequest {
  std::optional<std::uint16_t> port;
  bool noBrowser = false;
};

/// `serve` is the command of another library (it brings the HTTP server): the program passes
/// it; a run without it refuses `serve` as a command this build does not have.
int Run(const std::vector<std::string>& arguments, platform::Platform& platform,
        CommandFunction serve = nullptr);

}  // namespace drevbank
