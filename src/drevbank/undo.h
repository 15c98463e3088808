/// drevbank undo: the newest change kept in the history taken back.
#pragma once

#include "bank/change.h"
#include "drevbank/change_text.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace drevbank {

/// undo: the newest kept state taken back (or with `dryRun`, what that would do).
ChangeReport UndoNewestChange(bank::Change& change, bool dryRun);
/// drevbank undo: parsed by `NoWords`.
int Undo(const std::monostate&, const RunOptions& options, platform::Platform& platform,
         Output& out);

}  // namespace drevbank
