// drevbank history: the states kept in drevbank.history, newest first, as lines or as JSON.
#include "bank/history_store.h"
#include "drevbank/commands.h"
#include "drevbank/results.h"

namespace drevbank {

using namespace bank;
using namespace platform;

HistoryList ListHistory(FileSystem& files) {
  HistoryUsage usage;
  HistoryList history;
  history.states = ReadHistory(files, &usage);
  history.total = usage.total;
  history.folder = files.DisplayForm(kHistoryFolder);
  for (HistoryState& state : history.states) {
    state.container = files.DisplayForm(state.container);
    for (BankLength& bank : state.banks) bank.path = files.DisplayForm(bank.path);
    if (state.compacted) state.compacted->path = files.DisplayForm(state.compacted->path);
  }
  return history;
}

std::string RenderJson(const HistoryList& history) {
  std::string text = "[";
  for (const HistoryState& state : history.states) {
    if (text.size() > 1) text += ",";
    text += "{\"number\":" + std::to_string(state.number) + ",\"time\":" + JsonString(state.time) +
            ",\"command\":" + JsonString(state.command) +
            ",\"container\":" + JsonString(state.container) + ",\"banks\":[";
    for (std::size_t i = 0; i < state.banks.size(); ++i) {
      const BankLength& bank = state.banks[i];
      text += std::string(i ? "," : "") + "{\"path\":" + JsonString(bank.path) +
              ",\"before\":" + std::to_string(bank.before) +
              ",\"after\":" + std::to_string(bank.after) + "}";
    }
    text += "]";
    if (state.compacted) {
      text += ",\"compacted\":{\"path\":" + JsonString(state.compacted->path) +
              ",\"before\":" + std::to_string(state.compacted->before) +
              ",\"after\":" + std::to_string(state.compacted->after) + "}";
    }
    text += ",\"linked\":" + std::string(state.linked ? "true" : "false") +
            ",\"bytes\":" + std::to_string(state.bytes) + "}";
  }
  return text + "]";
}

void RenderText(const HistoryList& history, Output& out) {
  const std::vector<HistoryState>& states = history.states;
  if (states.empty()) {
    out.Line("the history is empty: no change to undo");
    return;
  }
  for (const HistoryState& state : states) {
    std::string line = std::to_string(state.number) + "  " + state.time + "  " + state.command +
                       "  " + state.container + "  " + std::to_string(state.bytes) + " bytes";
    if (state.compacted) {
      line += " (keeps " + state.compacted->path + " as it was before, " +
              std::to_string(state.compacted->before) + " bytes, until the next change)";
    }
    out.Line(line);
  }
  out.Line(std::to_string(states.size()) + (states.size() == 1 ? " state" : " states") + ", " +
           std::to_string(history.total) + " bytes kept on disk by " + history.folder);
}

int History(const Request& request, Platform& platform, Output& out) {
  Render(ListHistory(platform.files), request, out);
  return kExitSuccess;
}

}  // namespace drevbank
