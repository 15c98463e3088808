// The entry point of drevmark: hands the command line and the system's console, files and
// registry to the run and ends with its exit code.
#include <utility>

#include "drevmark/run.h"
#include "platform/program_arguments.h"

namespace {

int RunDrevmark(std::vector<std::string> arguments, platform::Platform& platform) {
  // The replaced container's space is given back after the run has reported.
  platform.files.DeferFreeing();
  const int code = drevmark::Run(std::move(arguments), platform);
  platform.files.FreeDeferred();
  return code;
}

}  // namespace

PROGRAM_MAIN(RunDrevmark)
