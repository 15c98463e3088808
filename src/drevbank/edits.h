/// One edit of a bank from a typed request — add, delete, replace or rename — made on a batch
/// in memory; the command commits it alone, `apply` gathers a script's lines into one batch.
#pragma once

#include <string>

#include "bank/change.h"
#include "bank/folder_edit.h"
#include "drevbank/change_text.h"
#include "drevbank/command_line.h"
#include "edit/edit.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// Where the recording of an add or a replace from a WAV comes from: a file, or the bytes a
/// request of the page carried.
using edit::WavSource;

/// add, delete, replace, rename: the edit, and how its commit is kept in the history.
struct EditRequest {
  Command command = Command::Delete;
  edit::Edit edit;
  bool dryRun = false;
  bool noHistory = false;
  /// The command line the history names the change by (a script's line keeps none: the
  /// apply command is kept).
  std::string commandLine;
};
/// The edit the line asks for (add, delete, replace, rename); a recording from a WAV is
/// read from the file the line's SOUND names.
EditRequest ParseEdit(const ArgumentLine& line);
/// The same edit with its recording (an add or a replace from a WAV) read from `wav`, the
/// bytes a request of the page carried.
EditRequest WithRecording(EditRequest request, const WavSource& wav);

/// Makes the edit `request` asks for on `edit`; returns what it did, as a value (a dry run
/// makes it on the batch as well, and is never committed). An add or a replace from a WAV
/// encodes its recording, counting its steps on `progress`.
ChangeValue Edit(bank::FolderEdit& edit, const bank::Edition& edition, const edit::Edit& request,
                 platform::FileSystem& files, platform::Progress& progress);

/// delete, replace, add, rename: the one edit `request` asks for, committed; an add or a
/// replace from a WAV encodes its recording, counting its steps on `progress`.
ChangeReport EditFolder(bank::Change& change, const EditRequest& request,
                        platform::Platform& platform,
                        platform::Progress& progress = platform::NoProgress());
/// The change `request` asks for (add, delete, replace, rename or undo) for a caller that is
/// no run of the command line (the page): it holds the folder's writer lock throughout, as a
/// run holds it for a change, so a change from the console is waited for, never raced.
ChangeReport ChangeWithWriterLock(const ParsedCommand& request, const edit::WavSource& recording,
                                  platform::Platform& platform);
/// delete, replace, add and rename: one edit, committed at once.
int EditCommand(const EditRequest& request, const RunOptions& options, platform::Platform& platform,
                Output& out);

}  // namespace drevbank
