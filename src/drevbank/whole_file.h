/// Writing a file whole or not at all, for the files a command writes outside the banks
/// (export's and encode's): the content goes into a new file beside
/// the target, which then replaces it with one rename, so an interrupted write never leaves
/// half a file. Also the path of a file in a folder as these writes are given it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace drevbank {

/// When a written file reaches the disk: before its rename, or with the other files of its
/// folder at the end (`FileSystem::FlushFiles`), for the many files of an export.
enum class Flush { Now, Later };

/// Writes the file `path` whole or not at all: `fill` writes its content into a new file
/// beside it, which then replaces `path` with one rename; on any failure the new file is
/// deleted and `path` is as it was.
void WriteFile(platform::FileSystem& files, const std::string& path,
               const std::function<void(platform::FileStream&)>& fill, Flush flush = Flush::Now);
/// Writes `bytes` as the file `path`, whole or not at all.
void WriteWhole(platform::FileSystem& files, const std::string& path,
                const std::vector<unsigned char>& bytes, Flush flush = Flush::Now);
/// Writes `count` bytes of `source` from `at` as the file `path`, whole or not at all.
void CopyWhole(platform::FileSystem& files, const std::string& path, platform::FileStream& source,
               std::uint64_t at, std::uint64_t count, Flush flush = Flush::Now);

/// `folder` + "\" + `name`, or `name` alone for the current folder.
std::string PathIn(const std::string& folder, const std::string& name);

}  // namespace drevbank
