// drevbank history: the states kept in drevbank.history, newest first, as lines or as JSON.
#include "bank/history.h"

#include "drevbank/commands.h"

namespace drevbank {

using namespace drevmark;

// Without JSON an empty history gets a sentence of its own, while with JSON it gives "[]", so a
// reader of the JSON needs no special case; both count as success.
int History(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  const std::vector<HistoryState> states = ReadHistory(files);
  if (request.json) {
    std::string text = "[";
    for (const HistoryState& state : states) {
      // The text starts as "[" with size 1, so a larger size means a state is already written and
      // a comma must part it from the next.
      if (text.size() > 1) text += ",";
      text += "{\"number\":" + std::to_string(state.number) +
              ",\"time\":" + JsonString(state.time) + ",\"command\":" + JsonString(state.command) +
              ",\"container\":" + JsonString(files.DisplayForm(state.container)) + ",\"banks\":[";
      for (std::size_t i = 0; i < state.banks.size(); ++i) {
        const BankLength& bank = state.banks[i];
        // The comma goes before each bank but the first: two banks give {...},{...} with none
        // after the last.
        text += std::string(i ? "," : "") +
                "{\"path\":" + JsonString(files.DisplayForm(bank.path)) +
                ",\"before\":" + std::to_string(bank.before) +
                ",\"after\":" + std::to_string(bank.after) + "}";
      }
      text += "],\"linked\":" + std::string(state.linked ? "true" : "false") +
              ",\"bytes\":" + std::to_string(state.bytes) + "}";
    }
    out.Line(text + "]");
    return kExitSuccess;
  }
  // The JSON branch has returned by now, so this sentence cannot get into JSON output.
  if (states.empty()) {
    out.Line("the history is empty: no change to undo");
    return kExitSuccess;
  }
  for (const HistoryState& state : states) {
    out.Line(std::to_string(state.number) + "  " + state.time + "  " + state.command + "  " +
             files.DisplayForm(state.container) + "  " + std::to_string(state.bytes) + " bytes");
  }
  return kExitSuccess;
}

}  // namespace drevbank
