// drevbank history: the states kept in drevbank.history, newest first, as lines or as JSON;
// drevbank history drop [N]: takes the newest N states out.
#include "drevbank/history_command.h"

#include "bank/history_store.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/other_run.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The states' paths as users see them.
void ShowPaths(FileSystem& files, std::vector<HistoryState>& states) {
  // The paths are overwritten in place, so file work that needs the stored ones has to come before
  // this call.
  for (HistoryState& state : states) {
    state.container = files.DisplayForm(state.container);
    for (BankLength& bank : state.banks) bank.path = files.DisplayForm(bank.path);
    if (state.compacted) state.compacted->path = files.DisplayForm(state.compacted->path);
  }
}

}  // namespace

HistoryList ListHistory(FileSystem& files) {
  HistoryUsage usage;
  HistoryList history;
  // The call fills `usage` as well as returning the states, so the total can be taken only after
  // it.
  history.states = ReadHistory(files, &usage);
  history.total = usage.total;
  history.folder = files.DisplayForm(kHistoryFolder);
  ShowPaths(files, history.states);
  return history;
}

DroppedStates DropHistoryStates(const HistoryDropRequest& request, Change& change) {
  FileSystem& files = change.Files();
  DroppedStates dropped;
  dropped.dryRun = request.dryRun;
  // The dry run takes the same path as the real drop: DropNewest is told which it is, and the
  // states it returns are reported either way.
  dropped.dropped.states = change.History().DropNewest(request.count, request.dryRun);
  dropped.dropped.folder = files.DisplayForm(kHistoryFolder);
  ShowPaths(files, dropped.dropped.states);
  return dropped;
}

std::string RenderJson(const DroppedStates& dropped) {
  JsonWriter json;
  // The HistoryList overload renders the states and its array is put in as ready JSON, so a
  // dropped state has the same members as a listed one. The total, left at 0 here, is not written
  // by that overload.
  json.BeginObject().Key("dropped").Literal(RenderJson(dropped.dropped));
  json.Member("dryRun", dropped.dryRun).EndObject();
  return json.Text();
}

void RenderText(const DroppedStates& dropped, Output& out) {
  const std::vector<HistoryState>& states = dropped.dropped.states;
  for (const HistoryState& state : states) {
    out.Line(std::string(dropped.dryRun ? "would drop" : "dropped") + " state " +
             std::to_string(state.number) + ": " + state.command + " (" + state.time + ", " +
             state.container + ")");
  }
  // Counts the states returned, not the number asked for: one gives "1 state" and "that change",
  // three give "3 states" and "those changes".
  const std::string count =
      std::to_string(states.size()) + (states.size() == 1 ? " state" : " states");
  if (dropped.dryRun) {
    out.Line("dry run: nothing was changed");
  } else {
    out.Line(count + " taken out of " + dropped.dropped.folder + "; undo can no longer take back " +
             (states.size() == 1 ? "that change" : "those changes"));
  }
}

std::string RenderJson(const HistoryList& history) {
  JsonWriter json;
  // Writes one object at the writer's current place, so it serves both as an element of "banks"
  // and as the value after the "compacted" key.
  auto lengths = [&](const BankLength& bank) {
    json.BeginObject().Member("path", bank.path).Member("before", bank.before);
    json.Member("after", bank.after).EndObject();
  };
  // The top level is the array itself, so an empty history gives an empty array. The total and the
  // folder appear only in the text form.
  json.BeginArray();
  for (const HistoryState& state : history.states) {
    json.BeginObject().Member("number", state.number).Member("time", state.time);
    json.Member("command", state.command).Member("container", state.container);
    json.Key("banks").BeginArray();
    for (const BankLength& bank : state.banks) lengths(bank);
    json.EndArray();
    // The key is left out when there is nothing compacted, so a reader of the JSON has to allow
    // for its absence.
    if (state.compacted) {
      json.Key("compacted");
      lengths(*state.compacted);
    }
    json.MemberIf("group", state.group);
    json.Member("linked", state.linked).Member("bytes", state.bytes);
    // Only a state that cannot be used says why.
    if (!state.unusable.empty()) json.Member("unusable", state.unusable);
    json.EndObject();
  }
  json.EndArray();
  return json.Text();
}

void RenderText(const HistoryList& history, Output& out) {
  const std::vector<HistoryState>& states = history.states;
  if (states.empty()) {
    out.Line("the history is empty: no change to undo");
    return;
  }
  for (const HistoryState& state : states) {
    // What a record that names files not the game's says is not shown: only why it is
    // unusable.
    if (!state.unusable.empty()) {
      // Such a state takes one line here but still counts in the closing line. The JSON form
      // differs: it writes the state's other members too and adds the reason.
      out.Line(std::to_string(state.number) + "  unusable: " + state.unusable);
      continue;
    }
    std::string line = std::to_string(state.number) + "  " + state.time + "  " + state.command +
                       "  " + state.container + "  " + std::to_string(state.bytes) + " bytes";
    if (state.compacted) {
      line += " (keeps " + state.compacted->path + " as it was before, " +
              std::to_string(state.compacted->before) + " bytes, until the next change)";
    }
    if (state.group) {
      line += " (with state " + std::to_string(*state.group) + ": one command, one undo)";
    }
    out.Line(line);
  }
  out.Line(std::to_string(states.size()) + (states.size() == 1 ? " state" : " states") + ", " +
           std::to_string(history.total) + " bytes kept on disk by " + history.folder);
}

// The words start after the command's own name: "history" alone gives none and so the listing,
// "history drop" a count of 1, and "history drop 3" a count of 3.
std::optional<HistoryDropRequest> ParseHistory(const ArgumentLine& line) {
  const bool dryRun = line.Has(kDryRunOption);
  if (line.words.empty()) {
    // Refused rather than ignored, since the listing changes nothing that could be tried dry.
    if (dryRun) throw UsageError("--dry-run goes with 'history drop'");
    return std::nullopt;
  }
  if (line.words[0] != "drop" || line.words.size() > 2) {
    throw UsageError("'" + line.word + "' takes no such arguments");
  }
  const std::int32_t count = line.words.size() == 2 ? NumberNamed(line.words[1], "count") : 1;
  // Checked while the count is still signed: -1 cast to unsigned would become a huge count instead
  // of an error.
  if (count < 1) throw UsageError("history drop takes a count of 1 or more");
  return HistoryDropRequest{static_cast<unsigned>(count), dryRun};
}

int History(const std::optional<HistoryDropRequest>& request, const RunOptions& options,
            Platform& platform, Output& out) {
  if (request) {
    // Only a drop opens a change on the folder; the listing below reads through the platform's
    // files without one. The change is held here because DropHistoryStates works through a
    // reference to it.
    const std::unique_ptr<Change> change = ChangeFolder(platform, options.record);
    Render(DropHistoryStates(*request, *change), options, out);
    return kExitSuccess;
  }
  Render(ListHistory(platform.files), options, out);
  return kExitSuccess;
}

}  // namespace drevbank
