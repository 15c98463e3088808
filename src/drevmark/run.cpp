#include "drevmark/run.h"

#include <new>

#include "bank/pair_commit.h"
#include "drevmark/category.h"
#include "drevmark/console_protocol.h"
#include "drevmark/game_detection.h"
#include "drevmark/import_command.h"
#include "drevmark/messages.h"
#include "drevmark/parse_index.h"
#include "drevmark/rename_command.h"
#include "drevmark/run_state.h"

namespace drevmark {

namespace {

void RunPhases(RunState& state) {
  Console& console = state.platform.console;
  // 4, 5 or 6 arguments; fewer wrap around to a large number.
  if (static_cast<std::uint32_t>(state.args.size()) - 4u >= 3u) {
    StopWithMessage(console, std::span<const std::string_view>(text::kUsage));
  }
  Progress(console, text::kCheckingParameters);
  DetectGame(state);
  ResolveFiles(state);
  ResolveCategory(state);
  Done(console);

  FileSystem& files = state.platform.files;
  state.ContainerStream = files.Open(state.ContainerPath, Access::ReadWrite);
  state.BankStream = files.Open(state.BankPath, Access::ReadWrite);
  ParseIndex(state);
  if (state.Arg(2) == "-ren") {
    RenameEntry(state);
  } else {
    ImportSound(state);
  }
}

}  // namespace

int Run(std::vector<std::string> arguments, Platform& platform) {
  Console& console = platform.console;
  const char* kind = nullptr;
  std::string message;
  const void* address = nullptr;
  try {
    // A change of two files that an interrupted run decided is finished before anything else.
    RecoverFolder(platform.files);
    RunState state(std::move(arguments), platform);
    RunPhases(state);
    return kExitSuccess;
  } catch (const RunEnd& end) {
    return end.exitCode;
  } catch (const Failure& failure) {
    kind = failure.Name();
    message = failure.what();
    address = failure.Address();
  } catch (const std::bad_alloc&) {
    kind = "OutOfMemoryError";
    message = "Out of memory";
  } catch (const std::exception& error) {
    kind = "Error";
    message = error.what();
  }
  // The run state, and with it every open stream, is gone by now.
  try {
    ReportFailure(console, kind, message, address);
  } catch (...) {
  }
  return kExitFailure;
}

}  // namespace drevmark
