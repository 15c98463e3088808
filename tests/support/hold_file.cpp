// Holds one file open for exclusive use, through the same platform layer drevmark opens
// its files with, until its standard input ends. Tests start it beside a run of the tool
// to show what the tool does with a file another program has in use; on Windows that
// other program must run under the same Wine as the tool, which sees only its own locks.
//
//   drevmark-hold FILE      (FILE relative to the current folder, "\" between names)
//
// Writes "held" once the file is open, or the failure and exit code 1 when it cannot be.
#include <string>

#include "platform/failure.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::Console& console = platform::SystemConsole();
  if (argc != 2) {
    console.WriteError("usage: drevmark-hold FILE\r\n");
    return 2;
  }
  try {
    auto held = platform::SystemFileSystem().Open(argv[1], platform::Access::ReadWrite);
    console.Write("held\r\n");
    console.WaitForEnter();
  } catch (const platform::Failure& failure) {
    console.WriteError(std::string(failure.what()) + "\r\n");
    return 1;
  }
  return 0;
}
