/*
 * Copies the arguments from entry 1 on, so an `argc` of 1 gives an empty list; on Windows each one
 * passes through `Narrow`.
 */
#include "platform/program_arguments.h"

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
  return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

}  // namespace platform
