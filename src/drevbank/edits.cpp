// drevbank add, delete, replace and rename: one edit of a bank, read into the edit model and
// committed at once; the same edits serve the lines of an apply script.
#include "drevbank/edits.h"

#include "drevbank/bank_names.h"
#include "drevbank/commands.h"
#include "drevbank/history_note.h"
#include "drevbank/other_run.h"
#include "drevbank/requested_bank.h"
#include "drevbank/results.h"
#include "edit/edit.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The edit `request` asks for, its recording read from `wav`.
edit::Edit EditOf(const SoundEditRequest& request, const edit::WavSource& wav) {
  auto sound = [&]() -> edit::SoundInput {
    if (!request.wav) return edit::PairOnDisk{request.sound};
    return edit::Recording{wav, request.codec, request.bitrate, std::nullopt, request.likeNumber};
  };
  switch (request.command) {
    case Command::Add:
      return edit::Import{request.bank, request.number, request.category, sound()};
    case Command::Replace:
      return edit::Replace{request.bank, request.number, request.category, sound()};
    case Command::Rename:
      return edit::Rename{request.bank, request.number, *request.newNumber, request.category};
    default:
      return edit::Delete{request.bank, request.number, request.category};
  }
}

/// What every change value of an edit says: its kind, bank and place.
ChangeValue ValueAt(const char* kind, const edit::Place& place, std::uint16_t number) {
  ChangeValue change;
  change.kind = kind;
  change.bank = BankWord(place.bank.kind);
  if (place.perLanguage) change.language = place.bank.language;
  change.number = number;
  change.index = place.index;
  change.audio = place.audio;
  return change;
}

/// A sound put in: its entry, the data appended for it, and what it was made from.
ChangeValue PutInValue(const char* kind, const edit::PutIn& put) {
  ChangeValue change = ValueAt(kind, put.place, put.entry.Id);
  change.code = put.entry.Code;
  change.headerBytes = put.entry.HeaderSize;
  change.headerOffset = put.entry.HeaderOffset;
  change.dataOffset = put.entry.DataOffset;
  change.dataBytes = put.dataBytes;
  change.input = put.input;
  if (const std::optional<edit::FromRecording>& from = put.recording) {
    change.codec = sound::NewCodecName(from->codec);
    change.kbits = from->kbits;
    change.note = WithNote(from->readNote, from->eaXaOfMicroTalk ? kMicroTalkModelNote : "");
  }
  return change;
}

/// What an edit did, as the change value its renderers word.
ChangeValue ValueOf(const edit::Outcome& outcome) {
  struct {
    ChangeValue operator()(const edit::Imported& added) const { return PutInValue("add", added); }
    ChangeValue operator()(const edit::Replaced& put) const { return PutInValue("replace", put); }
    ChangeValue operator()(const edit::Renamed& renamed) const {
      ChangeValue change = ValueAt("rename", renamed.place, renamed.number);
      change.code = renamed.code;
      change.newNumber = renamed.newNumber;
      change.newCode = renamed.newCode;
      return change;
    }
    ChangeValue operator()(const edit::Deleted& deleted) const {
      ChangeValue change = ValueAt("delete", deleted.place, deleted.entry.Id);
      change.code = deleted.entry.Code;
      change.headerOffset = deleted.entry.HeaderOffset;
      change.dataOffset = deleted.entry.DataOffset;
      return change;
    }
  } value;
  return std::visit(value, outcome);
}

}  // namespace

ChangeValue Edit(FolderEdit& batch, const Edition& edition, const SoundEditRequest& request,
                 const edit::WavSource& wav, FileSystem& files, platform::Progress& progress) {
  return ValueOf(edit::Apply(batch, edition, files, EditChecks(), EditOf(request, wav), progress));
}

SoundEditRequest SoundEditOf(const Request& request) {
  SoundEditRequest edit;
  edit.command = request.command;
  edit.bank = {*request.bank, request.language};
  edit.number = *request.number;
  edit.category = request.category;
  edit.categoryCode = request.categoryCode;
  edit.newNumber = request.newNumber;
  edit.sound = request.sound;
  edit.wav = request.wav;
  edit.likeNumber = request.likeNumber;
  edit.codec = request.codec;
  edit.bitrate = request.bitrate;
  edit.dryRun = request.dryRun;
  edit.noHistory = request.noHistory;
  edit.commandLine = request.commandLine;
  return edit;
}

ChangeReport EditFolder(const SoundEditRequest& request, const edit::WavSource& recording,
                        Platform& platform, platform::Progress& progress) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  FolderEdit edit(files, edition);
  edit.LeaveInputs();
  ChangeReport report;
  report.dryRun = request.dryRun;
  report.changes.push_back(Edit(edit, edition, request, recording, files, progress));
  if (request.dryRun) return report;
  AskForHistory(edit, request.command, request.commandLine, request.noHistory);
  edit.Commit();
  report.copied = edit.CopiedBanks();
  NoteKept(edit.History(), files, report);
  return report;
}

ChangeReport ChangeWithWriterLock(const Request& request, const edit::WavSource& recording,
                                  Platform& platform) {
  const FolderWriter writer = TakeWriterLock(platform.files, request.commandLine);
  return request.command == Command::Undo ? UndoNewestChange(request.dryRun, platform.files)
                                          : EditFolder(SoundEditOf(request), recording, platform);
}

int EditCommand(const Request& request, Platform& platform, Output& out) {
  Render(EditFolder(SoundEditOf(request), edit::WavSource::File(request.sound), platform,
                    out.progress()),
         request, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
