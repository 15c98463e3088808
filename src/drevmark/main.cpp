// The entry point: hands the command line and the system's console, files and registry to
// the run and ends with its exit code. On Windows the arguments arrive in UTF-16 and are
// carried as UTF-8 inside, so names outside ASCII work.
#include "drevmark/run.h"

#ifdef _WIN32
#include "platform/win32_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::Narrow(argv[i]));
#else
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
  platform::Platform platform{platform::SystemConsole(), platform::SystemFileSystem(),
                              platform::SystemRegistry()};
  // The replaced container's space is given back after the run has reported.
  platform.files.DeferFreeing();
  const int code = drevmark::Run(std::move(arguments), platform);
  platform.files.FreeDeferred();
  return code;
}
