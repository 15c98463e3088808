/// The working copy through which every change to a container is made. Edits go to a new
/// file beside the container whose name begins with "~pv"; `Commit` flushes it and makes it
/// the container with one rename, so the container changes at one instant and is never
/// seen half-edited. A working copy that is not committed is deleted.
#pragma once

#include <memory>

#include "platform/file_system.h"

namespace drevmark {

inline constexpr std::string_view kWorkingCopyPrefix = "~pv";

class WorkingCopy {
 public:
  /// `container` is the caller's open stream on the container; after a commit it holds a
  /// stream on the new content.
  WorkingCopy(FileSystem& files, std::unique_ptr<FileStream>& container)
      : files_(files), container_(container) {}
  ~WorkingCopy() { Discard(); }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  /// The content as edited so far: the working file once one exists, else the container.
  FileStream& Current() { return working_ ? *working_ : *container_; }
  bool HasFile() const { return working_ != nullptr; }
  /// The working file; only valid once it exists.
  FileStream& File() { return *working_; }

  /// Starts a new working file beside the container; null when none can be made.
  std::unique_ptr<FileStream> NewFile() {
    return files_.CreateTemporary(*container_, kWorkingCopyPrefix);
  }
  /// Makes `file` the working file, deleting the one it replaces.
  void Adopt(std::unique_ptr<FileStream> file);
  /// Deletes a file that never became the working file.
  void Drop(std::unique_ptr<FileStream> file) noexcept { files_.Discard(std::move(file)); }

  /// Makes the working file the container; false, with the container unchanged, when it
  /// cannot. Without a working file there is nothing to do.
  bool Commit();
  /// Deletes the working file, if any.
  void Discard() noexcept;

 private:
  FileSystem& files_;
  std::unique_ptr<FileStream>& container_;
  std::unique_ptr<FileStream> working_;
};

}  // namespace drevmark
