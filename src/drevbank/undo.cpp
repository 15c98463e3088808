// drevbank undo: takes back the newest change kept in the history.
#include "bank/history_undo.h"
#include "drevbank/commands.h"
#include "drevbank/history_note.h"
#include "drevbank/results.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The lines of one state taken back (or with --dry-run, that would be): the same lines, each
/// verb in the form the run asks for.
void NoteUndone(const Request& request, FileSystem& files, const Undone& undone,
                std::vector<std::string>& lines) {
  const bool would = request.dryRun;
  auto verb = [would](const char* future, const char* past) {
    return std::string(would ? future : past);
  };
  const HistoryState& state = undone.state;
  const std::string container = files.DisplayForm(state.container);
  const std::string when = " (state " + std::to_string(state.number) + ", " + state.time + ")";
  lines.push_back(verb("would take back: ", "took back: ") + state.command + when);
  if (undone.finishing) {
    lines.push_back(container + verb(" is restored already; an earlier undo was interrupted",
                                     " had been restored by an interrupted undo, which this one "
                                     "finished"));
  } else {
    lines.push_back(verb("would restore ", "restored ") + container +
                    " as it was before that change");
  }
  for (const BankLength& bank : state.banks) {
    lines.push_back(verb("would cut ", "cut ") + files.DisplayForm(bank.path) + " back to " +
                    std::to_string(bank.before) + " bytes");
  }
  if (state.compacted) {
    lines.push_back(verb("would restore ", "restored ") + files.DisplayForm(state.compacted->path) +
                    " as it was (" + std::to_string(state.compacted->before) + " bytes)");
  }
}

}  // namespace

ChangeReport UndoNewestChange(const Request& request, FileSystem& files) {
  ChangeReport report;
  report.dryRun = request.dryRun;
  for (const Undone& undone : UndoNewestCommand(files, request.dryRun)) {
    const std::size_t first = report.lines.size();
    NoteUndone(request, files, undone, report.lines);
    NoteCopied(undone.copied, report);
    ChangeValue change;
    change.kind = "undo";
    change.state = undone.state.number;
    change.index = files.DisplayForm(undone.state.container);
    if (undone.state.compacted) change.audio = files.DisplayForm(undone.state.compacted->path);
    for (std::size_t i = first; i < report.lines.size(); ++i) {
      change.text += std::string(i > first ? kNativeLineEnd : "") + report.lines[i];
    }
    report.changes.push_back(std::move(change));
  }
  if (request.dryRun) report.lines.push_back("dry run: nothing was changed");
  return report;
}

int Undo(const Request& request, Platform& platform, Output& out) {
  Render(UndoNewestChange(request, platform.files), request, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
