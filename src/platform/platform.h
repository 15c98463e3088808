/// The services of the system a run works with, gathered so that the driver takes them as
/// one argument and tests can hand in their own.
#pragma once

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace drevmark {

struct Platform {
  Console& console;
  FileSystem& files;
  Registry& registry;
};

/// The console and file system of the machine the tool runs on, relative to the current
/// folder.
Console& SystemConsole();
FileSystem& SystemFileSystem();
Registry& SystemRegistry();

}  // namespace drevmark
