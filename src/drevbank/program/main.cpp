// The entry point of drevbank: hands the command line, the system's console and files and the
// serve command (a front end of its own) to the run and ends with its exit code.
#include <utility>

#include "drevbank/run.h"
#include "drevbank/serve/serve.h"
#include "platform/program_arguments.h"

namespace {

int RunDrevbank(std::vector<std::string> arguments, platform::Platform& platform) {
  return drevbank::Run(std::move(arguments), platform, serve::Serve);
}

}  // namespace

PROGRAM_MAIN(RunDrevbank)
