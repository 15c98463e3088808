#include "drevmark/category.h"

#include "drevmark/console_protocol.h"
#include "drevmark/int_conversion.h"
#include "drevmark/messages.h"

namespace drevmark {

namespace {

std::uint16_t CodeByNumber(std::int32_t number) {
  return number >= kCategory3FirstNumber ? kCategory3Code : kCategory1Code;
}

std::uint16_t CodeOf(std::uint16_t category) { return static_cast<std::uint16_t>(category << 8); }

}  // namespace

void ResolveCategory(RunState& state) {
  Console& console = state.platform.console;
  const std::string& command = state.Arg(2);
  const std::string& argument = state.Arg(5);
  bool given = !argument.empty();
  Conversion conversion = ConvertInteger(argument);
  std::uint16_t v = static_cast<std::uint16_t>(conversion.value);

  if (state.Bank == BankKind::PlayByPlay) {
    if (given && !conversion.ok) StopWithMessage(console, {text::kBadCategory});
    bool inSet = v <= 255 && state.CategorySet.test(v);
    if (given && !inSet && command == "-add") StopWithMessage(console, {text::kBadCategory});
    if (!given || v == 1 || v == 3) {
      state.TargetCode = CodeByNumber(RequestedNumber(state));
      if (command == "-ren") state.SourceCode = CodeByNumber(OldNumber(state));
    } else {
      state.TargetCode = state.SourceCode = CodeOf(v);
    }
    return;
  }
  if (command == "-add" || !given) {
    state.TargetCode = state.SourceCode = kRinkCategoryCode;
  } else {
    state.TargetCode = state.SourceCode = CodeOf(v);
  }
}

}  // namespace drevmark
