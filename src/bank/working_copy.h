/// The working copy through which every change to a container is made. Edits go to a new
/// file beside the container whose name begins with "~pv"; `Commit` (or the change that
/// holds the copy, folder_change.h) flushes it and makes it the container with one rename, so
/// the container changes at one instant and is never seen half-edited. A working copy that is not
/// committed is deleted. Each working file is a `WorkingFile`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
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

class WorkingCopy {
 public:
  /// `container` is the caller's open stream on the container; after a commit it holds a
  /// stream on the new content.
  /// `prefix` begins the working file's name: a working copy that a two-file commit renames
  /// takes that commit's prefix.
  WorkingCopy(platform::FileSystem& files, std::unique_ptr<platform::FileStream>& container,
              std::string_view prefix = kWorkingCopyPrefix)
      : files_(files), container_(container), prefix_(prefix) {}
  ~WorkingCopy() { Discard(); }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  /// The content as edited so far: the working file once one exists, else the container.
  platform::FileStream& Current() { return working_ ? *working_ : *container_; }
  bool HasFile() const { return static_cast<bool>(working_); }
  /// The working file; only valid once it exists.
  platform::FileStream& File() { return *working_; }

  /// Starts a new working file beside the container, deleted unless it is adopted; none
  /// when none can be made.
  platform::WorkingFile NewFile() {
    return platform::WorkingFile::BesideOpen(files_, *container_, prefix_);
  }
  /// Makes `file` the working file, deleting the one it replaces.
  void Adopt(platform::WorkingFile file);

  /// Makes the working file the container; false, with the container unchanged, when it
  /// cannot. Without a working file there is nothing to do.
  bool Commit();
  /// The working file, for a change that publishes it itself (folder_change.h).
  platform::WorkingFile& Working() { return working_; }
  /// Deletes the working file, if any.
  void Discard() noexcept;

 private:
  platform::FileSystem& files_;
  std::unique_ptr<platform::FileStream>& container_;
  std::string_view prefix_;
  platform::WorkingFile working_;
};

}  // namespace bank
