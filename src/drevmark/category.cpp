/*
 * Lets ChooseCategory decide, then either stores its one code as both target and source or derives
 * the codes from the sound numbers.
 */
#include "drevmark/category.h"

#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"

namespace drevmark {

void ResolveCategory(RunState& state) {
  const bool rename = state.Arg(2) == "-ren";
  const CategoryChoice choice = ChooseCategory(
      state.Bank, state.CategorySet, rename ? EditKind::Rename : EditKind::Import, state.Arg(5));
  if (!choice.valid) StopWithMessage(state.platform.console, {text::kBadCategory});
  if (choice.byNumber) {
    state.TargetCode = CodeByNumber(RequestedNumber(state));
    // Only a rename has an old number; an import leaves SourceCode untouched here.
    if (rename) state.SourceCode = CodeByNumber(OldNumber(state));
  } else {
    state.TargetCode = state.SourceCode = choice.code;
  }
}

}  // namespace drevmark
