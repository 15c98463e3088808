/// The services of the system a run works with, gathered so that the driver takes them as
/// one argument and tests can hand in their own.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace platform {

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

/// The console, file system and registry of the machine the tool runs on, together.
inline Platform SystemPlatform() { return {SystemConsole(), SystemFileSystem(), SystemRegistry()}; }

/// A file system whose relative paths start from `root` instead of the current folder.
std::unique_ptr<FileSystem> NewFileSystem(std::string root);

/// The current folder's full path in UTF-8, as users see it; empty when it cannot be read.
std::string CurrentFolder();

}  // namespace platform
