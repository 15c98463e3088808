/// The failures that end a run without being handled by the tool itself: a stream
/// that cannot be opened, a read or write that moves fewer bytes than asked, a number
/// that does not convert, a damaged game file. Each is a `ToolError` of its kind (I/O unless
/// said otherwise) and carries the name of the failure ("FileOpenError") and the code
/// address where it was raised, which drevmark prints in its failure report.
#pragma once

#include <string>
#include <utility>

#include "platform/tool_error.h"

namespace platform {

class Failure : public ToolError {
 public:
  Failure(const char* name, const std::string& message, const void* address = nullptr)
      : ToolError(ErrorKind::Io, message),
        name_(name),
        address_(address ? address : __builtin_return_address(0)) {}
  Failure(ErrorKind kind, const char* name, const std::string& message,
          const void* address = nullptr)
      : ToolError(kind, message),
        name_(name),
        address_(address ? address : __builtin_return_address(0)) {}
  const char* Name() const { return name_; }
  const void* Address() const { return address_; }

 private:
  const char* name_;
  const void* address_;
};

/// A file another program holds for its own use: a busy "FileOpenError" the run may wait
/// out.
class FileBusy : public Failure {
 public:
  explicit FileBusy(const std::string& message, const void* address = nullptr)
      : Failure(ErrorKind::Busy, "FileOpenError", message,
                address ? address : __builtin_return_address(0)) {}
};

/// A write that found no room left on the disk: a "StreamWriteError" like any other to
/// those that report it so, and it names the file written for those that say more.
class DiskFull : public Failure {
 public:
  DiskFull(std::string file, const void* address)
      : Failure("StreamWriteError", "Stream write error", address), file_(std::move(file)) {}
  /// The file being written, in the games' form.
  const std::string& File() const { return file_; }

 private:
  std::string file_;
};

/// How a full disk is told to a user: the file (as shown) that could not be written.
inline std::string DiskFullSentence(const std::string& shownFile) {
  return "the disk is full: " + shownFile + " could not be written";
}

/// Runs `write`, which writes a working file that is to become `file`: a full disk met there
/// is raised again as `file`'s, since the working file's name means nothing to a user and
/// the file is gone once the failure has rolled the change back.
template <class Write>
void NamingFullDisk(const std::string& file, Write&& write) {
  try {
    write();
  } catch (const DiskFull& full) {
    throw DiskFull(file, full.Address());
  }
}

/// An exact read that moved fewer bytes than asked.
inline Failure StreamReadError() {
  return Failure("StreamReadError", "Stream read error", __builtin_return_address(0));
}
/// An exact write that moved fewer bytes than asked.
inline Failure StreamWriteError() {
  return Failure("StreamWriteError", "Stream write error", __builtin_return_address(0));
}

}  // namespace platform
