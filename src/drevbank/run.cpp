#include "drevbank/run.h"

#include <memory>
#include <new>
#include <optional>

#include "bank/refusal.h"
#include "drevbank/command_line.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/messages.h"
#include "drevbank/other_run.h"
#include "drevbank/output.h"
#include "drevbank/progress_line.h"
#include "platform/failure.h"
#include "platform/interrupt.h"

namespace drevbank {

namespace {

using namespace bank;
using namespace platform;

/// The command's function from the table; serve's is the one the program handed in.
int Dispatch(const ParsedCommand& request, Platform& platform, Output& out, CommandFunction serve) {
  CommandFunction run = RowOf(request.command).handler.run;
  if (request.command == Command::Serve) {
    if (serve == nullptr) throw Refusal("this build of drevbank has no serve");
    run = serve;
  }
  return run(request, platform, out);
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
    FileSystem& files = files_;
    files_.WaitWhenBusy({std::chrono::seconds(seconds),
                         [&console, &progress, &files, told, seconds](const std::string& shown) {
                           if (*told) return;
                           *told = true;
                           progress.Clear();
                           Error(console, WaitingText(files, shown, seconds));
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
  // The command changes the folder all or nothing (a compaction of every bank commits each
  // bank on its own; a compaction of one bank is one commit).
  bool allOrNothing = false;
  try {
    const ParsedCommand request = ParseCommandLine(arguments);
    // Ctrl+C stops the run at its next stop point, everything undecided rolled back (serve
    // stops its server its own way).
    std::optional<InterruptWatch> interrupts;
    if (request.command != Command::Serve) interrupts.emplace();
    ProgressLine progress(console, !request.quiet && console.ErrorIsTerminal());
    WaitForBusyFiles wait(platform, request.waitSeconds, progress);
    Output out(console, progress);
    // A command that may change the folder asks the engine for a change first, which holds
    // the folder's writer lock throughout and first finishes a change of two files that an
    // interrupted run decided (`ChangeFolder`); a run that only reads takes no lock and
    // changes nothing.
    const bool changes = request.changesFolder;
    allOrNothing = request.allOrNothing;
    int code = Dispatch(request, platform, out, serve);
    out.Flush();
    if (InterruptRequested()) {
      // No stop point came after the interrupt: the change could no longer be stopped, or
      // the work was done, and the run finished it.
      progress.Clear();
      Error(console, changes && !request.options.dryRun
                         ? "stopped: the interrupt came too late to stop the change; it was "
                           "made in full, as said above"
                         : "stopped: the interrupt came after the work was done, as said above");
      return kExitInterrupted;
    }
    return code;
  } catch (const UsageError& error) {
    // A mistake in a command's line shows that command's usage line; a line without a
    // command the whole usage.
    const CommandRow* row = arguments.empty() ? nullptr : FindCommand(arguments[0]);
    std::vector<std::string> usage = UsageLines();
    if (row != nullptr && row->usage != nullptr) usage = {UsageLine(*row)};
    std::string text = "drevbank: " + Message(error);
    text += kNativeLineEnd;
    for (const std::string& line : usage) {
      text += line;
      text += kNativeLineEnd;
    }
    try {
      console.WriteError(text);
    } catch (...) {
    }
    return ExitCode(error.Kind());
  } catch (const DiskFull& full) {
    try {
      Error(console, DiskFullText(full, platform.files, allOrNothing));
    } catch (...) {
    }
    return ExitCode(full.Kind());
  } catch (const ToolError& error) {
    try {
      Error(console, Message(error));
    } catch (...) {
    }
    return ExitCode(error.Kind());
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
