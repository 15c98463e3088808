/// What a change did, as values, and their renderers: one change to a sound, or one step of
/// a command that changes the folder, is a value of its own kind (`ChangeValue`, a variant),
/// worded for a real run and a dry run alike, as text and as one JSON object that holds the
/// members its kind has; a change's report gathers the values with what keeping its state
/// came to. Paths in a value are already in the form users see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bank/game_folder.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/console.h"

namespace drevbank {

/// A file and its length in bytes.
struct FileLength {
  std::string path;  // as users see it named
  std::uint64_t bytes = 0;
  friend bool operator==(const FileLength&, const FileLength&) = default;
};

/// The bank a change was made to; its language where the edition keeps a play-by-play bank
/// per language.
struct ChangedBank {
  bank::BankKind kind = bank::BankKind::PlayByPlay;
  std::optional<char> language;
};

/// A sound put in by an add or a replace.
struct PutSound {
  ChangedBank bank;
  std::uint16_t number = 0;
  std::uint16_t code = 0;  // its category's
  std::uint32_t headerBytes = 0;
  std::string input;  // the pair or recording it was made from
  /// Of a sound made from a recording: ea-xa, microtalk, microtalk-5; and of a MicroTalk
  /// one, the rate obtained.
  std::optional<std::string> codec;
  std::optional<double> kbits;
  std::string index;  // the index changed
  std::string audio;  // the audio bank appended to
  /// Where its stored header starts in the index (as the edit left the index), where its
  /// data starts in the audio bank, and how many bytes of data were appended.
  std::uint32_t headerOffset = 0;
  std::uint32_t dataOffset = 0;
  std::uint64_t dataBytes = 0;
  /// How a recording was read, or what its codec means, when that needs saying.
  std::string note;
};
struct AddChange : PutSound {};
struct ReplaceChange : PutSound {};
struct DeleteChange {
  ChangedBank bank;
  std::uint16_t number = 0;
  std::uint16_t code = 0;
  std::string index;
  std::string audio;               // where its data stays
  std::uint32_t headerOffset = 0;  // the removed entry's
  std::uint32_t dataOffset = 0;
};
struct RenameChange {
  ChangedBank bank;
  std::uint16_t number = 0, code = 0;        // before
  std::uint16_t newNumber = 0, newCode = 0;  // after
  /// The index changed; none where only the bank is known.
  std::optional<std::string> index;
};
/// A drevmark line of a script that imports a sound (`-add`).
struct ImportChange {
  ChangedBank bank;
  std::uint16_t number = 0;
  std::uint16_t code = 0;
  std::string input;
  std::string index;  // the index changed
  std::string audio;  // the audio bank appended to
};
/// A batch file's own line that a script passes by: its words.
struct SkipChange {
  std::vector<std::string> words;
};
struct UndoChange {
  unsigned state = 0;   // the state taken back
  std::string command;  // the command line of the change taken back
  std::string time;     // and when it was made
  std::string index;    // the container restored
  /// Whether the container had been restored already by an interrupted undo that this one
  /// finished.
  bool finishing = false;
  /// The audio banks cut back to their length before the change; those left as they are,
  /// with their length: no longer of the length the change left them at (appended to since,
  /// by a change of a folder that shares the bank).
  std::vector<FileLength> cut;
  std::vector<FileLength> left;
  /// A compacted bank restored, with its length.
  std::optional<FileLength> restored;
  /// The audio banks that had a second name (a hard link) and were copied before the undo,
  /// so that the other name keeps the old file.
  std::vector<std::string> copied;
};
struct CompactChange {
  ChangedBank bank;
  std::string index;
  std::string audio;                    // compacted
  std::uint64_t before = 0, after = 0;  // its length
  /// Whether the history keeps the old bank (with a dry run: would keep it), so that the
  /// disk has the bytes back only once that state goes.
  bool keepsOldBank = false;
};

/// One change, or one step of a command that changes the folder. The same value stands for
/// a dry run (what the change would do) and a real one; the renderers word it for either.
struct ChangeValue {
  std::variant<AddChange, ReplaceChange, DeleteChange, RenameChange, ImportChange, SkipChange,
               UndoChange, CompactChange>
      what;
  /// A line of an apply script: its number in the script.
  std::optional<int> line;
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
/// {"done": the lines as one text, "dryRun", "changes": [values], "state" (when one was
/// kept), "dropped", "warning" (when there is one)}.
std::string RenderJson(const ChangeReport& report);
/// As text, or with --json as one JSON object.
void Render(const ChangeReport& report, const RunOptions& options, Output& out,
            platform::Console& console);

}  // namespace drevbank
