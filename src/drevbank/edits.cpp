// drevbank add, delete, replace and rename: one edit of a bank, read into the edit model and
// committed at once; the same edits serve the lines of an apply script.
#include "drevbank/edits.h"

#include <cctype>

#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/edits.h"
#include "drevbank/history_note.h"
#include "drevbank/messages.h"
#include "drevbank/other_run.h"
#include "drevbank/requested_bank.h"
#include "drevbank/undo.h"
#include "edit/edit.h"
#include "sound/wav.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The bank an edit was made to, as its change value names it.
ChangedBank BankOf(const edit::Place& place) {
  ChangedBank bank{place.bank.kind, std::nullopt};
  if (place.perLanguage) bank.language = place.bank.language;
  return bank;
}

/// A sound put in: its entry, the data appended for it, and what it was made from.
template <class Change>
ChangeValue PutValue(const edit::PutIn& put) {
  Change change;
  change.bank = BankOf(put.place);
  change.number = put.entry.Id;
  change.code = put.entry.Code;
  change.headerBytes = put.entry.HeaderSize;
  change.input = put.input;
  change.index = put.place.index;
  change.audio = put.place.audio;
  change.headerOffset = put.entry.HeaderOffset;
  change.dataOffset = put.entry.DataOffset;
  change.dataBytes = put.dataBytes;
  if (const std::optional<edit::FromRecording>& from = put.recording) {
    change.codec = sound::NewCodecName(from->codec);
    change.kbits = from->kbits;
    change.note =
        WithNote(WithNote(from->readNote, from->eaXaOfMicroTalk ? kMicroTalkModelNote : ""),
                 RaisedRateNote(from->raisedFrom, from->raisedTo));
  }
  return {change, std::nullopt};
}

/// What an edit did, as the change value its renderers word.
ChangeValue ValueOf(const edit::Outcome& outcome) {
  struct {
    ChangeValue operator()(const edit::Imported& added) const { return PutValue<AddChange>(added); }
    ChangeValue operator()(const edit::Replaced& put) const { return PutValue<ReplaceChange>(put); }
    ChangeValue operator()(const edit::Renamed& renamed) const {
      return {RenameChange{BankOf(renamed.place), renamed.number, renamed.code, renamed.newNumber,
                           renamed.newCode, renamed.place.index},
              std::nullopt};
    }
    ChangeValue operator()(const edit::Deleted& deleted) const {
      return {DeleteChange{BankOf(deleted.place), deleted.entry.Id, deleted.entry.Code,
                           deleted.place.index, deleted.place.audio, deleted.entry.HeaderOffset,
                           deleted.entry.DataOffset},
              std::nullopt};
    }
  } value;
  return std::visit(value, outcome);
}

/// An add or a replace without --wav reads a .hdr and .dat pair of the name given, whatever
/// its extension. Where the pair is missing and the name is a WAV recording's (a .wav name,
/// or a file that begins as a WAV), --wav was meant: the refusal says so rather than that
/// the pair does not exist. Only a refused edit looks, so a line that reads its pair costs
/// nothing more.
bool NamesARecording(const edit::Edit& request, FileSystem& files, std::string& shown) {
  const edit::SoundInput* sound = nullptr;
  if (const auto* added = std::get_if<edit::Import>(&request)) sound = &added->sound;
  if (const auto* replaced = std::get_if<edit::Replace>(&request)) sound = &replaced->sound;
  const auto* pair = sound == nullptr ? nullptr : std::get_if<edit::PairOnDisk>(sound);
  if (pair == nullptr) return false;
  const std::string& path = pair->path;
  std::string extension = path.size() < 4 ? std::string() : path.substr(path.size() - 4);
  for (char& letter : extension)
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  shown = files.DisplayForm(path);
  if (extension == ".wav") return true;
  const std::optional<std::string> head = files.ReadHeld(path, 12);
  return head && sound::BeginsAsWav(*head);
}

}  // namespace

ChangeValue Edit(FolderEdit& batch, const Edition& edition, const edit::Edit& request,
                 FileSystem& files, platform::Progress& progress) {
  try {
    return ValueOf(edit::Apply(batch, edition, files, EditChecks(), request, progress));
  } catch (const Refusal& refused) {
    std::string shown;
    if (refused.What().kind != Problem::Kind::SoundMissing ||
        !NamesARecording(request, files, shown))
      throw;
    throw WordedRefusal(shown + " is a WAV recording; add " + Option("--wav") +
                        " to make a sound from it");
  }
}

ChangeReport EditFolder(Change& change, const EditRequest& request, Platform& platform,
                        platform::Progress& progress) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  FolderEdit edit(files, edition);
  edit.LeaveInputs();
  ChangeReport report;
  report.dryRun = request.dryRun;
  report.changes.push_back(Edit(edit, edition, request.edit, files, progress));
  if (request.dryRun) return report;
  AskForHistory(edit, request.command, request.commandLine, request.noHistory);
  edit.Commit(change);
  report.copied = edit.CopiedBanks();
  NoteKept(edit.History(), files, report);
  return report;
}

EditRequest ParseEdit(const ArgumentLine& line) {
  const BankOptions options = ReadBankOptions(line);
  const CodecOptions codec = ReadCodecOptions(line);
  const bool wav = line.Has(kWavOption);
  const std::optional<std::uint16_t> like = ReadLike(line);
  if (like && !wav) throw UsageError(Option("--like") + " goes with --wav");
  RequireWordCount(line, line.command == Command::Delete ? 2 : 3);
  const BankRef bank = WordBank(line, options);
  const std::uint16_t number = WordNumber(line, 1);
  auto sound = [&]() -> edit::SoundInput {
    if (!wav) return edit::PairOnDisk{line.words[2]};
    return edit::Recording{WavSource::File(line.words[2]), codec.codec, codec.bitrate, std::nullopt,
                           like};
  };
  auto made = [&]() -> edit::Edit {
    switch (line.command) {
      case Command::Add:
        return edit::Import{bank, number, options.category, sound()};
      case Command::Replace:
        return edit::Replace{bank, number, options.category, sound()};
      case Command::Rename:
        return edit::Rename{bank, number, WordNumber(line, 2), options.category};
      default:
        return edit::Delete{bank, number, options.category};
    }
  };
  return {line.command, made(), line.Has(kDryRunOption), line.Has(kNoHistoryOption), line.record};
}

EditRequest WithRecording(EditRequest request, const WavSource& wav) {
  auto put = [&](edit::SoundInput& sound) {
    if (auto* recording = std::get_if<edit::Recording>(&sound)) recording->wav = wav;
  };
  if (auto* added = std::get_if<edit::Import>(&request.edit)) put(added->sound);
  if (auto* replaced = std::get_if<edit::Replace>(&request.edit)) put(replaced->sound);
  return request;
}

ChangeReport ChangeWithWriterLock(const ParsedCommand& request, const edit::WavSource& recording,
                                  Platform& platform) {
  const std::unique_ptr<Change> change = ChangeFolder(platform.files, request.options.record);
  return request.command == Command::Undo
             ? UndoNewestChange(*change, request.options.dryRun)
             : EditFolder(*change, WithRecording(request.Get<EditRequest>(), recording), platform);
}

int EditCommand(const EditRequest& request, const RunOptions& options, Platform& platform,
                Output& out) {
  const std::unique_ptr<Change> change = ChangeFolder(platform, options.record);
  Render(EditFolder(*change, request, platform, out.progress()), options, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
