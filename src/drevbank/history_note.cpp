/*
 * Turns the environment's history budget and the `--no-history` option into requests on a
 * `FolderEdit`, then copies the outcome into a `ChangeReport`. `AskForHistory` comes before the
 * commit and `NoteKept` after it, with the `KeptState` as the link between them.
 */
#include "drevbank/history_note.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "bank/history_store.h"
#include "bank/refusal.h"

namespace drevbank {

using namespace bank;
using namespace platform;

std::optional<std::uint64_t> HistoryBytesSetting(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string_view value(text);
  std::uint64_t bytes = 0;
  const char* end = value.data() + value.size();
  // On "K" alone `from_chars` fails without moving, so the suffix still matches below and only
  // `error` refuses it. "16M" gives 16 and shift 20, so 16777216.
  const auto [stop, error] = std::from_chars(value.data(), end, bytes);
  const std::string_view suffix(stop, static_cast<std::size_t>(end - stop));
  int shift = -1;
  for (auto [name, bits] : {std::pair<std::string_view, int>{"", 0},
                            {"K", 10},
                            {"M", 20},
                            {"G", 30},
                            {"KiB", 10},
                            {"MiB", 20},
                            {"GiB", 30}}) {
    if (suffix == name) shift = bits;
  }
  // The order matters: a negative shift must be caught before it is used. With G the largest
  // number accepted is 17179869183, as one more would overflow 64 bits.
  if (error != std::errc() || shift < 0 || bytes > (UINT64_MAX >> shift)) {
    throw Refusal("DREVBANK_HISTORY_BYTES is '" + std::string(value) +
                  "': give the history's budget in bytes, or with K, M or G");
  }
  return bytes << shift;
}

std::optional<std::uint64_t> HistoryBudget() {
  return HistoryBytesSetting(std::getenv("DREVBANK_HISTORY_BYTES"));
}

void AskForHistory(FolderEdit& edit, Command commandAsked, const std::string& commandLine,
                   bool noHistory) {
  if (!Commits(commandAsked)) return;
  std::string command = commandLine.empty() ? std::string("drevbank") : commandLine;
  if (noHistory) {
    edit.NoteWithoutHistory(std::move(command));
    return;
  }
  // The budget is read only here, so a malformed variable does not refuse a `--no-history` change.
  edit.KeepHistory(std::move(command), HistoryBudget());
}

void NoteKept(const std::optional<KeptState>& kept, FileSystem& files, ChangeReport& report) {
  if (!kept) return;
  if (kept->kept) report.state = kept->number;
  report.dropped += kept->dropped;
  report.historyFolder = files.DisplayForm(kHistoryFolder);
  if (!kept->kept) {
    report.unkept = kept->problem;
    report.unkeptWaits = kept->waiting;
  } else if (!kept->linked) {
    report.historyCopied = kept->copied;
  }
}

}  // namespace drevbank
