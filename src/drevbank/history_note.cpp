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
  if (error != std::errc() || shift < 0 || bytes > (UINT64_MAX >> shift)) {
    throw Refusal("DREVBANK_HISTORY_BYTES is '" + std::string(value) +
                  "': give the history's budget in bytes, or with K, M or G");
  }
  return bytes << shift;
}

void AskForHistory(FolderEdit& edit, const Request& request) {
  if (!Commits(request.command)) return;
  std::string command = request.commandLine.empty() ? std::string("drevbank") : request.commandLine;
  if (request.noHistory) {
    edit.NoteWithoutHistory(std::move(command));
    return;
  }
  edit.KeepHistory(std::move(command), HistoryBytesSetting(std::getenv("DREVBANK_HISTORY_BYTES")));
}

void NoteKept(const std::optional<KeptState>& kept, FileSystem& files, ChangeReport& report) {
  if (!kept) return;
  const std::string folder = files.DisplayForm(kHistoryFolder);
  if (!kept->kept) {
    report.warning = "the change was made, but no state of it could be kept in " + folder + " (" +
                     kept->problem + "); undo cannot take it back";
  } else if (!kept->linked) {
    report.lines.push_back(
        "this file system cannot link files: the replaced container was copied into " + folder +
        " (" + std::to_string(kept->copied) + " bytes)");
  }
  NoteDropped(kept->dropped, report);
}

void NoteCopied(const std::vector<std::string>& banks, ChangeReport& report) {
  for (const std::string& bank : banks) {
    report.lines.push_back(bank + " has another name (a hard link): it was copied before the "
                                  "change, so the other name keeps the old file");
  }
}

void NoteDropped(unsigned dropped, ChangeReport& report) {
  if (dropped == 0) return;
  report.lines.push_back(
      std::to_string(dropped) +
      (dropped == 1 ? " older state of the history was dropped; it"
                    : " older states of the history were dropped; they") +
      " can no longer be undone (the history keeps 20 states within its budget, and none "
      "older than a compaction once a change follows it)");
}

void RenderText(const ChangeReport& report, Output& out, Console& console) {
  for (const std::string& line : report.lines) out.Line(line);
  if (report.warning) {
    out.Flush();
    std::string line = "drevbank: " + *report.warning;
    line += kNativeLineEnd;
    console.WriteError(line);
  }
}

std::string RenderJson(const ChangeReport& report) {
  std::string done;
  for (const std::string& line : report.lines) {
    if (!done.empty()) done += kNativeLineEnd;
    done += line;
  }
  return "{\"done\":" + JsonString(done) + "}";
}

}  // namespace drevbank
