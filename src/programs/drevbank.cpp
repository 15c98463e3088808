// The entry point of drevbank: hands the command line, the system's console and files and the
// serve command (a front end of its own) to the run and ends with its exit code.
#include "drevbank/run.h"
#include "drevbank/serve/serve.h"
#include "platform/program_arguments.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  platform::Platform platform = platform::SystemPlatform();
  return drevbank::Run(platform::ProgramArguments(argc, argv), platform, serve::Serve);
}
