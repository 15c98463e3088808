// The renderers of a change: the one place that words a change value and a change report,
// for a real run and a dry run alike, as text and as JSON.
#include "drevbank/change_text.h"

#include "bank/category_codes.h"
#include "bank/index_format.h"
#include "drevbank/bank_names.h"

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
std::string Numbered(std::uint16_t number, std::uint16_t code) {
  // Takes the category's code, not its number: sound 500 with code 0x100 reads "500 (category 1)".
  return std::to_string(number) + " (" + CategoryText(code) + ")";
}

/// "would VERB" for a dry run, else the past.
std::string Did(bool would, const char* verb, const char* past) {
  return would ? std::string("would ") + verb : std::string(past);
}

/// The lines of an undo: the change taken back, its container, the banks cut back, a
/// compacted bank restored and the banks copied for their second name.
std::vector<std::string> UndoLines(const UndoChange& change, bool would) {
  // Picks between two complete wordings, because the forms here differ by more than a leading
  // "would": "would cut" against "cut", or two different sentences for a finished undo.
  auto verb = [would](const char* future, const char* past) {
    return std::string(would ? future : past);
  };
  std::vector<std::string> lines;
  // Pushed whatever the change holds, so the list is never empty; ChangeLines relies on that when
  // it puts a script's line number on the first line.
  lines.push_back(verb("would take back: ", "took back: ") + change.command + " (state " +
                  std::to_string(change.state) + ", " + change.time + ")");
  // The container was put back before the interruption, so saying that this run restores it would
  // be untrue. The banks below are still reported in either case.
  if (change.finishing) {
    lines.push_back(change.index + verb(" is restored already; an earlier undo was interrupted",
                                        " had been restored by an interrupted undo, which this "
                                        "one finished"));
  } else {
    lines.push_back(verb("would restore ", "restored ") + change.index +
                    " as it was before that change");
  }
  for (const FileLength& bank : change.cut) {
    lines.push_back(verb("would cut ", "cut ") + bank.path + " back to " +
                    std::to_string(bank.bytes) + " bytes");
  }
  for (const FileLength& bank : change.left) {
    lines.push_back(verb("would leave ", "left ") + bank.path + " as it is (" +
                    std::to_string(bank.bytes) +
                    " bytes): it was appended to after that change, and undo cuts no bytes it "
                    "did not append");
  }
  if (change.restored) {
    lines.push_back(verb("would restore ", "restored ") + change.restored->path + " as it was (" +
                    std::to_string(change.restored->bytes) + " bytes)");
  }
  // These are the copies held by the undo value itself; ReportLines words the copies held by the
  // report separately, with the same sentence.
  for (const std::string& bank : change.copied) lines.push_back(CopiedLine(bank, would));
  return lines;
}

/// The line of a bank compacted: its lengths and what the bank gives back.
std::string CompactLine(const CompactChange& change, bool would) {
  const std::string sizes = change.audio + ": " + std::to_string(change.before) + " -> " +
                            std::to_string(change.after) + " bytes (";
  // Both lengths are unsigned, so this counts on `after` being no larger than `before`; 1205504 -
  // 1171200 gives 34304. The JSON member "freed" is the same subtraction.
  const std::uint64_t given = change.before - change.after;
  const std::string freed = std::to_string(given);
  // The history's state of a compaction keeps the old bank, so the disk has the bytes back
  // only once that state goes.
  const std::string onDisk =
      " bytes; on disk they come free when the history drops the state that keeps the old bank";
  // The delayed release on disk is worth telling only when there are bytes to give back and the
  // history holds the old bank. A compaction that frees nothing gets the short form even if the
  // old bank is kept.
  const bool plain = given == 0 || !change.keepsOldBank;
  if (would) {
    // The parenthesis opened in `sizes` is closed here by either branch: "(would free 34304)", or
    // the longer text that ends with the --no-history hint, which a real run leaves out because
    // the choice is past by then.
    return "would compact " + sizes +
           (plain
                ? "would free " + freed + ")"
                : "the bank would give back " + freed + onDisk + ", or at once with --no-history)");
  }
  return "compacted " + sizes +
         (plain ? freed + " freed)" : "the bank gives back " + freed + onDisk + ")");
}

/// A sound put in: its input (a MicroTalk sound made from a recording with its codec and
/// the rate obtained, as encode says), its header and where its data goes.
struct PutWords {
  std::string input;
  std::string stored;
};
// Shared by add and replace, so both name the input and the place of the data alike. `input` goes
// into the middle of the caller's sentence; `stored` starts with a space and goes directly after
// it.
PutWords PutWordsOf(const PutSound& put, bool would) {
  PutWords words;
  words.input = put.input;
  // The rate decides whether the codec is named: a sound with a codec but no rate, such as an
  // ea-xa one, shows its input alone. A rate of 32.94 with microtalk gives "goal.wav in microtalk
  // (32.9 kbit/s)".
  if (put.kbits)
    words.input += " in " + put.codec.value_or("") + " (" + KbitsText(*put.kbits) + " kbit/s)";
  words.stored = " (" + std::to_string(put.headerBytes) + "-byte header" +
                 (would ? "; its audio data to be appended to " : "; its audio data appended to ") +
                 put.audio + ")";
  return words;
}

/// What a change says, a line each, by its kind.
struct Lines {
  // Chooses the tense for all the overloads below. std::visit needs an overload for every
  // alternative of the variant, so a new kind of change does not compile until it has one here and
  // one in Members.
  bool would;
  // AddChange and ReplaceChange hold the same fields through PutSound but are distinct types,
  // which is what lets the visit choose "added ... to" or "replaced ... of ... with".
  std::vector<std::string> operator()(const AddChange& add) const {
    const PutWords words = PutWordsOf(add, would);
    return {WithNote(Did(would, "add", "added") + " " + words.input + " as sound " +
                         Numbered(add.number, add.code) + " to " + add.index + words.stored,
                     add.note)};
  }
  std::vector<std::string> operator()(const ReplaceChange& put) const {
    const PutWords words = PutWordsOf(put, would);
    // The note follows the closing parenthesis after "; ", and an empty note leaves the line as it
    // is.
    return {WithNote(Did(would, "replace", "replaced") + " sound " +
                         Numbered(put.number, put.code) + " of " + put.index + " with " +
                         words.input + words.stored,
                     put.note)};
  }
  std::vector<std::string> operator()(const DeleteChange& gone) const {
    return {Did(would, "delete", "deleted") + " sound " + Numbered(gone.number, gone.code) +
            " from " + gone.index + "; its audio data " + (would ? "would stay" : "stays") +
            " in " + gone.audio + ", where nothing refers to it any more"};
  }
  std::vector<std::string> operator()(const RenameChange& renamed) const {
    // Without a known index the bank's full name stands in, as in "renamed sound 5 (category 1) to
    // 850 (category 3) in the play-by-play bank".
    return {Did(would, "rename", "renamed") + " sound " + Numbered(renamed.number, renamed.code) +
            " to " + Numbered(renamed.newNumber, renamed.newCode) + " in " +
            renamed.index.value_or("the " + std::string(BankName(renamed.bank.kind)) + " bank")};
  }
  std::vector<std::string> operator()(const ImportChange& imported) const {
    return {Did(would, "import", "imported") + " " + imported.input + " as sound " +
            Numbered(imported.number, imported.code) + " into " + imported.index};
  }
  std::vector<std::string> operator()(const SkipChange& skip) const {
    std::string words;
    // Puts a single space between words and adds no quoting, so the words "@echo" and "off" read
    // "@echo off". The JSON carries them as separate values.
    for (const std::string& word : skip.words) words += (words.empty() ? "" : " ") + word;
    return {Did(would, "skip", "skipped") + " a batch file's line: " + words};
  }
  std::vector<std::string> operator()(const UndoChange& undo) const {
    return UndoLines(undo, would);
  }
  std::vector<std::string> operator()(const CompactChange& compact) const {
    return {CompactLine(compact, would)};
  }
};

/// What a change says, a line each; a script's line says its number first.
std::vector<std::string> ChangeLines(const ChangeValue& change, bool would) {
  std::vector<std::string> lines = std::visit(Lines{would}, change.what);
  // Changes the first line alone, so the later lines of a change carry no number. front() needs a
  // line to be there, and each overload of Lines returns at least one.
  if (change.line) lines.front() = "line " + std::to_string(*change.line) + ": " + lines.front();
  return lines;
}

// Puts the native line end between lines and none after the last, so the result can go to
// Output::Line or into a JSON string without a stray break.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += kNativeLineEnd;
    text += line;
  }
  return text;
}

/// The members of a change's JSON value that its kind has, in the one order every kind
/// keeps (a kind leaves out the members it does not have).
struct Members {
  // Holds references to the writer and the text, so both must outlive the visit; WriteChange keeps
  // them as locals around it. The order of calls in each overload is the order of the keys in the
  // output, which the tests compare as text.
  JsonWriter& json;
  const std::string& text;  // `ChangeText`
  std::optional<int> line;
  bool dryRun;

  // A null `bank` is for the kinds that belong to no single bank, skip and undo; they get neither
  // "bank" nor "lang".
  void Begin(const char* kind, const ChangedBank* bank) const {
    json.Member("kind", kind);
    if (bank == nullptr) return;
    json.Member("bank", BankWord(bank->kind));
    // Builds a one-letter string from the character, so language 'g' is written as "lang":"g".
    if (bank->language) json.Member("lang", std::string(1, *bank->language));
  }
  void Sound(std::uint16_t number, std::uint16_t code) const {
    // Writes the category's number where the value holds its code: 0x100 becomes 1, the same
    // number the text shows.
    json.Member("number", number).Member("category", CategoryOf(code));
  }
  void Text() const { json.Member("text", text); }
  // Leaves the key out when the change is no script line, rather than writing null.
  void Line() const { json.MemberIf("line", line); }
  void DryRun() const { json.Member("dryRun", dryRun); }
  // Writes the array even when it is empty, so an undo that cut nothing has "cut":[] and a reader
  // need not tell a missing key from an empty list.
  void Lengths(const char* key, const std::vector<FileLength>& banks) const {
    json.Key(key).BeginArray();
    for (const FileLength& bank : banks) {
      json.BeginObject().Member("path", bank.path).Member("bytes", bank.bytes).EndObject();
    }
    json.EndArray();
  }
  // Writes the whole object of an add or a replace, which differ in `kind` alone. Codec, note,
  // line and rate are left out when the sound has none.
  void Put(const char* kind, const PutSound& put) const {
    Begin(kind, &put.bank);
    Sound(put.number, put.code);
    json.Member("headerBytes", put.headerBytes).Member("input", put.input);
    json.MemberIf("codec", put.codec).Member("index", put.index).Member("audio", put.audio);
    Text();
    json.Member("headerOffset", put.headerOffset).Member("dataOffset", put.dataOffset);
    json.Member("dataBytes", put.dataBytes);
    if (!put.note.empty()) json.Member("note", put.note);
    Line();
    DryRun();
    // Written as a bare number from the text form, so the JSON and the printed line agree to the
    // digit: 32.94 becomes 32.9 in both. It comes after "dryRun", as the object's last member.
    if (put.kbits) json.Key("kbits").Literal(KbitsText(*put.kbits));
  }

  void operator()(const AddChange& add) const { Put("add", add); }
  void operator()(const ReplaceChange& put) const { Put("replace", put); }
  void operator()(const DeleteChange& gone) const {
    Begin("delete", &gone.bank);
    Sound(gone.number, gone.code);
    json.Member("index", gone.index).Member("audio", gone.audio);
    Text();
    json.Member("headerOffset", gone.headerOffset).Member("dataOffset", gone.dataOffset);
    Line();
    DryRun();
  }
  void operator()(const RenameChange& renamed) const {
    Begin("rename", &renamed.bank);
    Sound(renamed.number, renamed.code);
    // The old number and category are under the common keys "number" and "category", and the new
    // ones have keys of their own, so a reader can treat those two alike for all kinds that name a
    // sound.
    json.Member("newNumber", renamed.newNumber).Member("newCategory", CategoryOf(renamed.newCode));
    json.MemberIf("index", renamed.index);
    Text();
    Line();
    DryRun();
  }
  void operator()(const ImportChange& imported) const {
    Begin("import", &imported.bank);
    Sound(imported.number, imported.code);
    json.Member("input", imported.input).Member("index", imported.index);
    json.Member("audio", imported.audio);
    Text();
    Line();
    DryRun();
  }
  void operator()(const SkipChange& skip) const {
    Begin("skip", nullptr);
    Text();
    Line();
    json.Member("words", skip.words);
    DryRun();
  }
  void operator()(const UndoChange& undo) const {
    Begin("undo", nullptr);
    json.Member("index", undo.index);
    // "audio" here and "restoredBytes" below appear together, and just for the undo of a
    // compaction, where a whole bank is put back instead of being cut.
    if (undo.restored) json.Member("audio", undo.restored->path);
    json.Member("state", undo.state);
    Text();
    json.Member("command", undo.command).Member("time", undo.time);
    json.Member("finishing", undo.finishing);
    Lengths("cut", undo.cut);
    if (undo.restored) json.Member("restoredBytes", undo.restored->bytes);
    json.Member("copied", undo.copied);
    DryRun();
    Lengths("left", undo.left);
  }
  void operator()(const CompactChange& compact) const {
    Begin("compact", &compact.bank);
    json.Member("index", compact.index).Member("audio", compact.audio);
    json.Member("before", compact.before).Member("after", compact.after);
    Text();
    json.Member("freed", compact.before - compact.after);
    json.Member("keepsOldBank", compact.keepsOldBank);
    DryRun();
  }
};

void WriteChange(JsonWriter& json, const ChangeValue& change, bool dryRun) {
  // Made before the visit because Members keeps a reference to it. The same lines as ChangeText
  // are used, so the JSON's "text" cannot drift from the printed wording.
  const std::string text = Joined(ChangeLines(change, dryRun));
  json.BeginObject();
  std::visit(Members{json, text, change.line, dryRun}, change.what);
  json.EndObject();
}

}  // namespace

std::string ChangeText(const ChangeValue& change, bool dryRun) {
  return Joined(ChangeLines(change, dryRun));
}

std::string RenderJson(const ChangeValue& change, bool dryRun) {
  JsonWriter json;
  WriteChange(json, change, dryRun);
  return json.Text();
}

// The order of the blocks is the printed order: the changes, the script's summary, copied banks,
// the history's copy, dropped states, and last the closing line of a dry run.
std::vector<std::string> ReportLines(const ChangeReport& report) {
  std::vector<std::string> lines;
  for (const ChangeValue& change : report.changes) {
    // Bound by non-const reference so the strings can be moved out; the temporary vector lives
    // until the loop ends.
    for (std::string& line : ChangeLines(change, report.dryRun)) lines.push_back(std::move(line));
  }
  // A dry run applied nothing, so its count of commands is given in the closing line instead.
  // Without containers the line stops after the count.
  if (report.commands && !report.dryRun) {
    lines.push_back("applied " + Counted(*report.commands, "command") +
                    (report.containers.empty() ? std::string() : " to " + report.containers));
  }
  for (const std::string& bank : report.copied) lines.push_back(CopiedLine(bank, report.dryRun));
  // Tests whether a value is present, not whether it is zero, so a copy of 0 bytes would still be
  // reported.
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
  // Needs `endsRun` as well, so that a command that reports several banks one by one can say this
  // once at its end.
  if (report.dryRun && report.endsRun) {
    lines.push_back(report.commands ? "dry run: " + Counted(*report.commands, "command") +
                                          " checked; nothing was changed"
                                    : std::string("dry run: nothing was changed"));
  }
  return lines;
}

std::optional<std::string> ReportWarning(const ChangeReport& report) {
  if (!report.unkept) return std::nullopt;
  // The two endings promise opposite things: a state that waits for the next run can still be
  // undone afterwards, while one that could not be kept cannot.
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
    // Sends the lines given to `out` on their way first, so that the warning on standard error
    // follows the change it speaks of.
    out.Flush();
    // The prefix, warning and line end are joined first and go out in one write.
    std::string line = "drevbank: " + *warning;
    line += kNativeLineEnd;
    console.WriteError(line);
  }
}

// Holds the report twice over: "done" is all the printed lines as one text, and "changes" has the
// same changes as separate values. The warning becomes a member here, and nothing goes to standard
// error.
std::string RenderJson(const ChangeReport& report) {
  JsonWriter json;
  json.BeginObject();
  json.Member("done", Joined(ReportLines(report))).Member("dryRun", report.dryRun);
  json.Key("changes").BeginArray();
  for (const ChangeValue& change : report.changes) WriteChange(json, change, report.dryRun);
  json.EndArray();
  json.MemberIf("state", report.state).Member("dropped", report.dropped);
  // Left out when there is no warning, so the presence of the key alone tells that the state was
  // not kept.
  json.MemberIf("warning", ReportWarning(report));
  json.EndObject();
  return json.Text();
}

void Render(const ChangeReport& report, const RunOptions& options, Output& out, Console& console) {
  if (options.json) {
    out.Line(RenderJson(report));
  } else {
    RenderText(report, out, console);
  }
}

}  // namespace drevbank
