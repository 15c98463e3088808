/// The one way the tool reaches the disk. Paths are given in the games' own form,
/// relative to the game folder and with "\" between folder and file; each platform maps
/// them to its own form (on Linux "/" and, where a name does not exist as written, a
/// match that ignores case, since the games' own platform ignores case). Tests substitute
/// an implementation that fails a chosen operation.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_stream.h"

namespace drevmark {

enum class Access { Read, ReadWrite };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Whether the path names an existing file; a folder does not count.
  virtual bool FileExists(std::string_view path) = 0;
  virtual bool IsReadOnly(std::string_view path) = 0;
  /// Clears the read-only attribute and keeps every other attribute; false on failure.
  virtual bool ClearReadOnly(std::string_view path) = 0;
  /// Opens an existing file for exclusive use, or raises a "FileOpenError" failure.
  virtual std::unique_ptr<FileStream> Open(std::string_view path, Access access) = 0;
  /// Creates a new, empty file whose name begins with `prefix` in the folder of
  /// `besides`, for exclusive use, with the permissions of `besides`; null when no such
  /// file can be made.
  virtual std::unique_ptr<FileStream> CreateTemporary(const FileStream& besides,
                                                      std::string_view prefix) = 0;
  /// Makes `replacement`'s content the content of `target`'s file with one rename, after
  /// flushing it to disk. On success `target` is a stream on the target's name holding the
  /// new content; on failure (false) both files are as they were.
  virtual bool Replace(std::unique_ptr<FileStream>& target,
                       std::unique_ptr<FileStream>& replacement) = 0;
  /// Creates a new, empty file in the folder of `path` whose name begins with `prefix`, for
  /// exclusive use; null when none can be made. `Publish` then gives it `path`'s name.
  virtual std::unique_ptr<FileStream> CreateBeside(std::string_view path,
                                                   std::string_view prefix) = 0;
  /// Flushes `file` (made by `CreateBeside`) to disk and renames it to `path`, replacing a
  /// file of that name, and closes it; false, with `file` unchanged, when it cannot.
  virtual bool Publish(std::unique_ptr<FileStream>& file, std::string_view path) = 0;
  /// Creates the folder `path` and any missing folder above it; false when it cannot.
  virtual bool MakeFolder(std::string_view path) = 0;
  /// Closes and deletes a file the tool created; failures are ignored.
  virtual void Discard(std::unique_ptr<FileStream> stream) noexcept = 0;
  /// How a path is shown to the user.
  virtual std::string DisplayForm(std::string_view path) const = 0;
};

}  // namespace drevmark
