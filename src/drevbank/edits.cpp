// drevbank delete, replace and add: one edit of a bank, committed at once; the same edits
// serve the lines of an apply script.
#include "drevbank/edits.h"

#include "bank/category_codes.h"
#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/history_note.h"
#include "drevbank/model_sound.h"
#include "drevbank/other_run.h"
#include "drevbank/requested_bank.h"
#include "drevbank/results.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The category an added sound joins, by drevmark's rules for an import.
std::uint16_t AddedCode(const Edition& edition, const SoundEditRequest& request) {
  std::optional<CategoryArgument> category;
  if (request.category) category = CategoryArgument{*request.category};
  const CategoryChoice choice =
      ChooseCategory(request.bank.kind, edition.CategorySet(), EditKind::Import, category);
  if (!choice.valid) throw Refusal(ProblemOf(Problem::Kind::BadCategory));
  return choice.byNumber ? CodeByNumber(request.number) : choice.code;
}

/// The model of `add --wav`: the sound `--like` names (in the target category when it holds
/// that number, else in whichever one category does), or the first recognised sound of the
/// target category.
ModelSound AddModel(FolderEdit& edit, const BankRef& bank, const SoundEditRequest& request,
                    std::uint16_t code) {
  const std::vector<IndexEntry> entries = edit.Image(bank).Entries();
  if (request.likeNumber) {
    std::optional<std::uint32_t> slot;
    for (std::uint32_t i = 0; i < entries.size() && !slot; ++i) {
      if (entries[i].Id == *request.likeNumber && entries[i].Code == code) slot = i;
    }
    if (!slot) slot = FindSound(entries, *request.likeNumber, std::nullopt).slot;
    std::optional<ModelSound> model = ModelInBatch(edit, bank, *slot);
    if (!model) {
      throw Refusal("sound " + std::to_string(*request.likeNumber) + " (" +
                    CategoryText(entries[*slot].Code) +
                    ") cannot be a model: its stored header is not a sound group header "
                    "drevbank recognises");
    }
    return *model;
  }
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Code != code) continue;
    if (std::optional<ModelSound> model = ModelInBatch(edit, bank, i)) return *model;
  }
  const std::string lacks =
      CategoryText(code) +
      " holds no sound whose header drevbank recognises to make the new sound like; ";
  Sentence words = lacks + "give " + Option("--like") + " NUMBER";
  words.page = lacks + "name a model sound";
  throw WordedRefusal(words);
}

/// A rename by drevmark's rules on the batch — its category decision, its slot for the new
/// number, the header number it writes — so the bank's bytes are those `drevmark -ren` gives.
/// A number the category does not hold is refused first, in drevbank's words.
ChangeValue RenameSound(FolderEdit& edit, const Edition& edition, const SoundEditRequest& request,
                        ChangeValue change) {
  const BankRef& bank = request.bank;
  edit.CheckWritable(bank);
  std::optional<CategoryArgument> category;
  if (request.category) category = CategoryArgument{*request.category};
  const CategoryChoice choice =
      ChooseCategory(bank.kind, edition.CategorySet(), EditKind::Rename, category);
  if (!choice.valid) throw Refusal(ProblemOf(Problem::Kind::BadCategory));
  const std::uint16_t source = choice.byNumber ? CodeByNumber(request.number) : choice.code;
  const std::uint16_t target = choice.byNumber ? CodeByNumber(*request.newNumber) : choice.code;
  FindSound(edit.Image(bank).Entries(), request.number, source);
  edit.RenameAt(bank, edit.FreeSlot(bank, target, *request.newNumber), request.number,
                *request.newNumber, source, target);
  change.code = source;
  change.newNumber = *request.newNumber;
  change.newCode = target;
  return change;
}

/// A sound the batch put in: its entry, and the data appended for it.
void NoteAdded(const FolderEdit& edit, const IndexEntry& added, ChangeValue& change) {
  change.code = added.Code;
  change.headerBytes = added.HeaderSize;
  change.headerOffset = added.HeaderOffset;
  change.dataOffset = added.DataOffset;
  change.dataBytes = edit.LastAppendedBytes();
}

}  // namespace

/// One edit of a batch, from a request of the command line or a line of a script; what it
/// did, as a value.
ChangeValue Edit(FolderEdit& edit, const Edition& edition, const SoundEditRequest& request,
                 const RecordingSource& source, FileSystem& files, platform::Progress& progress) {
  const BankRef& bank = request.bank;
  CheckLanguage(edition, bank.language);  // before the index is read
  CheckCategory(edition, bank.kind, request.category, request.categoryCode,
                request.command == Command::Add ? nullptr : &edit.Image(bank));
  const BankFiles located = LocateBank(edition, bank.kind, bank.language);
  ChangeValue change;
  change.kind = RowOf(request.command).name;
  change.bank = BankWord(bank.kind);
  if (edition.HasLanguages() && bank.kind != BankKind::RinkSpeech) change.language = bank.language;
  change.number = request.number;
  change.index = IndexShown(files, edition, located);
  if (request.command == Command::Rename) {
    return RenameSound(edit, edition, request, std::move(change));
  }
  change.audio = files.DisplayForm(located.BankPath);
  if (request.command == Command::Delete) {
    const IndexEntry gone = edit.Delete(bank, request.number, request.categoryCode);
    change.code = gone.Code;
    change.headerOffset = gone.HeaderOffset;
    change.dataOffset = gone.DataOffset;
    return change;
  }
  const std::string soundShown = source.Shown(files);
  if (request.command == Command::Add) {
    const std::uint16_t code = AddedCode(edition, request);
    IndexEntry added;
    if (request.wav) {
      const ModelSound model = AddModel(edit, bank, request, code);
      const std::unique_ptr<OpenedRecording> recording = OpenRecording(files, source);
      const sound::Encoding encoding = EncodingFor(model, request.codec, request.bitrate);
      change.codec = sound::NewCodecName(encoding.codec);
      change.note = WithNote(recording->Note(), CodecNote(model, encoding));
      sound::NewSound made =
          EncodeLike(*recording, model, std::nullopt, encoding, soundShown, progress);
      if (encoding.codec != sound::NewCodec::EaXa) change.kbits = made.kbits;
      added = edit.Import(bank, SoundSource::Bytes(std::move(made.header), std::move(made.data)),
                          request.number, code);
    } else {
      added = edit.Import(bank, request.sound, request.number, code);
    }
    NoteAdded(edit, added, change);
    change.input = soundShown;
    return change;
  }
  IndexEntry added;
  if (request.wav) {
    const std::vector<IndexEntry> entries = edit.Image(bank).Entries();
    const FoundSound found = FindSound(entries, request.number, request.categoryCode);
    std::optional<ModelSound> model = ModelInBatch(edit, bank, found.slot);
    if (!model) {
      throw Refusal("sound " + std::to_string(request.number) + " (" +
                    CategoryText(found.entry.Code) +
                    ") cannot be replaced from a WAV: its stored header is not a sound group "
                    "header drevbank recognises; replace it with a .hdr/.dat pair");
    }
    const std::unique_ptr<OpenedRecording> recording = OpenRecording(files, source);
    const sound::Encoding encoding = EncodingFor(*model, request.codec, request.bitrate);
    change.codec = sound::NewCodecName(encoding.codec);
    change.note = WithNote(recording->Note(), CodecNote(*model, encoding));
    sound::NewSound made =
        EncodeLike(*recording, *model, std::nullopt, encoding, soundShown, progress);
    if (encoding.codec != sound::NewCodec::EaXa) change.kbits = made.kbits;
    added =
        edit.Replace(bank, found, SoundSource::Bytes(std::move(made.header), std::move(made.data)));
  } else {
    added = edit.Replace(bank, request.number, request.categoryCode, request.sound);
  }
  NoteAdded(edit, added, change);
  change.input = request.wav ? soundShown : request.sound;
  return change;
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

ChangeReport EditFolder(Change& change, const SoundEditRequest& request,
                        const RecordingSource& recording, Platform& platform,
                        platform::Progress& progress) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  FolderEdit edit(files, edition);
  edit.LeaveInputs();
  ChangeReport report;
  report.dryRun = request.dryRun;
  report.changes.push_back(Edit(edit, edition, request, recording, files, progress));
  if (request.dryRun) return report;
  AskForHistory(edit, request.command, request.commandLine, request.noHistory);
  edit.Commit(change);
  report.copied = edit.CopiedBanks();
  NoteKept(edit.History(), files, report);
  return report;
}

ChangeReport ChangeWithWriterLock(const Request& request, const RecordingSource& recording,
                                  Platform& platform) {
  const std::unique_ptr<Change> change = ChangeFolder(platform.files, request.commandLine);
  return request.command == Command::Undo
             ? UndoNewestChange(*change, request.dryRun)
             : EditFolder(*change, SoundEditOf(request), recording, platform);
}

int EditCommand(const Request& request, Platform& platform, Output& out) {
  const std::unique_ptr<Change> change = ChangeFolder(platform, request.commandLine);
  Render(EditFolder(*change, SoundEditOf(request), RecordingSource::File(request.sound), platform,
                    out.progress()),
         request, out, platform.console);
  return kExitSuccess;
}

}  // namespace drevbank
