/// What the committing commands (delete, replace, add, apply) share about the history: they
/// ask the batch to keep a state unless `--no-history` was given, and report what came of
/// it after the commit: one line where the file system cannot link (the replaced container
/// was copied), a warning where the change was made but no state could be kept.
#pragma once

#include "bank/folder_edit.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/console.h"

namespace drevbank {

/// Asks `edit` to keep a state for `request`, unless it says --no-history.
void AskForHistory(drevmark::FolderEdit& edit, const Request& request);

/// Reports, after the commit, what keeping the state came to.
void ReportHistory(const drevmark::FolderEdit& edit, drevmark::FileSystem& files,
                   drevmark::Console& console, Output& out);

}  // namespace drevbank
