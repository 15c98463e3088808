// The renderers of a change: each kind of change value worded for a run and a dry run as the
// command line prints it, a report's lines in the order the commands print them, and the
// JSON of a change, whose new sound's offsets and data size are those of the folder's files.
#include "drevbank/change_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bank/index_scan.h"
#include "drevbank/edits.h"
#include "drevbank/run.h"
#include "platform/byte_order.h"
#include "support/fake_platform.h"
#include "support/game_setup.h"

namespace drevbank {
namespace {

using namespace fixture;

const std::string kIndex = "required/audmisc/audpbpe.idx";
const std::string kBank = "pbp/audpbpe.big";

const ChangedBank kPbp{bank::BankKind::PlayByPlay, std::nullopt};

// The base value for the puts in this file. Its offsets and data size stay 0, because the text
// never shows them; the JSON test sets its own.
AddChange AddedSound() {
  AddChange change;
  change.bank = kPbp;
  change.number = 500;
  change.code = 0x100;
  change.headerBytes = 16;
  change.input = "sounds/goal";
  change.index = kIndex;
  change.audio = kBank;
  return change;
}

ChangeValue Added() { return {AddedSound(), std::nullopt}; }

ReplaceChange ReplacedSound() {
  ReplaceChange change;
  // AddChange and ReplaceChange are siblings with no conversion between them, so the shared part
  // is assigned through the base class. Fields set below then override what came from the add.
  static_cast<PutSound&>(change) = AddedSound();
  change.input = "sounds/whistle.wav";
  // A codec without a rate, so the expected text names no codec, while the JSON still has the
  // member.
  change.codec = "ea-xa";
  return change;
}

ChangeValue Replaced() { return {ReplacedSound(), std::nullopt}; }

ChangeValue Deleted() { return {DeleteChange{kPbp, 20, 0x100, kIndex, kBank, 0, 0}, 7}; }

// Both the number and the category change, 5 in category 1 to 850 in category 3, so a mix-up of
// old and new would show in the text.
ChangeValue Renamed(std::optional<std::string> index, std::optional<int> line) {
  return {RenameChange{kPbp, 5, 0x100, 850, 0x300, std::move(index)}, line};
}

// The paths are the rink-speech ones whatever `kind` is given, so pass RinkSpeech for a consistent
// value.
ChangeValue Imported(bank::BankKind kind, std::uint16_t code) {
  return {ImportChange{{kind, std::nullopt},
                       77,
                       code,
                       "sounds/crowd.wav",
                       "required/audmisc/audrinke.idx",
                       "rinkspch/audrinke.big"},
          6};
}

ChangeValue Skipped() { return {SkipChange{{"@echo", "off"}}, 1}; }

// The length before is fixed at 1205504: an `after` of 1171200 frees 34304 bytes, and an `after`
// of 1205504 frees none.
ChangeValue Compacted(std::uint64_t after, bool keepsOldBank) {
  return {CompactChange{kPbp, kIndex, kBank, 1205504, after, keepsOldBank}, std::nullopt};
}

UndoChange UndoneState(bool finishing) {
  UndoChange change;
  change.state = 11;
  change.command = "drevbank apply two.txt";
  change.time = "2024-05-01T12:00:00Z";
  change.index = kIndex;
  change.finishing = finishing;
  // Two banks with different lengths, so the tests see one line for each bank and their order.
  change.cut = {{kBank, 1220352}, {"rinkspch/audrinke.big", 240384}};
  return change;
}

ChangeValue Undone(bool finishing) { return {UndoneState(finishing), std::nullopt}; }

// Starts from the plain undo and swaps the cut banks for one restored whole, as a compaction
// rewrites its bank rather than appending to it. The bank is also listed as copied, to cover the
// line about a second name.
ChangeValue UndoneCompaction() {
  UndoChange change = UndoneState(false);
  change.command = "drevbank compact pbp";
  change.cut.clear();
  change.restored = FileLength{kBank, 1205504};
  change.copied = {kBank};
  return {change, std::nullopt};
}

// Joins with the platform's line end as the renderer does, so the expected texts of several lines
// hold on any platform.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += (text.empty() ? "" : std::string(platform::kNativeLineEnd)) + line;
  }
  return text;
}

TEST(ChangeText, EveryKindWordedForARunAndADryRun) {
  // The fragments shared by several cases are spelled out here by hand rather than taken from the
  // renderer, so a change of wording there fails the test.
  const std::string onDisk =
      " bytes; on disk they come free when the history drops the state that keeps the old bank";
  const std::string added = "sounds/goal as sound 500 (category 1) to " + kIndex;
  const std::string replaced =
      "sound 500 (category 1) of " + kIndex + " with sounds/whistle.wav (16-byte header; ";
  const std::string undone = "drevbank apply two.txt (state 11, 2024-05-01T12:00:00Z)";
  // The same replace with a note, to show that the note comes after the closing parenthesis and is
  // the same in both tenses.
  ReplaceChange notedSound = ReplacedSound();
  notedSound.note = "the model is MicroTalk; the new sound is EA-XA";
  const ChangeValue noted{notedSound, std::nullopt};
  struct Case {
    const char* name;
    ChangeValue change;
    std::string did;
    std::string would;
  };
  // Holds both wordings beside each value. Besides the kinds themselves it covers the branches
  // inside them: a note, a missing index, a compaction with and without a kept bank or with
  // nothing freed, and an undo finished after an interruption.
  const Case cases[] = {
      {"an add", Added(),
       "added " + added + " (16-byte header; its audio data appended to " + kBank + ")",
       "would add " + added + " (16-byte header; its audio data to be appended to " + kBank + ")"},
      {"a replace", Replaced(),
       "replaced " + replaced + "its audio data appended to " + kBank + ")",
       "would replace " + replaced + "its audio data to be appended to " + kBank + ")"},
      {"a replace with a note", noted,
       "replaced " + replaced + "its audio data appended to " + kBank +
           "); the model is MicroTalk; the new sound is EA-XA",
       "would replace " + replaced + "its audio data to be appended to " + kBank +
           "); the model is MicroTalk; the new sound is EA-XA"},
      {"a script's delete", Deleted(),
       "line 7: deleted sound 20 (category 1) from " + kIndex + "; its audio data stays in " +
           kBank + ", where nothing refers to it any more",
       "line 7: would delete sound 20 (category 1) from " + kIndex +
           "; its audio data would stay in " + kBank + ", where nothing refers to it any more"},
      {"a rename", Renamed(kIndex, std::nullopt),
       "renamed sound 5 (category 1) to 850 (category 3) in " + kIndex,
       "would rename sound 5 (category 1) to 850 (category 3) in " + kIndex},
      {"a drevmark rename in a script names the bank", Renamed(std::nullopt, 8),
       "line 8: renamed sound 5 (category 1) to 850 (category 3) in the play-by-play bank",
       "line 8: would rename sound 5 (category 1) to 850 (category 3) in the play-by-play bank"},
      {"a drevmark import in a script", Imported(bank::BankKind::RinkSpeech, 0x500),
       "line 6: imported sounds/crowd.wav as sound 77 (category 5) into "
       "required/audmisc/audrinke.idx",
       "line 6: would import sounds/crowd.wav as sound 77 (category 5) into "
       "required/audmisc/audrinke.idx"},
      {"a batch file's line", Skipped(), "line 1: skipped a batch file's line: @echo off",
       "line 1: would skip a batch file's line: @echo off"},
      {"a compaction whose old bank the history keeps", Compacted(1171200, true),
       "compacted " + kBank + ": 1205504 -> 1171200 bytes (the bank gives back 34304" + onDisk +
           ")",
       "would compact " + kBank + ": 1205504 -> 1171200 bytes (the bank would give back 34304" +
           onDisk + ", or at once with --no-history)"},
      {"a compaction without history", Compacted(1171200, false),
       "compacted " + kBank + ": 1205504 -> 1171200 bytes (34304 freed)",
       "would compact " + kBank + ": 1205504 -> 1171200 bytes (would free 34304)"},
      {"a compaction that frees nothing", Compacted(1205504, true),
       "compacted " + kBank + ": 1205504 -> 1205504 bytes (0 freed)",
       "would compact " + kBank + ": 1205504 -> 1205504 bytes (would free 0)"},
      {"an undo", Undone(false),
       Lines({"took back: " + undone, "restored " + kIndex + " as it was before that change",
              "cut " + kBank + " back to 1220352 bytes",
              "cut rinkspch/audrinke.big back to 240384 bytes"}),
       Lines({"would take back: " + undone,
              "would restore " + kIndex + " as it was before that change",
              "would cut " + kBank + " back to 1220352 bytes",
              "would cut rinkspch/audrinke.big back to 240384 bytes"})},
      {"an undo that finishes an interrupted one", Undone(true),
       Lines({"took back: " + undone,
              kIndex + " had been restored by an interrupted undo, which this one finished",
              "cut " + kBank + " back to 1220352 bytes",
              "cut rinkspch/audrinke.big back to 240384 bytes"}),
       Lines({"would take back: " + undone,
              kIndex + " is restored already; an earlier undo was interrupted",
              "would cut " + kBank + " back to 1220352 bytes",
              "would cut rinkspch/audrinke.big back to 240384 bytes"})},
      {"an undo of a compaction of a linked bank", UndoneCompaction(),
       Lines({"took back: drevbank compact pbp (state 11, 2024-05-01T12:00:00Z)",
              "restored " + kIndex + " as it was before that change",
              "restored " + kBank + " as it was (1205504 bytes)",
              kBank + " has another name (a hard or symbolic link): it was copied before the "
                      "change, so the other name keeps the old file"}),
       Lines({"would take back: drevbank compact pbp (state 11, 2024-05-01T12:00:00Z)",
              "would restore " + kIndex + " as it was before that change",
              "would restore " + kBank + " as it was (1205504 bytes)",
              kBank + " has another name (a hard or symbolic link): it would be copied before the "
                      "change, so the other name keeps the old file"})},
  };
  // Renders one value both ways: whether a change was made is an argument of the renderer and no
  // part of the value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangeText(c.change, false), c.did);
    EXPECT_EQ(ChangeText(c.change, true), c.would);
  }
}

TEST(ChangeText, AReportsLinesComeInTheOrderTheCommandsPrintThem) {
  const std::string why =
      " can no longer be undone (the history keeps 20 states within its budget, and none from a "
      "compaction or before it once a change follows it)";
  const std::string copied =
      kBank +
      " has another name (a hard or symbolic link): it was copied before the change, so the other "
      "name keeps the old file";
  const std::string wouldCopy = kBank +
                                " has another name (a hard or symbolic link): it would be copied "
                                "before the change, so the other name keeps the old file";
  // Taken from ChangeText, whose wording the test above checks, since here the order of the lines
  // is what matters.
  const std::string added = ChangeText(Added(), false);
  // Fills several fields at once to pin their order. The state number 3 adds no line of its own;
  // the JSON is where it is given.
  ChangeReport kept;
  kept.changes = {Added()};
  kept.state = 3;
  kept.dropped = 2;
  kept.copied = {kBank};
  kept.historyFolder = "drevbank.history";
  kept.historyCopied = 4096;
  ChangeReport dry;
  dry.dryRun = true;
  dry.changes = {Added()};
  dry.copied = {kBank};
  // Has no change values, so the summary comes first. One command and one dropped state take the
  // singular forms, "1 command" and "state ... was dropped; it", while `kept` above has the plural
  // with two.
  ChangeReport applied;
  applied.commands = 1;
  applied.containers = kIndex;
  applied.dropped = 1;
  // A dry run with a count: it must say "2 commands checked" at the end and must not say that
  // anything was applied.
  ChangeReport checked;
  checked.dryRun = true;
  checked.commands = 2;
  // With `endsRun` off, the closing "nothing was changed" has to be missing although this is a dry
  // run.
  ChangeReport eachBank;
  eachBank.dryRun = true;
  eachBank.endsRun = false;
  eachBank.changes = {Compacted(1171200, false)};
  // Two undo values in one report. The copied bank is held by the second value, not by the report,
  // so its line comes with that undo's lines and before the closing one.
  ChangeReport undone;
  undone.dryRun = true;
  undone.changes = {Undone(false), UndoneCompaction()};
  struct Case {
    const char* name;
    ChangeReport report;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a change copied, kept without links, dropping states",
       kept,
       {added, copied,
        "this file system cannot link files: the replaced container was copied into "
        "drevbank.history (4096 bytes)",
        "2 older states of the history were dropped; they" + why}},
      {"a dry run of a change to a linked bank",
       dry,
       {ChangeText(Added(), true), wouldCopy, "dry run: nothing was changed"}},
      {"a script committed",
       applied,
       {"applied 1 command to " + kIndex, "1 older state of the history was dropped; it" + why}},
      {"a script checked", checked, {"dry run: 2 commands checked; nothing was changed"}},
      {"one bank of a compaction's dry run",
       eachBank,
       {ChangeText(Compacted(1171200, false), true)}},
      {"an undo of two states",
       undone,
       {"would take back: drevbank apply two.txt (state 11, 2024-05-01T12:00:00Z)",
        "would restore " + kIndex + " as it was before that change",
        "would cut " + kBank + " back to 1220352 bytes",
        "would cut rinkspch/audrinke.big back to 240384 bytes",
        "would take back: drevbank compact pbp (state 11, 2024-05-01T12:00:00Z)",
        "would restore " + kIndex + " as it was before that change",
        "would restore " + kBank + " as it was (1205504 bytes)", wouldCopy,
        "dry run: nothing was changed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReportLines(c.report), c.lines);
    // A dropped state or a copy into the history is no reason for a warning; without `unkept`
    // there is none, in a real run or a dry one.
    EXPECT_EQ(ReportWarning(c.report), std::nullopt);
  }

  // The change was made but its state was lost for good, as `unkeptWaits` keeps its default of
  // false. The printed lines must stay those of a plain add, with the problem told in the warning
  // alone.
  ChangeReport unkept;
  unkept.changes = {Added()};
  unkept.historyFolder = "drevbank.history";
  unkept.unkept = "the disk is full";
  EXPECT_EQ(ReportLines(unkept), std::vector<std::string>{added});
  EXPECT_EQ(ReportWarning(unkept),
            "the change was made, but no state of it could be kept in drevbank.history (the "
            "disk is full); undo cannot take it back");
  // The search text starts with the comma, so it matches the key as a later member of the object
  // and not a piece of some message.
  const std::string json = RenderJson(unkept);
  EXPECT_NE(json.find(",\"warning\":\"the change was made, but no state"), std::string::npos)
      << json;
}

TEST(ChangeText, ASoundMadeInMicroTalkSaysTheRateObtained) {
  // add and replace from a recording name the codec and the rate its frames took, as
  // encode's line does; the JSON carries the rate; EA-XA says none.
  AddChange addedSound = AddedSound();
  addedSound.input = "goal.wav";
  addedSound.codec = "microtalk";
  // More digits than are shown, to check the rounding both ways: 32.94 goes down to 32.9 and 60.27
  // below goes up to 60.3.
  addedSound.kbits = 32.94;
  ReplaceChange replacedSound;
  static_cast<PutSound&>(replacedSound) = addedSound;
  replacedSound.codec = "microtalk-5";
  replacedSound.kbits = 60.27;
  AddChange eaXaSound = AddedSound();
  eaXaSound.input = "goal.wav";
  eaXaSound.codec = "ea-xa";
  const ChangeValue added{addedSound, std::nullopt}, replaced{replacedSound, std::nullopt},
      eaXa{eaXaSound, std::nullopt};
  EXPECT_NE(ChangeText(added, false).find("added goal.wav in microtalk (32.9 kbit/s) as sound"),
            std::string::npos)
      << ChangeText(added, false);
  // The parenthesis at the end of the search text opens the part about the header, which shows
  // that the rate stands between the input's name and that part.
  EXPECT_NE(ChangeText(replaced, true).find("with goal.wav in microtalk-5 (60.3 kbit/s) ("),
            std::string::npos)
      << ChangeText(replaced, true);
  // The codec is set but the rate is not, so no rate may appear anywhere in the line.
  EXPECT_EQ(ChangeText(eaXa, false).find("kbit/s"), std::string::npos) << ChangeText(eaXa, false);
  const std::string json = RenderJson(added, false);
  // The last 14 characters are exactly the expected ending, from the comma to the closing brace,
  // so this checks that the rate comes last and is a number without quotes.
  EXPECT_EQ(json.substr(json.size() - 14), ",\"kbits\":32.9}") << json;
}

TEST(ChangeJson, KeepsItsKeysInOrderAndHoldsOnlyTheMembersOfItsKind) {
  AddChange added = AddedSound();
  // Three different nonzero values, so that swapped members or ones left at their default would
  // not pass.
  added.headerOffset = 10288;
  added.dataOffset = 1160192;
  added.dataBytes = 7424;
  const ChangeValue change{added, std::nullopt};
  // Compares the whole object, so an added, missing or moved key fails here. The text can be
  // pasted in as it is because this line has no quotes, backslashes or line breaks to escape.
  EXPECT_EQ(RenderJson(change, false),
            "{\"kind\":\"add\",\"bank\":\"pbp\",\"number\":500,\"category\":1,"
            "\"headerBytes\":16,\"input\":\"sounds/goal\",\"index\":\"" +
                kIndex + "\",\"audio\":\"" + kBank + "\",\"text\":\"" + ChangeText(change, false) +
                "\",\"headerOffset\":10288,\"dataOffset\":1160192,\"dataBytes\":7424,"
                "\"dryRun\":false}");
  // Of every kind, a run and a dry run: no member is null.
  for (const ChangeValue& each :
       {Added(), Replaced(), Deleted(), Renamed(kIndex, std::nullopt), Renamed(std::nullopt, 8),
        Imported(bank::BankKind::RinkSpeech, 0x500), Skipped(), Compacted(1171200, true),
        Undone(true), UndoneCompaction()}) {
    // A plain search for "null" is enough, as none of the sample strings contains that word. It
    // catches a renderer that writes an empty optional instead of leaving its key out.
    for (const bool dryRun : {false, true}) {
      const std::string json = RenderJson(each, dryRun);
      EXPECT_EQ(json.find("null"), std::string::npos) << json;
    }
  }
  // A play-by-play bank per language names its language after the bank.
  AddChange german = AddedSound();
  // The other samples have no language, so this is the one that reaches the "lang" member; the
  // expected text also fixes its place between the bank and the number.
  german.bank.language = 'g';
  const std::string perLanguage = RenderJson({german, std::nullopt}, false);
  EXPECT_NE(perLanguage.find("\"bank\":\"pbp\",\"lang\":\"g\",\"number\":500"), std::string::npos)
      << perLanguage;
  const std::string skip = RenderJson(Skipped(), true);
  EXPECT_NE(skip.find("\"text\":\"line 1: would skip a batch file's line: @echo off\""),
            std::string::npos)
      << skip;
  // The words are an array here, though the text joins them with spaces, and the script's line
  // number has a member of its own besides the prefix in the text.
  EXPECT_NE(skip.find("\"line\":1,\"words\":[\"@echo\",\"off\"]"), std::string::npos) << skip;
  const std::string compact = RenderJson(Compacted(1171200, true), false);
  EXPECT_NE(compact.find("\"before\":1205504,\"after\":1171200"), std::string::npos) << compact;
  // 1205504 - 1171200 = 34304, the same count the text gives; both lengths are in the object too,
  // checked above.
  EXPECT_NE(compact.find("\"freed\":34304,\"keepsOldBank\":true"), std::string::npos) << compact;
  const std::string undo = RenderJson(UndoneCompaction(), false);
  // The empty lists are expected as [] and not left out, and "left" comes after "dryRun", which is
  // the order Members writes.
  EXPECT_NE(undo.find("\"command\":\"drevbank compact pbp\",\"time\":\"2024-05-01T12:00:00Z\","
                      "\"finishing\":false,\"cut\":[],\"restoredBytes\":1205504,\"copied\":[\"" +
                      kBank + "\"],\"dryRun\":false,\"left\":[]}"),
            std::string::npos)
      << undo;
}

/// The number after `"key":` in `json`; none for null or a missing key.
std::optional<std::uint64_t> NumberAt(const std::string& json, const std::string& key) {
  // The key is searched with its quotes and colon, so "dataBytes" cannot match inside a longer
  // key. The first match in the text is the one used.
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return std::nullopt;
  // Skips the key itself plus three characters, its two quotes and the colon, to land on the
  // value's first character.
  const std::size_t from = at + key.size() + 3;
  // Anything that does not start with a digit counts as no number, which covers null, strings and
  // negative values.
  if (json[from] < '0' || json[from] > '9') return std::nullopt;
  // std::stoull stops at the first character that is no digit, so the rest of the JSON after the
  // number does no harm.
  return std::stoull(json.substr(from));
}

/// The entries of the play-by-play index of `files` and where the index starts in its
/// container.
std::pair<std::vector<bank::IndexEntry>, std::uint32_t> PbpEntries(MemoryFileSystem& files,
                                                                   int version) {
  // The container depends on the edition, while the index name given to the scan below is the same
  // for all.
  const std::string container = PbpContainerOf(version);
  std::unique_ptr<platform::FileStream> stream = files.Open(container, platform::Access::Read);
  const std::optional<bank::IndexImage> image =
      bank::ScanIndex(*stream, bank::EditionOf(version), "audpbpe.idx", container);
  // The entries' header offsets count from the start of the index, so a caller must add this base
  // to find a header in the container's bytes.
  return {image->Entries(), image->base};
}

/// The entry numbered `id`; none when the index holds no such number.
std::optional<bank::IndexEntry> EntryOf(const std::vector<bank::IndexEntry>& entries,
                                        std::uint16_t id) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [id](const bank::IndexEntry& entry) { return entry.Id == id; });
  // Returns a copy, so the result stays valid when `entries` was a temporary, as it is in the
  // delete test below.
  return it == entries.end() ? std::nullopt : std::optional<bank::IndexEntry>(*it);
}

// An add's and a replace's JSON name where the new sound's header went in the index, where
// its data went in the audio bank and how long it is: the folder's bytes are there, on every
// edition (on NHL 2002 the index is a member of the archive, from where the member starts).
TEST(ChangeJson, TheNewSoundsOffsetsAndDataSizeAreThoseOfTheFolder) {
  // The two sounds differ in data length, 700 bytes against 333, and in content, so a result that
  // came from the wrong one is noticed.
  const Bytes header = Header(kFormat, 0, 24), data = Pattern(700, 15);
  const Bytes otherHeader = Header(kFormat, 0, 40), otherData = Pattern(333, 16);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::uint16_t number;
    // References to the locals above, which outlive the table; the cases share those bytes instead
    // of copying them.
    const Bytes& header;
    const Bytes& data;
  };
  // The add uses a number of its own choice, 500, while the replace names sound 10, which must be
  // in the bank already. Both ask for JSON, since the offsets are not in the text.
  const Case cases[] = {
      {"an add", {"add", "pbp", "500", "snd", "--json"}, 500, header, data},
      {"a replace", {"replace", "pbp", "10", "other", "--json"}, 10, otherHeader, otherData},
  };
  for (int version : {2000, 2001, 2002, 2003}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + ": " + c.name);
      // A fresh game and file system for each pairing of edition and case, because the run changes
      // the files and the sizes below count from an untouched bank.
      Game game("", version);
      MemoryFileSystem files;
      game.Put(files, header, data);
      // The pair that the replace case names as "other"; the command finds the two files by the
      // extensions added to that name.
      files.Put("other.hdr", otherHeader);
      files.Put("other.dat", otherData);
      RecordingConsole console;
      platform::Platform platform{console, files, platform::EmptyRegistry()};
      // Stops this test when the command fails, as there would be no JSON to read; the error
      // output is shown as the reason.
      ASSERT_EQ(drevbank::Run(c.args, platform), 0) << console.err;
      const std::string& json = console.out;

      // A missing key reads as 0, which fails the comparison with the old bank's length below
      // instead of stopping at an empty optional.
      const std::uint64_t dataOffset = NumberAt(json, "dataOffset").value_or(0);
      const std::uint64_t dataBytes = NumberAt(json, "dataBytes").value_or(0);
      const Bytes& bank = *files.Get(kPbpBank);
      // `game` still has the bank as it was before the run, so its size is where the appended data
      // must start. A replace appends too and leaves the old sound's bytes in place.
      EXPECT_EQ(dataOffset, game.pbpBank.size()) << json;
      EXPECT_EQ(dataBytes, c.data.size()) << json;
      // The bank grows by exactly the data, with no padding. It is an assertion because the
      // comparison below reads that many bytes from the bank.
      ASSERT_EQ(bank.size(), game.pbpBank.size() + c.data.size());
      EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), bank.begin() + dataOffset));

      // Reads the index again after the run, so the JSON is checked against what was really stored
      // and not against values the command worked out.
      const auto [entries, base] = PbpEntries(files, version);
      const std::optional<bank::IndexEntry> found = EntryOf(entries, c.number);
      ASSERT_TRUE(found);
      const bank::IndexEntry& entry = *found;
      // The optional from NumberAt is compared directly, so a missing key fails as well as a wrong
      // number.
      EXPECT_EQ(NumberAt(json, "headerOffset"), entry.HeaderOffset) << json;
      EXPECT_EQ(NumberAt(json, "dataOffset"), entry.DataOffset) << json;
      EXPECT_EQ(NumberAt(json, "headerBytes"), c.header.size()) << json;
      // The stored header is the sound's, with the new number in it where the edition keeps it.
      Bytes stored = c.header;
      // Some editions repeat the sound's number inside its header, so there the stored bytes
      // differ from the input file in those two bytes, written low byte first. Without this the
      // comparison below would fail on them.
      if (bank::EditionOf(version).headerCarriesNumber) {
        platform::PutLE16(stored.data() + bank::SoundHeader::kHeaderIdOffset, c.number);
      }
      const Bytes& container = *files.Get(PbpContainerOf(version));
      // Adds the start of the index to the entry's offset, which matters on NHL 2002, where the
      // index lies inside an archive.
      const std::size_t at = base + entry.HeaderOffset;
      // Asserted before the slice below, whose iterators would otherwise run past the end of the
      // container.
      ASSERT_LE(at + stored.size(), container.size());
      EXPECT_EQ(Bytes(container.begin() + at, container.begin() + at + stored.size()), stored);
    }
  }
}

// A delete's JSON names the removed entry's header and data offsets, as the index held them.
TEST(ChangeJson, ADeleteNamesTheRemovedEntrysOffsets) {
  // Two editions stand for the two layouts: an index that is a file of its own, and on 2002 one
  // that is a member of an archive.
  for (int version : {2000, 2002}) {
    SCOPED_TRACE(version);
    Game game("", version);
    MemoryFileSystem files;
    game.Put(files);
    // Must be read before the run, because afterwards the index no longer has the entry whose
    // offsets the JSON is to name.
    const std::optional<bank::IndexEntry> gone = EntryOf(PbpEntries(files, version).first, 900);
    ASSERT_TRUE(gone);
    RecordingConsole console;
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    ASSERT_EQ(drevbank::Run({"delete", "pbp", "900", "--json"}, platform), 0) << console.err;
    EXPECT_EQ(NumberAt(console.out, "headerOffset"), gone->HeaderOffset) << console.out;
    EXPECT_EQ(NumberAt(console.out, "dataOffset"), gone->DataOffset) << console.out;
    // A delete appends no data, so the key that an add and a replace carry must be missing here.
    EXPECT_EQ(NumberAt(console.out, "dataBytes"), std::nullopt) << console.out;
  }
}

}  // namespace
}  // namespace drevbank
