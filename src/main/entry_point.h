/// The one entry point both programs share (`entry_point.cpp`): it reads the command line as
/// UTF-8 words (on Windows they arrive in UTF-16, so names outside ASCII work), gathers the
/// system's console, files and registry, and hands them to the program's run, which each
/// program defines in its own file; the run's result is the exit code.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

int ProgramRun(std::vector<std::string> arguments, platform::Platform& platform);
