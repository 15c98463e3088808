// drevbank undo: takes back the newest change kept in the history.
#include "drevbank/undo.h"

#include <algorithm>

#include "bank/history_undo.h"
#include "drevbank/commands.h"
#include "drevbank/other_run.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// One state taken back (or with --dry-run, that would be), as a value.
ChangeValue UndoneChange(FileSystem& files, const Undone& undone) {
  const HistoryState& state = undone.state;
  UndoChange change;
  change.state = state.number;
  change.command = state.command;
  change.time = state.time;
  change.index = files.DisplayForm(state.container);
  change.finishing = undone.finishing;
  for (const Undone::LeftBank& bank : undone.left) change.left.push_back({bank.shown, bank.bytes});
  // A bank of the state is listed either in `left` or in `cut`, never in both. The match is made
  // on the display form, so `LeftBank::shown` has to be the text `DisplayForm` gives for the same
  // path. With banks A and B in the state and A in `undone.left`, only B is added to `cut`, with
  // its length from before the change.
  for (const BankLength& bank : state.banks) {
    const std::string shown = files.DisplayForm(bank.path);
    const bool left = std::any_of(undone.left.begin(), undone.left.end(),
                                  [&](const Undone::LeftBank& l) { return l.shown == shown; });
    if (!left) change.cut.push_back({shown, bank.before});
  }
  if (state.compacted) {
    change.restored = FileLength{files.DisplayForm(state.compacted->path), state.compacted->before};
  }
  change.copied = undone.copied;
  return {change, std::nullopt};
}

}  // namespace

ChangeReport UndoNewestChange(Change& change, bool dryRun) {
  ChangeReport report;
  report.dryRun = dryRun;
  // One command may come back as several states; each gets its own entry, in the order returned.
  // An empty result gives a report without changes.
  for (const Undone& undone : UndoNewestCommand(change, dryRun)) {
    report.changes.push_back(UndoneChange(change.Files(), undone));
  }
  return report;
}

int Undo(const std::monostate&, const RunOptions& options, Platform& platform, Output& out) {
  // Held until the function returns, so the `Change` outlives the rendering of its report.
  const std::unique_ptr<Change> change = ChangeFolder(platform, options.record);
  Render(UndoNewestChange(*change, options.dryRun), options, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
