/// A program's command line as UTF-8 words, without the program's name: on Windows the
/// arguments arrive in UTF-16 (`wmain`) and are carried as UTF-8 inside, so names outside
/// ASCII work; elsewhere they are taken as they come.
#pragma once

#include <string>
#include <vector>

namespace platform {

#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t** argv);
#else
std::vector<std::string> ProgramArguments(int argc, char** argv);
#endif

}  // namespace platform
