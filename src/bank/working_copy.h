/// The working files through which every change to a container is made: a new file beside
/// the container whose name begins with "~pv" (or, for a commit of several files, "~pc",
/// pair_commit.h), which the change that holds it (change.h) flushes and makes the
/// container with one rename, so the container changes at one instant and is never seen
/// half-edited; one that is not made current is deleted. Each is a `WorkingFile`. Here are
/// their names, the copy of a file with other names that a change makes before it changes
/// the file, and the working files that killed runs left.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/working_file.h"

namespace bank {

inline constexpr std::string_view kWorkingCopyPrefix = "~pv";

/// Whether the open file has another name (a hard link, as a folder copied with `cp -al`
/// has), or is reached through a symbolic link (two game folders that share one bank):
/// changed in place, it would change the other name's file too.
bool HasOtherNames(platform::FileSystem& files, platform::FileStream& file);
/// A working file beside `file` holding its first `count` bytes, to be changed instead of
/// it and then put in its place; raises a failure that names `shown` when none can be made.
platform::WorkingFile CopyBeside(platform::FileSystem& files, platform::FileStream& file,
                                 std::uint64_t count, const std::string& shown);

/// A working file that no running program holds: a run that was killed or stopped left it.
struct LeftWorkingFile {
  std::string path;  // in the games' form
  std::uint64_t size = 0;
};
/// The files of the folder `folder` ("" for the game folder) whose names begin with one of
/// `prefixes` and that no running program holds (each is opened for exclusive use to tell,
/// without waiting for one that is held); none when the folder cannot be read.
std::vector<LeftWorkingFile> LeftWorkingFiles(platform::FileSystem& files, std::string_view folder,
                                              std::initializer_list<std::string_view> prefixes);

}  // namespace bank
