// drevbank history: the states kept in drevbank.history, newest first, as lines or as JSON.
#include "bank/history_store.h"
#include "drevbank/commands.h"

namespace drevbank {

using namespace drevmark;

int History(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  HistoryUsage usage;
  const std::vector<HistoryState> states = ReadHistory(files, &usage);
  if (request.json) {
    std::string text = "[";
    for (const HistoryState& state : states) {
      if (text.size() > 1) text += ",";
      text += "{\"number\":" + std::to_string(state.number) +
              ",\"time\":" + JsonString(state.time) + ",\"command\":" + JsonString(state.command) +
              ",\"container\":" + JsonString(files.DisplayForm(state.container)) + ",\"banks\":[";
      for (std::size_t i = 0; i < state.banks.size(); ++i) {
        const BankLength& bank = state.banks[i];
        text += std::string(i ? "," : "") +
                "{\"path\":" + JsonString(files.DisplayForm(bank.path)) +
                ",\"before\":" + std::to_string(bank.before) +
                ",\"after\":" + std::to_string(bank.after) + "}";
      }
      text += "]";
      if (state.compacted) {
        text += ",\"compacted\":{\"path\":" + JsonString(files.DisplayForm(state.compacted->path)) +
                ",\"before\":" + std::to_string(state.compacted->before) +
                ",\"after\":" + std::to_string(state.compacted->after) + "}";
      }
      text += ",\"linked\":" + std::string(state.linked ? "true" : "false") +
              ",\"bytes\":" + std::to_string(state.bytes) + "}";
    }
    out.Line(text + "]");
    return kExitSuccess;
  }
  if (states.empty()) {
    out.Line("the history is empty: no change to undo");
    return kExitSuccess;
  }
  for (const HistoryState& state : states) {
    std::string line = std::to_string(state.number) + "  " + state.time + "  " + state.command +
                       "  " + files.DisplayForm(state.container) + "  " +
                       std::to_string(state.bytes) + " bytes";
    if (state.compacted) {
      line += " (keeps " + files.DisplayForm(state.compacted->path) + " as it was before, " +
              std::to_string(state.compacted->before) + " bytes, until the next change)";
    }
    out.Line(line);
  }
  out.Line(std::to_string(states.size()) + (states.size() == 1 ? " state" : " states") + ", " +
           std::to_string(usage.total) + " bytes kept on disk by " +
           files.DisplayForm(kHistoryFolder));
  return kExitSuccess;
}

}  // namespace drevbank
