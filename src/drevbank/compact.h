/// drevbank compact: the space of audio data no sound refers to any more given back, a bank
/// at a time.
#pragma once

#include <functional>

#include "bank/change.h"
#include "drevbank/change_text.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// compact: one bank, or none for every bank of the edition.
struct CompactRequest {
  std::optional<bank::BankRef> only;
  bool dryRun = false;
  bool noHistory = false;
  /// The command line the history names the change by; empty for "drevbank compact".
  std::string commandLine;
};
CompactRequest ParseCompact(const ArgumentLine& line);

/// compact: each bank compacted (or with --dry-run, what compacting it would free) is a
/// change of its own, reported as it is made, so what was done before a later bank failed
/// is still shown.
void CompactRequested(bank::Change& change, const CompactRequest& request,
                      platform::Platform& platform, platform::Progress& progress,
                      const std::function<void(const ChangeReport&)>& each);

int Compact(const CompactRequest& request, const RunOptions& options, platform::Platform& platform,
            Output& out);

}  // namespace drevbank
