/// The failures that end a run without being handled by the tool itself: a stream
/// that cannot be opened, a read or write that moves fewer bytes than asked, a number
/// that does not convert, a damaged game file. Each carries the name of its kind and the
/// code address where it was raised, which the driver prints in its failure report.
#pragma once

#include <stdexcept>
#include <string>

namespace drevmark {

class Failure : public std::runtime_error {
 public:
  Failure(const char* kind, const std::string& message, const void* address = nullptr)
      : std::runtime_error(message),
        kind_(kind),
        address_(address ? address : __builtin_return_address(0)) {}
  const char* Kind() const { return kind_; }
  const void* Address() const { return address_; }

 private:
  const char* kind_;
  const void* address_;
};

/// A file another program holds for its own use: a "FileOpenError" the run may wait out.
class FileBusy : public Failure {
 public:
  explicit FileBusy(const std::string& message, const void* address = nullptr)
      : Failure("FileOpenError", message, address ? address : __builtin_return_address(0)) {}
};

/// An exact read that moved fewer bytes than asked.
inline Failure StreamReadError() {
  return Failure("StreamReadError", "Stream read error", __builtin_return_address(0));
}
/// An exact write that moved fewer bytes than asked.
inline Failure StreamWriteError() {
  return Failure("StreamWriteError", "Stream write error", __builtin_return_address(0));
}

}  // namespace drevmark
