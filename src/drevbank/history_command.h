/// drevbank history: the states the history keeps, and history drop, which takes the newest
/// out, as text or JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/change.h"
#include "bank/history_store.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace drevbank {

/// history drop [N]: the newest `count` states taken out (or with `dryRun`, named).
struct HistoryDropRequest {
  unsigned count = 1;
  bool dryRun = false;
};
/// history [drop [N]]: the drop asked for; none for the listing.
std::optional<HistoryDropRequest> ParseHistory(const ArgumentLine& line);

/// history: the states kept, newest first, and the bytes they keep on disk.
struct HistoryList {
  std::vector<bank::HistoryState> states;  // their paths as users see them
  std::uint64_t total = 0;                 // bytes kept on disk by the history folder
  std::string folder;                      // the history folder
};
HistoryList ListHistory(platform::FileSystem& files);
void RenderText(const HistoryList& history, Output& out);
std::string RenderJson(const HistoryList& history);

/// history drop: the states taken out of the history (or with --dry-run, that would be),
/// newest first. As JSON {"dropped": the states as the history lists them, "dryRun": …}.
struct DroppedStates {
  HistoryList dropped;  // its total is not used
  bool dryRun = false;
};
DroppedStates DropHistoryStates(const HistoryDropRequest& request, bank::Change& change);
void RenderText(const DroppedStates& dropped, Output& out);
std::string RenderJson(const DroppedStates& dropped);
int History(const std::optional<HistoryDropRequest>& request, const RunOptions& options,
            platform::Platform& platform, Output& out);

}  // namespace drevbank
