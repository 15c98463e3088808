/// drevbank undo: the newest change kept in the history taken back.
#pragma once

#include "bank/change.h"
#include "drevbank/change_text.h"
#include "platform/file_system.h"

namespace drevbank {

/// undo: the newest kept state taken back (or with `dryRun`, what that would do).
ChangeReport UndoNewestChange(bank::Change& change, bool dryRun);

}  // namespace drevbank
