// drevmark's run, handed the command line and the system by the shared entry point.
#include "drevmark/run.h"
#include "main/entry_point.h"

int ProgramRun(std::vector<std::string> arguments, platform::Platform& platform) {
  // The replaced container's space is given back after the run has reported.
  platform.files.DeferFreeing();
  const int code = drevmark::Run(std::move(arguments), platform);
  platform.files.FreeDeferred();
  return code;
}
