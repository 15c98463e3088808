#include "drevbank/run.h"

#include <memory>
#include <new>

#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "drevbank/command_line.h"
#include "drevbank/commands.h"
#include "drevbank/output.h"
#include "drevbank/progress_line.h"
#include "platform/failure.h"

namespace drevbank {

namespace {

using namespace drevmark;

const char* kVersion = "drevbank 3.1";

int Dispatch(const Request& request, Platform& platform, Output& out, CommandFunction serve) {
  switch (request.command) {
    case Command::Help:
      for (const char* const* line = kUsage; *line != nullptr; ++line) out.Line(*line);
      return kExitSuccess;
    case Command::Version:
      out.Line(kVersion);
      return kExitSuccess;
    case Command::List:
      return List(request, platform, out);
    case Command::Info:
      return Info(request, platform, out);
    case Command::Play:
      return Play(request, platform, out);
    case Command::Export:
      return Export(request, platform, out);
    case Command::Verify:
      return Verify(request, platform, out);
    case Command::Encode:
      return Encode(request, platform, out);
    case Command::Apply:
      return Apply(request, platform, out);
    case Command::History:
      return History(request, platform, out);
    case Command::Undo:
      return Undo(request, platform, out);
    case Command::Serve:
      if (serve == nullptr) throw Refusal("this build of drevbank has no serve");
      return serve(request, platform, out);
    case Command::Compact:
      return Compact(request, platform, out);
    case Command::Add:
    case Command::Delete:
    case Command::Replace:
      break;
  }
  return EditCommand(request, platform, out);
}

void Error(Console& console, const std::string& message) {
  std::string line = "drevbank: " + message;
  line += kNativeLineEnd;
  console.WriteError(line);
}

/// While a run lasts, opening a file another program holds waits `seconds` for it, telling
/// once, on standard error, that it waits.
class WaitForBusyFiles {
 public:
  WaitForBusyFiles(Platform& platform, std::uint32_t seconds, ProgressLine& progress)
      : files_(platform.files) {
    auto told = std::make_shared<bool>(false);
    Console& console = platform.console;
    files_.WaitWhenBusy({std::chrono::seconds(seconds),
                         [&console, &progress, told, seconds](const std::string& shown) {
                           if (*told) return;
                           *told = true;
                           progress.Clear();
                           Error(console, shown + " is in use by another program; waiting up to " +
                                              std::to_string(seconds) + " s");
                         }});
  }
  ~WaitForBusyFiles() { files_.WaitWhenBusy({}); }
  WaitForBusyFiles(const WaitForBusyFiles&) = delete;
  WaitForBusyFiles& operator=(const WaitForBusyFiles&) = delete;

 private:
  FileSystem& files_;
};

}  // namespace

int Run(const std::vector<std::string>& arguments, Platform& platform, CommandFunction serve) {
  Console& console = platform.console;
  try {
    Request request = ParseCommandLine(arguments);
    request.commandLine = CommandLineText(arguments);
    ProgressLine progress(console, !request.quiet && console.ErrorIsTerminal());
    WaitForBusyFiles wait(platform, request.waitSeconds, progress);
    Output out(console, progress);
    if (request.command != Command::Help && request.command != Command::Version) {
      // A change of two files that a run left decided but unfinished is finished first.
      if (RecoverFolder(platform.files).finished) {
        Error(console, "finished a change of two files that an interrupted run had decided");
      }
    }
    int code = Dispatch(request, platform, out, serve);
    out.Flush();
    return code;
  } catch (const UsageError& error) {
    std::string text = "drevbank: " + std::string(error.what());
    text += kNativeLineEnd;
    for (const char* const* line = kUsage; *line != nullptr; ++line) {
      text += *line;
      text += kNativeLineEnd;
    }
    try {
      console.WriteError(text);
    } catch (...) {
    }
    return kExitRefused;
  } catch (const Refusal& refusal) {
    try {
      Error(console, refusal.what());
    } catch (...) {
    }
    return kExitRefused;
  } catch (const std::bad_alloc&) {
    try {
      Error(console, "out of memory");
    } catch (...) {
    }
  } catch (const std::exception& failure) {
    try {
      Error(console, failure.what());
    } catch (...) {
    }
  }
  return kExitFailure;
}

}  // namespace drevbank
