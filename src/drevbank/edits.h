/// One edit of a bank from a typed request — add, delete, replace or rename — made on a batch
/// in memory; the command commits it alone, `apply` gathers a script's lines into one batch.
#pragma once

#include <string>

#include "bank/folder_edit.h"
#include "drevbank/command_line.h"
#include "drevbank/results.h"
#include "drevbank/sound_edit_request.h"
#include "edit/recording.h"
#include "platform/progress.h"

namespace drevbank {

/// Makes the edit `request` asks for on `edit`; returns what it did, as a value (a dry run
/// makes it on the batch as well, and is never committed). An add or a replace from a WAV
/// encodes `recording`, counting its steps on `progress`; the other edits do not read it.
ChangeValue Edit(bank::FolderEdit& edit, const bank::Edition& edition,
                 const SoundEditRequest& request, const edit::WavSource& recording,
                 platform::FileSystem& files, platform::Progress& progress);

}  // namespace drevbank
