#include "drevbank/history_note.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "bank/history_store.h"
#include "bank/index_format.h"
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

std::optional<std::uint64_t> HistoryBudget() {
  return HistoryBytesSetting(std::getenv("DREVBANK_HISTORY_BYTES"));
}

void AskForHistory(FolderEdit& edit, const Request& request) {
  AskForHistory(edit, request.command, request.commandLine, request.noHistory);
}

void AskForHistory(FolderEdit& edit, Command commandAsked, const std::string& commandLine,
                   bool noHistory) {
  if (!Commits(commandAsked)) return;
  std::string command = commandLine.empty() ? std::string("drevbank") : commandLine;
  if (noHistory) {
    edit.NoteWithoutHistory(std::move(command));
    return;
  }
  edit.KeepHistory(std::move(command), HistoryBudget());
}

void NoteKept(const std::optional<KeptState>& kept, FileSystem& files, ChangeReport& report) {
  if (!kept) return;
  if (kept->kept) report.state = kept->number;
  report.dropped += kept->dropped;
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
    report.lines.push_back(bank +
                           " has another name (a hard link): it was copied before the "
                           "change, so the other name keeps the old file");
  }
}

void NoteDropped(unsigned dropped, ChangeReport& report) {
  if (dropped == 0) return;
  report.lines.push_back(
      std::to_string(dropped) +
      (dropped == 1 ? " older state of the history was dropped; it"
                    : " older states of the history were dropped; they") +
      " can no longer be undone (the history keeps 20 states within its budget, and none from "
      "a compaction or before it once a change follows it)");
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

namespace {

template <class Number>
std::string JsonNumber(const std::optional<Number>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

std::string JsonText(const std::string& text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

std::string JsonCategory(const std::optional<std::uint16_t>& code) {
  return code ? std::to_string(CategoryOf(*code)) : std::string("null");
}

}  // namespace

std::string RenderJson(const ChangeValue& change) {
  return "{\"kind\":" + JsonString(change.kind) + ",\"bank\":" + JsonText(change.bank) +
         ",\"lang\":" +
         (change.language ? JsonString(std::string(1, *change.language)) : std::string("null")) +
         ",\"number\":" + JsonNumber(change.number) + ",\"category\":" + JsonCategory(change.code) +
         ",\"newNumber\":" + JsonNumber(change.newNumber) +
         ",\"newCategory\":" + JsonCategory(change.newCode) +
         ",\"headerBytes\":" + JsonNumber(change.headerBytes) +
         ",\"input\":" + JsonText(change.input) + ",\"codec\":" + JsonText(change.codec) +
         ",\"index\":" + JsonText(change.index) + ",\"audio\":" + JsonText(change.audio) +
         ",\"before\":" + JsonNumber(change.before) + ",\"after\":" + JsonNumber(change.after) +
         ",\"state\":" + JsonNumber(change.state) + ",\"text\":" + JsonString(change.text) + "}";
}

std::string RenderJson(const ChangeReport& report) {
  std::string done;
  for (const std::string& line : report.lines) {
    if (!done.empty()) done += kNativeLineEnd;
    done += line;
  }
  std::string changes;
  for (const ChangeValue& change : report.changes) {
    changes += (changes.empty() ? "" : ",") + RenderJson(change);
  }
  return "{\"done\":" + JsonString(done) + ",\"dryRun\":" + (report.dryRun ? "true" : "false") +
         ",\"changes\":[" + changes + "],\"state\":" + JsonNumber(report.state) +
         ",\"dropped\":" + std::to_string(report.dropped) +
         ",\"warning\":" + (report.warning ? JsonString(*report.warning) : std::string("null")) +
         "}";
}

void Render(const ChangeReport& report, const Request& request, Output& out, Console& console) {
  if (request.json) {
    out.Line(RenderJson(report));
  } else {
    RenderText(report, out, console);
  }
}

}  // namespace drevbank
