// The entry point of drevbank: hands the command line, the system's console and files and the
// serve command (a front end of its own) to the run and ends with its exit code.
#include <utility>

#include "drevbank/run.h"
#include "drevbank/serve/serve.h"
#include "platform/program_arguments.h"

namespace {

int RunDrevbank(std::vector<std::string> arguments, platform::Platform& platform) {
  // A replaced container's or a pruned state's space is given back after the run has
  // reported, as drevmark does; serve runs on, so it gives each back at once.
  const bool ends = arguments.empty() || arguments.front() != "serve";
  if (ends) platform.files.DeferFreeing();
  const int code = drevbank::Run(std::move(arguments), platform, serve::Serve);
  if (ends) platform.files.FreeDeferred();
  return code;
}

}  // namespace

PROGRAM_MAIN(RunDrevbank)
