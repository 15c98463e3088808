/// drevbank's commands, one file each: every command takes the request read from the
/// command line, the system's services and the output, and returns the exit code. The
/// command table (`command_table.cpp`) holds each one's function, and the run calls it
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
void Render(const Result& result, const Request& request, Output& out) {
  if (request.json) {
    out.Line(RenderJson(result));
  } else {
    RenderText(result, out);
  }
}

int List(const Request& request, platform::Platform& platform, Output& out);
int Info(const Request& request, platform::Platform& platform, Output& out);
int Play(const Request& request, platform::Platform& platform, Output& out);
int Export(const Request& request, platform::Platform& platform, Output& out);
int Verify(const Request& request, platform::Platform& platform, Output& out);
int Encode(const Request& request, platform::Platform& platform, Output& out);
/// delete, replace, add and rename: one edit, committed at once.
int EditCommand(const Request& request, platform::Platform& platform, Output& out);
int Apply(const Request& request, platform::Platform& platform, Output& out);
int History(const Request& request, platform::Platform& platform, Output& out);
int Undo(const Request& request, platform::Platform& platform, Output& out);
int Compact(const Request& request, platform::Platform& platform, Output& out);

}  // namespace drevbank
