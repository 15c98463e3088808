// The renderers of a change: the one place that words a change value and a change report,
// for a real run and a dry run alike, as text and as JSON.
#include "bank/category_codes.h"
#include "drevbank/bank_names.h"
#include "drevbank/results.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The line that says an audio bank was (or with a dry run, would be) copied before the
/// change because of its second name.
std::string CopiedLine(const std::string& bank, bool would) {
  return bank + " has another name (a hard or symbolic link): it " +
         (would ? "would be copied" : "was copied") +
         " before the change, so the other name keeps the old file";
}

/// "N (category C)".
std::string Numbered(std::optional<std::uint16_t> number, std::optional<std::uint16_t> code) {
  return std::to_string(number.value_or(0)) + " (" + CategoryText(code.value_or(0)) + ")";
}

/// "play-by-play" or "rink-speech", of the bank the change names by its word.
const char* BankNameOf(const ChangeValue& change) {
  return BankName(change.bank == BankWord(BankKind::RinkSpeech) ? BankKind::RinkSpeech
                                                                : BankKind::PlayByPlay);
}

/// The lines of an undo: the change taken back, its container, the banks cut back, a
/// compacted bank restored and the banks copied for their second name.
std::vector<std::string> UndoLines(const ChangeValue& change, bool would) {
  auto verb = [would](const char* future, const char* past) {
    return std::string(would ? future : past);
  };
  std::vector<std::string> lines;
  lines.push_back(verb("would take back: ", "took back: ") + change.command + " (state " +
                  std::to_string(change.state.value_or(0)) + ", " + change.time + ")");
  if (change.finishing.value_or(false)) {
    lines.push_back(change.index + verb(" is restored already; an earlier undo was interrupted",
                                        " had been restored by an interrupted undo, which this "
                                        "one finished"));
  } else {
    lines.push_back(verb("would restore ", "restored ") + change.index +
                    " as it was before that change");
  }
  for (const ChangeValue::FileLength& bank : change.cut) {
    lines.push_back(verb("would cut ", "cut ") + bank.path + " back to " +
                    std::to_string(bank.bytes) + " bytes");
  }
  for (const ChangeValue::FileLength& bank : change.left) {
    lines.push_back(verb("would leave ", "left ") + bank.path + " as it is (" +
                    std::to_string(bank.bytes) +
                    " bytes): it was appended to after that change, and undo cuts no bytes it "
                    "did not append");
  }
  if (change.restoredBytes) {
    lines.push_back(verb("would restore ", "restored ") + change.audio + " as it was (" +
                    std::to_string(*change.restoredBytes) + " bytes)");
  }
  for (const std::string& bank : change.copied) lines.push_back(CopiedLine(bank, would));
  return lines;
}

/// The line of a bank compacted: its lengths and what the bank gives back.
std::string CompactLine(const ChangeValue& change, bool would) {
  const std::uint64_t before = change.before.value_or(0), after = change.after.value_or(0);
  const std::string sizes =
      change.audio + ": " + std::to_string(before) + " -> " + std::to_string(after) + " bytes (";
  const std::uint64_t given = before - after;
  const std::string freed = std::to_string(given);
  // The history's state of a compaction keeps the old bank, so the disk has the bytes back
  // only once that state goes.
  const std::string onDisk =
      " bytes; on disk they come free when the history drops the state that keeps the old bank";
  const bool plain = given == 0 || !change.keepsOldBank.value_or(false);
  if (would) {
    return "would compact " + sizes +
           (plain
                ? "would free " + freed + ")"
                : "the bank would give back " + freed + onDisk + ", or at once with --no-history)");
  }
  return "compacted " + sizes +
         (plain ? freed + " freed)" : "the bank gives back " + freed + onDisk + ")");
}

/// The line of an edit of a sound (add, delete, replace, rename, a script's import or skip).
std::string EditLine(const ChangeValue& change, bool would) {
  auto did = [would](const char* verb, const char* past) {
    return would ? std::string("would ") + verb : std::string(past);
  };
  const std::string sound = "sound " + Numbered(change.number, change.code);
  // The new sound's header and where its data goes.
  const std::string stored =
      " (" + std::to_string(change.headerBytes.value_or(0)) + "-byte header" +
      (would ? "; its audio data to be appended to " : "; its audio data appended to ") +
      change.audio + ")";
  if (change.kind == "skip") {
    std::string words;
    for (const std::string& word : change.words) words += (words.empty() ? "" : " ") + word;
    return did("skip", "skipped") + " a batch file's line: " + words;
  }
  if (change.kind == "rename") {
    return did("rename", "renamed") + " " + sound + " to " +
           Numbered(change.newNumber, change.newCode) + " in " +
           (change.index.empty() ? "the " + std::string(BankNameOf(change)) + " bank"
                                 : change.index);
  }
  if (change.kind == "import") {
    return did("import", "imported") + " " + change.input + " as " + sound + " into the " +
           BankNameOf(change) + " bank";
  }
  if (change.kind == "delete") {
    return did("delete", "deleted") + " " + sound + " from " + change.index + "; its audio data " +
           (would ? "would stay" : "stays") + " in " + change.audio +
           ", where nothing refers to it any more";
  }
  // A MicroTalk sound made from a recording: its codec and the rate obtained, as encode says.
  const std::string input =
      change.input +
      (change.kbits ? " in " + change.codec + " (" + KbitsText(*change.kbits) + " kbit/s)" : "");
  if (change.kind == "add") {
    return WithNote(
        did("add", "added") + " " + input + " as " + sound + " to " + change.index + stored,
        change.note);
  }
  return WithNote(
      did("replace", "replaced") + " " + sound + " of " + change.index + " with " + input + stored,
      change.note);
}

/// What a change says, a line each.
std::vector<std::string> ChangeLines(const ChangeValue& change, bool would) {
  if (change.kind == "undo") return UndoLines(change, would);
  const std::string where = change.line ? "line " + std::to_string(*change.line) + ": " : "";
  return {where +
          (change.kind == "compact" ? CompactLine(change, would) : EditLine(change, would))};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += kNativeLineEnd;
    text += line;
  }
  return text;
}

template <class Number>
std::string JsonNumber(const std::optional<Number>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

std::string JsonText(const std::string& text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

std::string JsonBool(const std::optional<bool>& value) {
  return value ? (*value ? "true" : "false") : "null";
}

std::string JsonCategory(const std::optional<std::uint16_t>& code) {
  return code ? std::to_string(CategoryOf(*code)) : std::string("null");
}

/// Texts as a JSON array; null when there are none and they do not `apply` to the kind.
std::string JsonTexts(const std::vector<std::string>& texts, bool apply) {
  if (texts.empty() && !apply) return "null";
  std::string json;
  for (const std::string& text : texts) json += (json.empty() ? "" : ",") + JsonString(text);
  return "[" + json + "]";
}

}  // namespace

std::string ChangeText(const ChangeValue& change, bool dryRun) {
  return Joined(ChangeLines(change, dryRun));
}

std::string RenderJson(const ChangeValue& change, bool dryRun) {
  const bool undo = change.kind == "undo";
  const bool compact = change.kind == "compact";
  auto lengths = [](const std::vector<ChangeValue::FileLength>& banks) {
    std::string list;
    for (const ChangeValue::FileLength& bank : banks) {
      list += (list.empty() ? "" : ",") + std::string("{\"path\":") + JsonString(bank.path) +
              ",\"bytes\":" + std::to_string(bank.bytes) + "}";
    }
    return "[" + list + "]";
  };
  // compact: the bytes the bank gives back.
  const std::string freed = compact && change.before && change.after
                                ? std::to_string(*change.before - *change.after)
                                : std::string("null");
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
         ",\"state\":" + JsonNumber(change.state) +
         ",\"text\":" + JsonString(ChangeText(change, dryRun)) +
         ",\"headerOffset\":" + JsonNumber(change.headerOffset) +
         ",\"dataOffset\":" + JsonNumber(change.dataOffset) +
         ",\"dataBytes\":" + JsonNumber(change.dataBytes) + ",\"note\":" + JsonText(change.note) +
         ",\"line\":" + JsonNumber(change.line) +
         ",\"words\":" + JsonTexts(change.words, change.kind == "skip") + ",\"freed\":" + freed +
         ",\"keepsOldBank\":" + JsonBool(change.keepsOldBank) +
         ",\"command\":" + JsonText(change.command) + ",\"time\":" + JsonText(change.time) +
         ",\"finishing\":" + JsonBool(change.finishing) +
         ",\"cut\":" + (undo ? lengths(change.cut) : std::string("null")) +

         ",\"restoredBytes\":" + JsonNumber(change.restoredBytes) +
         ",\"copied\":" + JsonTexts(change.copied, undo) +
         ",\"dryRun\":" + (dryRun ? "true" : "false") +
         ",\"left\":" + (undo ? lengths(change.left) : std::string("null")) +
         ",\"kbits\":" + (change.kbits ? KbitsText(*change.kbits) : std::string("null")) + "}";
}

std::vector<std::string> ReportLines(const ChangeReport& report) {
  std::vector<std::string> lines;
  for (const ChangeValue& change : report.changes) {
    for (std::string& line : ChangeLines(change, report.dryRun)) lines.push_back(std::move(line));
  }
  if (report.commands && !report.dryRun) {
    lines.push_back("applied " + Counted(*report.commands, "command") +
                    (report.containers.empty() ? std::string() : " to " + report.containers));
  }
  for (const std::string& bank : report.copied) lines.push_back(CopiedLine(bank, report.dryRun));
  if (report.historyCopied) {
    lines.push_back("this file system cannot link files: the replaced container was copied into " +
                    report.historyFolder + " (" + std::to_string(*report.historyCopied) +
                    " bytes)");
  }
  if (report.dropped != 0) {
    lines.push_back(
        std::to_string(report.dropped) +
        (report.dropped == 1 ? " older state of the history was dropped; it"
                             : " older states of the history were dropped; they") +
        " can no longer be undone (the history keeps 20 states within its budget, and none "
        "from a compaction or before it once a change follows it)");
  }
  if (report.dryRun && report.endsRun) {
    lines.push_back(report.commands ? "dry run: " + Counted(*report.commands, "command") +
                                          " checked; nothing was changed"
                                    : std::string("dry run: nothing was changed"));
  }
  return lines;
}

std::optional<std::string> ReportWarning(const ChangeReport& report) {
  if (!report.unkept) return std::nullopt;
  if (report.unkeptWaits) {
    return "the change was made, but its state could not be recorded in " + report.historyFolder +
           " now (" + *report.unkept +
           "); the next run that may change this folder records it, and undo then takes it back";
  }
  return "the change was made, but no state of it could be kept in " + report.historyFolder + " (" +
         *report.unkept + "); undo cannot take it back";
}

void RenderText(const ChangeReport& report, Output& out, Console& console) {
  for (const std::string& line : ReportLines(report)) out.Line(line);
  if (const std::optional<std::string> warning = ReportWarning(report)) {
    out.Flush();
    std::string line = "drevbank: " + *warning;
    line += kNativeLineEnd;
    console.WriteError(line);
  }
}

std::string RenderJson(const ChangeReport& report) {
  std::string changes;
  for (const ChangeValue& change : report.changes) {
    changes += (changes.empty() ? "" : ",") + RenderJson(change, report.dryRun);
  }
  const std::optional<std::string> warning = ReportWarning(report);
  return "{\"done\":" + JsonString(Joined(ReportLines(report))) +
         ",\"dryRun\":" + (report.dryRun ? "true" : "false") + ",\"changes\":[" + changes +
         "],\"state\":" + JsonNumber(report.state) +
         ",\"dropped\":" + std::to_string(report.dropped) +
         ",\"warning\":" + (warning ? JsonString(*warning) : std::string("null")) + "}";
}

void Render(const ChangeReport& report, const Request& request, Output& out, Console& console) {
  if (request.json) {
    out.Line(RenderJson(report));
  } else {
    RenderText(report, out, console);
  }
}

}  // namespace drevbank
