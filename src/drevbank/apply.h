/// drevbank apply: a script's lines run into one batch, then committed at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bank/change.h"
#include "bank/folder_edit.h"
#include "drevbank/change_text.h"
#include "drevbank/command_line.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// apply: the script run into one batch, and how its commit is kept in the history.
struct ApplyRequest {
  std::string script;
  bool noHistory = false;
  std::string commandLine;  // the command line the history names the change by
};
ApplyRequest ParseApply(const ArgumentLine& line);

/// apply: a script's lines run into one batch, not yet committed, and what each line did, a
/// value each (worded with --dry-run as what it would do). The command shows the lines before
/// it commits the batch, so that a commit that fails still shows what the script's lines did.
struct ScriptRun {
  std::unique_ptr<bank::FolderEdit> edit;
  std::vector<ChangeValue> lines;
  std::size_t commands = 0;  // lines that are commands (not skipped batch-file lines)
  /// With `everyBadLine`, each line that cannot be done, in order: how many of `lines` come
  /// before it, its number, and what stops it (its line number first).
  struct Refused {
    std::size_t before = 0;
    int line = 0;
    std::string message;
  };
  std::vector<Refused> refused;
  int codePageLine = 0;  // the first line read in the ANSI code page (script.h); 0: none
};
/// The script read and run into a batch. The first line that cannot be done raises its
/// refusal; with `everyBadLine` (a dry run) each such line is noted and left out instead,
/// and the lines after it are checked as if it were not there.
ScriptRun RunScript(const ApplyRequest& request, platform::Platform& platform,
                    platform::Progress& progress, bool everyBadLine = false);
/// The batch committed: "applied N commands to X" and what keeping its state came to.
ChangeReport CommitScript(ScriptRun& run, const ApplyRequest& request, bank::Change& change);
int Apply(const ApplyRequest& apply, const RunOptions& options, platform::Platform& platform,
          Output& out);

}  // namespace drevbank
