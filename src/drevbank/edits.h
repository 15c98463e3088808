/// One edit of a bank from a typed request — add, delete, replace or rename — made on a batch
/// in memory; the command commits it alone, `apply` gathers a script's lines into one batch.
#pragma once

#include <string>

#include "bank/folder_edit.h"
#include "drevbank/command_line.h"
#include "drevbank/results.h"
#include "drevbank/typed_requests.h"
#include "edit/edit.h"
#include "platform/progress.h"

namespace drevbank {

/// Makes the edit `request` asks for on `edit`; returns what it did, as a value (a dry run
/// makes it on the batch as well, and is never committed). An add or a replace from a WAV
/// encodes its recording, counting its steps on `progress`.
ChangeValue Edit(bank::FolderEdit& edit, const bank::Edition& edition, const edit::Edit& request,
                 platform::FileSystem& files, platform::Progress& progress);

}  // namespace drevbank
