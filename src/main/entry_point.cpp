#include "main/entry_point.h"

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
  return ProgramRun(std::move(arguments), platform);
}
