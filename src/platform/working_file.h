/// A new file made beside its target under a working name, then either published (flushed
/// and made the target with one rename) or discarded, as git's lockfile is: the target never
/// shows a half-written file, and a working file that is not published is deleted on every
/// path out of its owner's scope, an exception included. A file that a commit of several
/// files is to rename is closed first (`Close`), and removed by its name unless it was handed
/// over (`Release`).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace platform {

class WorkingFile {
 public:
  /// No file.
  WorkingFile() = default;
  /// Takes over `stream` (none: no file), a file to delete unless it is published.
  WorkingFile(FileSystem& files, std::unique_ptr<FileStream> stream)
      : files_(&files), stream_(std::move(stream)) {}
  /// A new file in the folder of the path `target` whose name begins with `prefix` (see
  /// `FileSystem::CreateBeside`); no file when none can be made.
  static WorkingFile Beside(FileSystem& files, std::string_view target, std::string_view prefix) {
    return WorkingFile(files, files.CreateBeside(target, prefix));
  }
  /// A new file beside the open file `target`, with its permissions (see
  /// `FileSystem::CreateTemporary`); no file when none can be made.
  static WorkingFile BesideOpen(FileSystem& files, const FileStream& target,
                                std::string_view prefix) {
    return WorkingFile(files, files.CreateTemporary(target, prefix));
  }
  /// A closed file of the name `path` (such as a second name of a kept file), removed by
  /// its name unless it is released; none for an empty path.
  static WorkingFile Closed(FileSystem& files, std::string path);

  ~WorkingFile() { Discard(); }
  WorkingFile(WorkingFile&& other) noexcept;
  WorkingFile& operator=(WorkingFile&& other) noexcept;
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;

  /// Whether there is a file, open or closed.
  explicit operator bool() const { return stream_ != nullptr || !closed_.empty(); }
  /// Whether the file is open; a closed one goes by `ClosedName`.
  bool IsOpen() const { return stream_ != nullptr; }
  const std::string& ClosedName() const { return closed_; }
  /// The open file.
  FileStream& operator*() const { return *stream_; }
  FileStream* operator->() const { return stream_.get(); }

  /// Gives the open file the name `path` (see `FileSystem::Publish`, `PublishNew`,
  /// `PublishLater`): true, and no file is left; false, and the file is still here.
  bool Publish(std::string_view path) { return files_->Publish(stream_, path); }
  bool PublishNew(std::string_view path) { return files_->PublishNew(stream_, path); }
  bool PublishLater(std::string_view path) { return files_->PublishLater(stream_, path); }
  /// Makes the open file the content of `target`'s file (see `FileSystem::Replace`): true,
  /// `target` holds the stream on the new content and no file is left; false, and both are
  /// as they were.
  bool Replace(std::unique_ptr<FileStream>& target) { return files_->Replace(target, stream_); }

  /// Flushes and closes the open file; its name. Until it is released, the file is removed
  /// by that name.
  std::string Close();
  /// Opens the closed file again for writing, still to be deleted unless it is published; a
  /// failure to open it raises, and the file is still removed by its name.
  void Reopen();
  /// Hands the closed file over to whoever renames or removes it; its name.
  std::string Release() noexcept;
  /// Hands the open file over to the caller, who publishes or discards it from now on.
  std::unique_ptr<FileStream> Take() noexcept { return std::move(stream_); }
  /// Deletes the file, if any.
  void Discard() noexcept;

 private:
  FileSystem* files_ = nullptr;
  std::unique_ptr<FileStream> stream_;
  std::string closed_;  // the name of a closed file not yet released
};

}  // namespace platform
