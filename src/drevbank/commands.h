/// drevbank's commands, one file each: every command takes the request its parser read (its
/// own type, declared in its header with the parser), the shared options (`RunOptions`), the
/// system's services and the output, and returns the exit code. The command table
/// (`command_table.cpp`) names each one's parser and function, and the run calls them
/// through the table. What a command computes is a value declared beside its file (list.h,
/// info.h, edits.h …) with its renderers; `serve` and `apply` reuse those values and the
/// functions that compute them, not these.
/// `serve` itself is a library of its own in serve/ (the only one that sees Boost and the
/// sockets) whose headers drevbank's own code does not see; the program's entry point, which
/// links both, hands its function to the run.
#pragma once

#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/run.h"
#include "platform/platform.h"

namespace drevbank {

/// A result as the command line asks for it: JSON with --json, else text.
template <class Result>
void Render(const Result& result, const RunOptions& options, Output& out) {
  if (options.json) {
    out.Line(RenderJson(result));
  } else {
    RenderText(result, out);
  }
}

}  // namespace drevbank
