/*
 * Turns the system's command line and environment variables into strings the program owns,
 * converting from UTF-16 on Windows.
 */
#include "platform/program_arguments.h"

#include <cstdlib>

#ifdef _WIN32
#include "platform/win32_text.h"
#endif

namespace platform {

#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Narrow(argv[i]));
  return arguments;
}
#else
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Skips `argv[0]`, the program's name; the range relies on `argc` being at least 1.
  return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

// A variable set to nothing gives the same result as one not set.
std::string EnvironmentValue(const char* name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(Widen(name).c_str());
  return value ? Narrow(value) : std::string();
#else
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
#endif
}

}  // namespace platform
