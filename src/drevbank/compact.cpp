// drevbank compact: gives back the space that replaced and deleted sounds leave in the
// audio banks, one bank or every bank of the edition, each its own all-or-nothing change, all
// of them kept in the history as one command's state.

#include "drevbank/compact.h"

#include <functional>

#include "bank/bank_check.h"
#include "bank/compaction.h"
#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/history_note.h"
#include "drevbank/other_run.h"
#include "drevbank/requested_bank.h"
#include "platform/interrupt.h"

namespace drevbank {

using namespace bank;
using namespace platform;

void CompactRequested(Change& change, const CompactRequest& request, Platform& platform,
                      Progress& progress, const std::function<void(const ChangeReport&)>& each) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  const std::optional<BankRef>& only = request.only;
  CompactionOptions options;
  options.dryRun = request.dryRun;
  options.progress = &progress;
  const std::string command =
      request.commandLine.empty() ? std::string("drevbank compact") : request.commandLine;
  if (request.noHistory) {
    options.unkeptCommand = command;
  } else {
    options.historyCommand = command;
    options.historyBudget = HistoryBudget();
  }
  std::vector<std::string> compacted;  // the banks whose compaction this run made
  for (const BankRef& bank : BanksToCheck(edition, only)) {
    Compaction done;
    try {
      done = CompactBank(change, edition, bank, options);
    } catch (const Interrupted&) {
      // Each bank is a change of its own: those made before the interrupt stay made.
      if (compacted.empty()) throw;
      std::string banks;
      for (std::size_t i = 0; i < compacted.size(); ++i) {
        banks += (i == 0 ? "" : ", ") + compacted[i];
      }
      throw Interrupted("stopped: " + banks + (compacted.size() == 1 ? " was" : " were") +
                        " compacted, as said above; the other banks were left as they were");
    }
    if (!request.dryRun && done.after != done.before) {
      compacted.push_back(files.DisplayForm(done.bankPath));
    }
    // One command, one state: the banks compacted after the first join its state, and undo
    // takes them back together.
    if (!options.historyGroup && done.history && done.history->kept) {
      options.historyGroup = done.history->number;
    }
    if (!done.found) {
      // Every bank of NHL 2002: an archive without a German index has no German bank.
      if (!only) continue;
      throw Refusal(IndexShown(files, edition, LocateBank(edition, bank.kind, bank.language)) +
                    " is not in the archive");
    }
    ChangeReport report;
    report.dryRun = request.dryRun;
    report.endsRun = false;
    CompactChange change;
    change.bank.kind = bank.kind;
    if (edition.HasLanguages() && bank.kind != BankKind::RinkSpeech)
      change.bank.language = bank.language;
    change.index = IndexShown(files, edition, LocateBank(edition, bank.kind, bank.language));
    change.audio = files.DisplayForm(done.bankPath);
    change.before = done.before;
    change.after = done.after;
    // The history's state of a compaction keeps the old bank (with --dry-run: would, unless
    // --no-history), and the disk has the bytes back only once that state goes.
    change.keepsOldBank = request.dryRun ? !request.noHistory : done.history && done.history->kept;
    if (!request.dryRun) NoteKept(done.history, files, report);
    report.changes.push_back({std::move(change), std::nullopt});
    each(report);
  }
}

CompactRequest ParseCompact(const ArgumentLine& line) {
  return {OptionalWordBank(line), line.Has(kDryRunOption), line.Has(kNoHistoryOption), line.record};
}

int Compact(const CompactRequest& request, const RunOptions& options, Platform& platform,
            Output& out) {
  const std::unique_ptr<Change> change = ChangeFolder(platform, options.record);
  CompactRequested(*change, request, platform, out.progress(), [&](const ChangeReport& report) {
    Render(report, options, out, platform.console);
  });
  if (options.dryRun && !options.json) out.Line("dry run: nothing was changed");
  return kExitSuccess;
}

}  // namespace drevbank
