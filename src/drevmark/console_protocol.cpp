/*
 * Writes the console dialogue of a run and turns refusals into the end of that run. Refusals are
 * worded first, then pass through one function that writes, waits for Enter and throws
 * `RunStopped`. Bank problems leave as a `Failure` instead, with no text or pause here. The
 * failure report goes to standard error and returns to its caller.
 */
#include "drevmark/console_protocol.h"

#include <cstdio>
#include <string>

#include "drevmark/messages.h"
#include "frontend/problem_words.h"

namespace drevmark {

using namespace bank;
using namespace platform;

// Adds no line end, so "Done" or a refusal starting with "\r" lands on the same line.
void Progress(Console& console, std::string_view text) { console.Write(text); }

void Done(Console& console) {
  std::string line(text::kDone);
  line += text::kLineEnd;
  console.Write(line);
}

// The text must be written before the wait, or the user would face a silent pause; the throw comes
// last because it unwinds the run.
void StopWithMessage(Console& console, std::span<const std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out += line;
    out += text::kLineEnd;
  }
  out += text::kLineEnd;
  out += text::kPressEnter;
  console.Write(out);
  console.WaitForEnter();
  throw RunStopped();
}

void StopWithRefusal(Console& console, const Refusal& refused) {
  const Problem& problem = refused.What();
  const std::string said = frontend::SharedWords(problem);
  // Returns an owning string: the views passed on point into it, and it lives until the call has
  // ended.
  auto framed = [](std::string_view sentence) { return text::kErrorFrame + std::string(sentence); };
  // The cases need no `break`, since each call in them is `[[noreturn]]`. Only `default` reaches
  // the framed shared words below.
  switch (problem.kind) {
    case Problem::Kind::Language:
      StopWithMessage(console, {"\r" + said});
    case Problem::Kind::UnknownSwitch:
      StopWithMessage(console, {said});
    case Problem::Kind::NumberTaken:
      StopWithMessage(console, {framed(text::kNumberExists)});
    case Problem::Kind::IndexNotFound:
      StopWithMessage(console, {framed(frontend::kIndexNotFound)});
    case Problem::Kind::SoundMissing:
      StopWithMessage(console, {framed(text::kMissingDataFiles)});
    case Problem::Kind::Incompatible:
      StopWithMessage(console, {framed(text::kIncompatible)});
    case Problem::Kind::BankFull:
    case Problem::Kind::BankShort:
      // A bank that cannot take the data is reported as a damaged game file is.
      throw Failure(ErrorKind::Damaged, "DamagedFileError", text::DamageOf(problem));
    default:
      break;
  }
  StopWithMessage(console, {framed(said)});
}

void ReportFailure(Console& console, const char* kind, std::string_view message,
                   const void* address, std::string_view more) {
#ifdef _WIN32
  const char* module = "drevmark.exe";
#else
  const char* module = "drevmark";
#endif
  char first[256];
  // `snprintf` cuts an overlong `kind` to fit the buffer and still ends it with a null.
  std::snprintf(first, sizeof first, "Exception %s in module %s at %p.", kind, module, address);
  std::string report = first;
  report += text::kLineEnd;
  report += message;
  // "Disk full" becomes "Disk full.", a message with its own full stop is kept, and an empty one
  // becomes a lone ".".
  if (message.empty() || message.back() != '.') report += '.';
  report += text::kLineEnd;
  if (!more.empty()) {
    report += more;
    report += text::kLineEnd;
  }
  report += text::kLineEnd;
  console.WriteError(report);
}

}  // namespace drevmark
