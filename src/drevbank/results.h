/// What drevbank's commands compute, as values, and the functions that compute them: the
/// reading commands (list, info, verify, history and history drop), play's decoded variation,
/// export's and encode's files (and the raw pair's bytes for the page), apply's batch, the
/// changes (delete, replace, add, rename, undo, each bank compacted, apply's commit) and the
/// banks the page shows. Each command fills its result, and one text renderer (and one JSON
/// renderer where the command line or the page asks for JSON) turns it into what the command
/// line prints and what the page's interface answers. Paths in a result are already in the
/// form users see them. The bank a reading command reads is `requested_bank.h`'s; how a result
/// names banks and categories is `bank_names.h`'s.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_check.h"
#include "bank/change.h"
#include "bank/folder_edit.h"
#include "bank/history_store.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/recording_source.h"
#include "drevbank/requested_bank.h"
#include "drevbank/sound_edit_request.h"
#include "drevbank/sound_view.h"
#include "drevbank/typed_requests.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// The bank a reading command looked at, as its results name it.
struct ShownBank {
  int edition = 0;
  bank::BankKind kind = bank::BankKind::PlayByPlay;
  std::optional<char> language;  // shown only where the edition has a bank per language
  std::string index;             // the index, as users see it named
  std::string audio;             // the audio bank
};
/// The bank `request` names, read (see `ReadRequested`), and in `shown` how results name it.
ReadBank ReadShown(platform::FileSystem& files, const BankRequest& request, ShownBank& shown);
/// Its JSON fields "edition", "bank" and "lang", without braces.
std::string EditionBankLanguageJson(const ShownBank& bank);

/// list: the sounds of one bank (of one category when asked), each with its length.
struct BankList {
  ShownBank bank;
  std::vector<bank::SoundListing> sounds;
  std::vector<SoundLength> lengths;  // one per sound
};
BankList ListBank(const BankRequest& request, platform::Platform& platform);
void RenderText(const BankList& list, Output& out);
std::string RenderJson(const BankList& list);

/// info: one sound seen through its content.
struct SoundInfo {
  ShownBank bank;
  SoundView view;
};
SoundInfo InfoOf(const SoundRequest& request, platform::Platform& platform);
void RenderText(const SoundInfo& info, Output& out);
std::string RenderJson(const SoundInfo& info);

/// verify: the findings of every index checked and every recognised sound's streams walked.
struct Verification {
  int edition = 0;
  std::vector<bank::Finding> findings;
  std::size_t errors = 0;  // findings that are errors; the rest are warnings
};
Verification VerifyFolder(const VerifyRequest& request, platform::Platform& platform,
                          platform::Progress& progress);
void RenderText(const Verification& verification, Output& out);
std::string RenderJson(const Verification& verification);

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

/// The banks of the game folder, one per tab of the page: on NHL 2002 the play-by-play
/// bank per language whose index is in the archive, then rink speech.
struct BankTabs {
  struct Tab {
    bank::BankKind kind;
    char language;
    const char* title;
  };
  int edition = 0;
  std::string folder;      // the game folder, as the page shows it
  bool languages = false;  // a play-by-play bank per language: its requests name theirs
  std::vector<Tab> tabs;
};
BankTabs FolderBanks(platform::FileSystem& files, std::string folder);
std::string RenderJson(const BankTabs& banks);

/// One change to a sound, or one step of a command that changes the folder, as a value: what
/// it did, field by field. The same value stands for a dry run (what the change would do) and
/// a real one; the renderers word it for either. `kind` is "add", "delete", "replace",
/// "rename", "import" (a drevmark line of a script), "skip" (a batch file's line a script
/// passes by), "undo" or "compact". Fields that do not apply to the kind stay empty.
struct ChangeValue {
  /// A file and its length in bytes.
  struct FileLength {
    std::string path;  // as users see it named
    std::uint64_t bytes = 0;
    friend bool operator==(const FileLength&, const FileLength&) = default;
  };

  std::string kind;
  std::string bank;                          // "pbp" or "rink"
  std::optional<char> language;              // of a play-by-play bank kept per language
  std::optional<std::uint16_t> number;       // the sound's (before a rename)
  std::optional<std::uint16_t> code;         // its category's code (before a rename)
  std::optional<std::uint16_t> newNumber;    // a rename's
  std::optional<std::uint16_t> newCode;      // a rename's
  std::optional<std::uint32_t> headerBytes;  // the new sound's header
  std::string input;  // the pair or recording a sound was made from, as users see it named
  std::string codec;  // of a sound made from a recording: ea-xa, microtalk, microtalk-5
  std::optional<double> kbits;  // of a MicroTalk sound made from one: the rate obtained
  /// The index changed, as users see it named. A drevmark line of a script names none: its
  /// sentence names the bank.
  std::string index;
  std::string audio;  // the audio bank written to (or compacted), as users see it named
  std::optional<std::uint64_t> before;  // compact: the bank's length before, and after
  std::optional<std::uint64_t> after;
  std::optional<unsigned> state;  // undo: the state taken back

  /// add, replace, import: where the new sound's stored header starts in the index (as the
  /// edit left the index), where its data starts in the audio bank, and how many bytes of
  /// data were appended; delete: the removed entry's header and data offsets.
  std::optional<std::uint32_t> headerOffset;
  std::optional<std::uint32_t> dataOffset;
  std::optional<std::uint64_t> dataBytes;
  /// How a recording was read, or what its codec means, when that needs saying.
  std::string note;
  /// A line of an apply script: its number in the script.
  std::optional<int> line;
  /// skip: the words of the batch file's line.
  std::vector<std::string> words;
  /// compact: whether the history keeps the old bank (with a dry run: would keep it), so that
  /// the disk has the bytes back only once that state goes.
  std::optional<bool> keepsOldBank;
  /// undo: the command line and time of the change taken back; whether its container had
  /// been restored already by an interrupted undo that this one finished; the audio banks
  /// cut back to their length before the change; a compacted bank restored, with its
  /// length (`audio` names it).
  std::string command;
  std::string time;
  std::optional<bool> finishing;
  std::vector<FileLength> cut;
  /// undo: the audio banks left as they are, with their length: no longer of the length the
  /// change left them at (appended to since, by a change of a folder that shares the bank).
  std::vector<FileLength> left;
  std::optional<std::uint64_t> restoredBytes;
  /// The audio banks that had a second name (a hard link) and were copied before the change
  /// (an undo's), so that the other name keeps the old file.
  std::vector<std::string> copied;
};
/// What the value says, as the command prints it (with `dryRun`: what it would do); several
/// lines for an undo, joined by the native line end.
std::string ChangeText(const ChangeValue& change, bool dryRun);
/// The value as one JSON object; its "text" is `ChangeText`.
std::string RenderJson(const ChangeValue& change, bool dryRun);

/// delete, replace, add, rename, apply, undo and compact: what a change did, as values, and
/// what keeping its state came to. The lines the command prints are rendered from it
/// (`ReportLines`), and a warning for standard error when the change was made but no state
/// of it could be kept. The page shows the lines as its message.
struct ChangeReport {
  bool dryRun = false;
  std::vector<ChangeValue> changes;
  std::optional<unsigned> state;  // the history's state kept for the change
  unsigned dropped = 0;           // older states keeping it dropped
  /// apply: the commands of the script (its lines that are no skipped batch-file lines) and
  /// the containers the batch changed, as users see them.
  std::optional<std::size_t> commands;
  std::string containers;
  /// The audio banks that had a second name (a hard link) and were copied before the change.
  std::vector<std::string> copied;
  /// The history folder, as users see it, when keeping a state has something to say: the
  /// problem that kept a state from being kept, or the bytes of the replaced container
  /// copied into it on a file system that cannot link.
  std::string historyFolder;
  std::optional<std::string> unkept;
  bool unkeptWaits = false;  // the state's record waits for the next run, which records it
  std::optional<std::uint64_t> historyCopied;
  /// A dry run ends with the line that says nothing was changed; compact's report of each
  /// bank leaves it out, as the command says it once after them all.
  bool endsRun = true;
};
/// The lines on standard output: each change's, then what the commit came to.
std::vector<std::string> ReportLines(const ChangeReport& report);
/// The warning for standard error (without "drevbank: "): none unless a change was made
/// and no state of it could be kept.
std::optional<std::string> ReportWarning(const ChangeReport& report);
/// The lines on standard output, then the warning on standard error.
void RenderText(const ChangeReport& report, Output& out, platform::Console& console);
/// {"done": the lines as one text, "dryRun", "changes": [values], "state", "dropped",
/// "warning"}.
std::string RenderJson(const ChangeReport& report);
/// As text, or with --json as one JSON object.
void Render(const ChangeReport& report, const Request& request, Output& out,
            platform::Console& console);

/// delete, replace, add, rename: the one edit `request` asks for, committed; an add or a
/// replace from a WAV encodes `recording`, counting its steps on `progress`; published
/// through `change`.
ChangeReport EditFolder(bank::Change& change, const SoundEditRequest& request,
                        const RecordingSource& recording, platform::Platform& platform,
                        platform::Progress& progress = platform::NoProgress());
/// undo: the newest kept state taken back (or with `dryRun`, what that would do).
ChangeReport UndoNewestChange(bank::Change& change, bool dryRun);
/// The change `request` asks for (add, delete, replace, rename or undo) for a caller that is
/// no run of the command line (the page): it holds the folder's writer lock throughout, as a
/// run holds it for a change, so a change from the console is waited for, never raced.
ChangeReport ChangeWithWriterLock(const Request& request, const RecordingSource& recording,
                                  platform::Platform& platform);

/// The stored header (`header`) or the audio data of the sound `request` names: the bytes of
/// the raw pair `export` writes.
std::vector<unsigned char> RawPart(const SoundRequest& request, platform::Platform& platform,
                                   bool header);

/// play, and the page's "K.wav": one variation of a sound decoded into a WAV in memory.
struct DecodedVariation {
  std::uint16_t number = 0;
  std::uint16_t code = 0;
  int variation = 1;
  std::size_t variations = 0;  // the sound has
  std::vector<unsigned char> wav;
};
/// Decodes the variation `request` asks for (the first when it names none). The sound's
/// fields are filled before its stream is decoded, so a caller that catches the sound part's
/// error (play words it as its own failure; the page answers it by its kind) knows which
/// sound it was.
void DecodeRequested(const VariationRequest& request, platform::Platform& platform,
                     DecodedVariation& decoded);
/// "sound N (category C)".
std::string SoundName(const DecodedVariation& decoded);
/// "playing sound N (category C), variation K of V".
void RenderText(const DecodedVariation& decoded, Output& out);

/// export: what was written. One sound: its files (the raw pair with their sizes, or its
/// WAVs); --all: the counts, and with --wav the sounds skipped because they cannot be decoded.
struct ExportReport {
  struct Sound {
    std::uint16_t number = 0;
    std::uint16_t code = 0;
    std::vector<std::string> files;    // as users see them named
    std::vector<std::uint64_t> bytes;  // the raw pair's sizes
  };
  bool wav = false;
  bool all = false;
  std::vector<Sound> exported;  // without --all
  std::size_t sounds = 0;       // exported
  std::size_t files = 0;        // written
  std::size_t kept = 0;         // sounds whose files were there already (--skip-existing)
  std::vector<std::string> skipped;
  std::string index;  // the bank's index
  std::string where;  // the folder written to
};
ExportReport ExportRequested(const ExportRequest& request, platform::Platform& platform,
                             platform::Progress& progress);
void RenderText(const ExportReport& report, Output& out);

/// encode: the pair made from a recording like a model sound, as written.
struct EncodedSound {
  std::string input;  // the recording, as users see it named
  std::uint16_t model = 0;
  std::string index;            // the model's index
  std::string codecNote;        // `kMicroTalkModelNote` when it applies, else empty
  std::string codec;            // of the new sound: ea-xa, microtalk, microtalk-5
  std::optional<double> kbits;  // a MicroTalk sound's frame rate
  std::uint64_t samples = 0;
  std::uint32_t rate = 0;
  std::string header;  // the `.hdr` written
  std::size_t headerBytes = 0;
  std::string data;  // the `.dat` written
  std::size_t dataBytes = 0;
  std::string note;  // what reading the recording noticed, if anything
};
EncodedSound EncodeRequested(const EncodeRequest& request, platform::Platform& platform,
                             platform::Progress& progress);
void RenderText(const EncodedSound& encoded, Output& out);

/// compact: each bank compacted (or with --dry-run, what compacting it would free) is a
/// change of its own, reported as it is made, so what was done before a later bank failed
/// is still shown.
void CompactRequested(bank::Change& change, const CompactRequest& request,
                      platform::Platform& platform, platform::Progress& progress,
                      const std::function<void(const ChangeReport&)>& each);

/// apply: a script's lines run into one batch, not yet committed, and what each line did, a
/// value each (worded with --dry-run as what it would do). The command shows the lines before
/// it commits the batch, so that a commit that fails still shows what the script's lines did.
struct ScriptRun {
  std::unique_ptr<bank::FolderEdit> edit;
  std::vector<ChangeValue> lines;
  std::size_t commands = 0;  // lines that are commands (not skipped batch-file lines)
};
ScriptRun RunScript(const ApplyRequest& request, platform::Platform& platform,
                    platform::Progress& progress);
/// The batch committed: "applied N commands to X" and what keeping its state came to.
ChangeReport CommitScript(ScriptRun& run, const ApplyRequest& request, bank::Change& change);

/// A result as the command line asks for it: JSON with --json, else text.
template <class Result>
void Render(const Result& result, const Request& request, Output& out) {
  if (request.json) {
    out.Line(RenderJson(result));
  } else {
    RenderText(result, out);
  }
}

}  // namespace drevbank
