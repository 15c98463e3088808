#include "drevmark/console_protocol.h"

#include <cstdio>
#include <string>

#include "drevmark/messages.h"

namespace drevmark {

using namespace bank;
using namespace platform;

void Progress(Console& console, std::string_view text) { console.Write(text); }

void Done(Console& console) {
  std::string line(text::kDone);
  line += text::kLineEnd;
  console.Write(line);
}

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
  const std::string said = refused.what();
  switch (refused.Why()) {
    case refusal::Reason::Language:
      StopWithMessage(console, {"\r" + said});
    case refusal::Reason::Parameter:
      StopWithMessage(console, {said});
    case refusal::Reason::NumberTaken:
      StopWithMessage(console, {text::kNumberExists});
    case refusal::Reason::IndexNotFound:
      StopWithMessage(console, {text::kIndexNotFound});
    case refusal::Reason::SoundMissing:
      StopWithMessage(console, {text::kMissingDataFiles});
    case refusal::Reason::Incompatible:
      StopWithMessage(console, {text::kErrorFrame + std::string(refusal::kIncompatible)});
    case refusal::Reason::BankCannotGrow:
      // A bank that cannot take the data is reported as a damaged game file is.
      throw Failure(ErrorKind::Damaged, "DamagedFileError", refused.Damage());
    case refusal::Reason::Other:
      break;
  }
  StopWithMessage(console, {text::kErrorFrame + said});
}

void ReportFailure(Console& console, const char* kind, std::string_view message,
                   const void* address, std::string_view more) {
#ifdef _WIN32
  const char* module = "drevmark.exe";
#else
  const char* module = "drevmark";
#endif
  char first[256];
  std::snprintf(first, sizeof first, "Exception %s in module %s at %p.", kind, module, address);
  std::string report = first;
  report += text::kLineEnd;
  report += message;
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
