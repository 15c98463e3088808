#include "drevbank/run.h"

#include <new>

#include "bank/refusal.h"
#include "drevbank/command_line.h"
#include "drevbank/commands.h"
#include "drevbank/output.h"
#include "platform/failure.h"

namespace drevbank {

namespace {

using namespace drevmark;

const char* kVersion = "drevbank 3.1";

int Dispatch(const Request& request, Platform& platform, Output& out) {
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
      return Serve(request, platform, out);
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

}  // namespace

int Run(const std::vector<std::string>& arguments, Platform& platform) {
  Console& console = platform.console;
  try {
    Request request = ParseCommandLine(arguments);
    request.commandLine = CommandLineText(arguments);
    Output out(console);
    int code = Dispatch(request, platform, out);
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
