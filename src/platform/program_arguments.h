/// A program's command line as UTF-8 words, without the program's name, and the entry point
/// that hands it over: on Windows the arguments arrive in UTF-16 (`wmain`) and are carried as
/// UTF-8 inside, so names outside ASCII work; elsewhere they are taken as they come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv);
#else
std::vector<std::string> ProgramArguments(int argc, char** argv);
#endif

/// The value of the environment variable `name` as UTF-8 (on Windows read in UTF-16); empty
/// when it is not set.
std::string EnvironmentValue(const char* name);

/// What `PROGRAM_MAIN` calls: the arguments and the system's console, files and registry,
/// and `run`'s result as the exit code.
template <class Char, class Run>
int RunProgram(int argc, Char** argv, Run run) {
  Platform platform = SystemPlatform();
  return run(ProgramArguments(argc, argv), platform);
}

}  // namespace platform

/// Defines the program's entry point (`wmain` on Windows, `main` elsewhere), which calls
/// `run(arguments, platform)` and ends with its result.
#ifdef _WIN32
#define PROGRAM_MAIN(run) \
  int wmain(int argc, wchar_t** argv) { return ::platform::RunProgram(argc, argv, run); }
#else
#define PROGRAM_MAIN(run) \
  int main(int argc, char** argv) { return ::platform::RunProgram(argc, argv, run); }
#endif
