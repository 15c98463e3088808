/// One edit of a bank from a typed request — add, delete, replace or rename — made on a batch
/// in memory; the command commits it alone, `apply` gathers a script's lines into one batch.
#pragma once

#include <string>

#include "bank/change.h"
#include "bank/folder_edit.h"
#include "drevbank/change_text.h"
#include "drevbank/command_line.h"
#include "drevbank/typed_requests.h"
#include "edit/edit.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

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
ChangeReport ChangeWithWriterLock(const Request& request, const edit::WavSource& recording,
                                  platform::Platform& platform);

}  // namespace drevbank
