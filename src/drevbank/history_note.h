/// What the committing commands (delete, replace, add, apply) share about the history: they
/// ask the batch to keep a state unless `--no-history` was given, and report what came of
/// it after the commit in the change's report, whose renderer words it: one line where the
/// file system cannot link (the replaced container was copied), a warning where the change
/// was made but no state could be kept.
#pragma once

#include "bank/folder_edit.h"
#include "drevbank/change_text.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/console.h"

namespace drevbank {

/// The history's byte budget set by the environment variable DREVBANK_HISTORY_BYTES (`text`,
/// null when unset): a number of bytes, optionally with K, M or G (KiB, MiB, GiB). None
/// when unset or empty; a `Refusal` when it is no such number.
std::optional<std::uint64_t> HistoryBytesSetting(const char* text);
/// The budget the environment sets: `HistoryBytesSetting` of DREVBANK_HISTORY_BYTES. The one
/// place that reads it, for the changes and for compact alike.
std::optional<std::uint64_t> HistoryBudget();

/// Asks `edit` to keep a state for `command` named by `commandLine` (empty: "drevbank") in a
/// history of the budget DREVBANK_HISTORY_BYTES sets; with `noHistory` (--no-history), to
/// note the change where the history keeps states it passes by.
void AskForHistory(bank::FolderEdit& edit, Command command, const std::string& commandLine,
                   bool noHistory);

/// Adds to `report` what keeping the state `kept` came to, after the commit: the state and
/// the older states dropped, the bytes copied where the file system cannot link (the
/// replaced container was copied), the problem where no state could be kept.
void NoteKept(const std::optional<bank::KeptState>& kept, platform::FileSystem& files,
              ChangeReport& report);

}  // namespace drevbank
