// drevmark's run, handed the command line and the system by the shared entry point.
#include "drevmark/run.h"
#include "main/entry_point.h"

int ProgramRun(std::vector<std::string> arguments, platform::Platform& platform) {
  return drevmark::Run(std::move(arguments), platform);
}
