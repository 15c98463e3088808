/// drevbank apply: a script's lines run into one batch, then committed at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "bank/change.h"
#include "bank/folder_edit.h"
#include "drevbank/change_text.h"
#include "drevbank/typed_requests.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// apply: a script's lines run into one batch, not yet committed, and what each line did, a
/// value each (worded with --dry-run as what it would do). The command shows the lines before
/// it commits the batch, so that a commit that fails still shows what the script's lines did.
struct ScriptRun {
  std::unique_ptr<bank::FolderEdit> edit;
  std::vector<ChangeValue> lines;
  std::size_t commands = 0;  // lines that are commands (not skipped batch-file lines)
};
ScriptRun RunScript(const ApplyRequest& request, platform::Platform& platform,
                    platform::Progress& progress);
/// The batch committed: "applied N commands to X" and what keeping its state came to.
ChangeReport CommitScript(ScriptRun& run, const ApplyRequest& request, bank::Change& change);

}  // namespace drevbank
