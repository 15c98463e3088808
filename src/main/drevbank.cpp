// drevbank's run, handed the command line and the system by the shared entry point, with the
// serve command (a front end of its own, which drevbank's commands do not include).
#include "drevbank/run.h"
#include "main/entry_point.h"
#include "serve/serve.h"

int ProgramRun(std::vector<std::string> arguments, platform::Platform& platform) {
  return drevbank::Run(arguments, platform, serve::Serve);
}
