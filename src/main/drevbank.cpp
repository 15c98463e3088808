// The entry point of drevbank: hands the command line, the system's console and files and the
// serve command (a front end of its own) to the run and ends with its exit code. On Windows the
// arguments arrive in UTF-16 and are carried as UTF-8 inside, so names outside ASCII work.
#include "drevbank/run.h"
#include "serve/serve.h"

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
  return drevbank::Run(arguments, platform, serve::Serve);
}
