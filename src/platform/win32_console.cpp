// The console on Windows: bytes written straight to the standard handles, so CR LF stays
// exactly CR LF, and one byte at a time read for the pause.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "platform/failure.h"
#include "platform/platform.h"

namespace platform {

namespace {

void WriteAll(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      throw Failure("ConsoleError", "Unable to write to the console");
    }
    text.remove_prefix(written);
  }
}

class Win32Console : public Console {
 public:
  Win32Console() {
    // Nothing goes through the C runtime's streams, but keep them binary all the same, and
    // let a real console show UTF-8 paths.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    DWORD mode;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) SetConsoleOutputCP(CP_UTF8);
  }
  void Write(std::string_view text) override { WriteAll(STD_OUTPUT_HANDLE, text); }
  void WriteError(std::string_view text) override { WriteAll(STD_ERROR_HANDLE, text); }
  bool ErrorIsTerminal() override {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  }
  void WaitForEnter() override {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char c;
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(input, &c, 1, &got, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return;
        throw Failure("ConsoleError", "Unable to read from the console");
      }
      if (got == 0 || c == '\n') return;
    }
  }
};

}  // namespace

Console& SystemConsole() {
  static Win32Console console;
  return console;
}

}  // namespace platform
