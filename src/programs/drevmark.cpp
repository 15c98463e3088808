// The entry point of drevmark: hands the command line and the system's console, files and
// registry to the run and ends with its exit code.
#include "drevmark/run.h"
#include "platform/program_arguments.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  platform::Platform platform = platform::SystemPlatform();
  // The replaced container's space is given back after the run has reported.
  platform.files.DeferFreeing();
  const int code = drevmark::Run(platform::ProgramArguments(argc, argv), platform);
  platform.files.FreeDeferred();
  return code;
}
