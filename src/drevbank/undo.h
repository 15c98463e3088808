/// drevbank undo: the newest change kept in the history taken back.
#pragma once

#include "drevbank/change_text.h"
#include "platform/file_system.h"

namespace drevbank {

/// undo: the newest kept state taken back (or with `dryRun`, what that would do).
ChangeReport UndoNewestChange(bool dryRun, platform::FileSystem& files);

}  // namespace drevbank
