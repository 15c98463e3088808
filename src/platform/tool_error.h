/// `ToolError`, the one error type of both programs: every error that ends a run or answers
/// a request carries one of seven kinds, and the kind alone decides the exit code (here) and
/// the page's HTTP status (`ResponseToError`, in serve's http_api). The kinds: a command line or
/// request outside the grammar (usage); a request that cannot be carried out as asked, nothing
/// changed (refused); a file that does not hold what its own numbers announce (damaged); content
/// this tool cannot read (unsupported); a file that cannot be opened, read or written (I/O);
/// a file another program holds (busy); a run stopped by Ctrl+C (interrupted, interrupt.h). The
/// exceptions of each part derive from it: `Failure` (I/O, damaged, busy), `Refusal`, the front
/// end's usage errors and the sound part's errors.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

enum class ErrorKind { Usage, Refused, Damaged, Unsupported, Io, Busy, Interrupted };

class ToolError : public std::runtime_error {
 public:
  ToolError(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

inline constexpr int kExitSuccess = 0;
/// A failure: a damaged file, one that cannot be read or written, anything unforeseen.
inline constexpr int kExitFailure = 1;
/// A refusal: the request was not carried out, and nothing was changed.
inline constexpr int kExitRefused = 2;

/// A run stopped by an interrupt (Ctrl+C, or the system ending it), as shells count a run that
/// SIGINT ended: 128 + 2.
inline constexpr int kExitInterrupted = 130;

/// The exit code of a run that ends with an error of `kind`.
constexpr int ExitCode(ErrorKind kind) {
  if (kind == ErrorKind::Interrupted) return kExitInterrupted;
  return kind == ErrorKind::Usage || kind == ErrorKind::Refused ? kExitRefused : kExitFailure;
}

}  // namespace platform
