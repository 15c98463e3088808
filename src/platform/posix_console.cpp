// The console on POSIX systems: unbuffered writes to the standard descriptors, so every
// write is on the screen when it returns.
#include <errno.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/platform.h"

namespace platform {

namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Failure("ConsoleError", "Unable to write to the console");
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class PosixConsole : public Console {
 public:
  void Write(std::string_view text) override { WriteAll(STDOUT_FILENO, text); }
  void WriteError(std::string_view text) override { WriteAll(STDERR_FILENO, text); }
  bool ErrorIsTerminal() override { return ::isatty(STDERR_FILENO) == 1; }
  void WaitForEnter() override {
    // One byte at a time so nothing after the line is taken from the input.
    char c;
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Failure("ConsoleError", "Unable to read from the console");
      if (n == 0 || c == '\n') return;
    }
  }
};

}  // namespace

Console& SystemConsole() {
  static PosixConsole console;
  return console;
}

}  // namespace platform
