// drevbank undo: takes back the newest change kept in the history.
#include "bank/history_undo.h"
#include "drevbank/commands.h"

namespace drevbank {

using namespace drevmark;

int Undo(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  const Undone undone = UndoNewest(files, request.dryRun);
  const HistoryState& state = undone.state;
  const std::string container = files.DisplayForm(state.container);
  const std::string when = " (state " + std::to_string(state.number) + ", " + state.time + ")";
  if (request.dryRun) {
    out.Line("would take back: " + state.command + when);
    if (undone.finishing) {
      out.Line(container + " is restored already; an earlier undo was interrupted");
    } else {
      out.Line("would restore " + container + " as it was before that change");
    }
    for (const BankLength& bank : state.banks) {
      out.Line("would cut " + files.DisplayForm(bank.path) + " back to " +
               std::to_string(bank.before) + " bytes");
    }
    if (state.compacted) {
      out.Line("would restore " + files.DisplayForm(state.compacted->path) + " as it was (" +
               std::to_string(state.compacted->before) + " bytes)");
    }
    out.Line("dry run: nothing was changed");
    return kExitSuccess;
  }
  out.Line("took back: " + state.command + when);
  out.Line(undone.finishing
               ? container + " had been restored by an interrupted undo, which this one finished"
               : "restored " + container + " as it was before that change");
  for (const BankLength& bank : state.banks) {
    out.Line("cut " + files.DisplayForm(bank.path) + " back to " + std::to_string(bank.before) +
             " bytes");
  }
  if (state.compacted) {
    out.Line("restored " + files.DisplayForm(state.compacted->path) + " as it was (" +
             std::to_string(state.compacted->before) + " bytes)");
  }
  return kExitSuccess;
}

}  // namespace drevbank
