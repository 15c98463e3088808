#include "edit/edit.h"

#include <utility>

#include "bank/category_codes.h"
#include "bank/index_format.h"
#include "edit/model_sound.h"

namespace edit {

using namespace bank;
using platform::FileSystem;
using platform::Progress;

namespace {

std::optional<std::uint16_t> CodeOfCategory(Category category) {
  if (!category) return std::nullopt;
  return CodeOf(static_cast<std::uint16_t>(*category));
}

/// The category decision of drevmark's rules for an edit of `bank` (`kind`).
CategoryChoice Choice(const Edition& edition, const BankRef& bank, EditKind kind,
                      Category category) {
  std::optional<CategoryArgument> argument;
  if (category) argument = CategoryArgument{*category};
  const CategoryChoice choice = ChooseCategory(bank.kind, edition.CategorySet(), kind, argument);
  if (!choice.valid) throw Refusal(ProblemOf(Problem::Kind::BadCategory));
  return choice;
}

/// One edit made on a batch, with what every edit shares: its bank's files and place.
class Applier {
 public:
  Applier(FolderEdit& batch, const Edition& edition, FileSystem& files, const RequestChecks& checks,
          Progress& progress, const BankRef& bank)
      : batch_(batch),
        edition_(edition),
        files_(files),
        checks_(checks),
        progress_(progress),
        bank_(bank) {}

  Outcome operator()(const Import& import) {
    checks_.Category(edition_, bank_.kind, import.category, {});
    Place place = PlaceOf(true);
    const CategoryChoice choice = Choice(edition_, bank_, EditKind::Import, import.category);
    const std::uint16_t code = choice.byNumber ? CodeByNumber(import.number) : choice.code;
    Imported imported;
    if (const Recording* recording = std::get_if<Recording>(&import.sound)) {
      const ModelSound model = ImportModel(*recording, code);
      imported.recording.emplace();
      SoundSource sound = Made(*recording, model, *imported.recording);
      imported.entry = batch_.Import(bank_, std::move(sound), import.number, code);
    } else {
      imported.entry = batch_.Import(bank_, Given(import.sound), import.number, code);
    }
    Finish(imported, std::move(place), import.sound, true);
    return imported;
  }

  Outcome operator()(const Replace& replace) {
    const std::vector<IndexEntry> entries = Scanned();
    checks_.Category(edition_, bank_.kind, replace.category, [&] { return entries; });
    Place place = PlaceOf(true);
    const std::optional<std::uint16_t> code = CodeOfCategory(replace.category);
    Replaced replaced;
    if (const Recording* recording = std::get_if<Recording>(&replace.sound)) {
      replaced.recording.emplace();
      replaced.entry =
          batch_.Replace(bank_, replace.number, code, [&](const FolderEdit::StoredSound& old) {
            const std::optional<ModelSound> model = ModelOf(old);
            if (!model) {
              std::rethrow_exception(
                  checks_.NotReplaceableFromRecording(replace.number, old.entry.Code));
            }
            return Made(*recording, *model, *replaced.recording);
          });
    } else {
      replaced.entry = batch_.Replace(bank_, replace.number, code, Given(replace.sound));
    }
    Finish(replaced, std::move(place), replace.sound, false);
    return replaced;
  }

  Outcome operator()(const Rename& rename) {
    const std::vector<IndexEntry> entries = Scanned();
    checks_.Category(edition_, bank_.kind, rename.category, [&] { return entries; });
    Renamed renamed{PlaceOf(false), rename.number, 0, rename.newNumber, 0};
    batch_.CheckWritable(bank_);
    // drevmark's rename: its category decision, and where the numbers decide, each number's.
    const CategoryChoice choice = Choice(edition_, bank_, EditKind::Rename, rename.category);
    renamed.code = choice.byNumber ? CodeByNumber(rename.number) : choice.code;
    renamed.newCode = choice.byNumber ? CodeByNumber(rename.newNumber) : choice.code;
    FindSound(entries, rename.number, renamed.code);
    batch_.RenameAt(bank_, batch_.FreeSlot(bank_, renamed.newCode, rename.newNumber), rename.number,
                    rename.newNumber, renamed.code, renamed.newCode);
    return renamed;
  }

  Outcome operator()(const Delete& remove) {
    const std::vector<IndexEntry> entries = Scanned();
    checks_.Category(edition_, bank_.kind, remove.category, [&] { return entries; });
    return Deleted{PlaceOf(true),
                   batch_.Delete(bank_, remove.number, CodeOfCategory(remove.category))};
  }

 private:
  /// The bank's entries as the batch has left them. An edit of a sound that is there reads
  /// the index first, so that a container that cannot be edited is refused before anything
  /// else, as a single run refuses it.
  std::vector<IndexEntry> Scanned() { return batch_.Entries(bank_); }

  Place PlaceOf(bool audio) const {
    const BankFiles located = LocateBank(edition_, bank_.kind, bank_.language);
    Place place;
    place.bank = bank_;
    place.perLanguage = edition_.HasLanguages() && bank_.kind != BankKind::RinkSpeech;
    place.index = IndexShown(files_, edition_, located);
    if (audio) place.audio = files_.DisplayForm(located.BankPath);
    return place;
  }

  /// A pair on disk, or a header and data in memory, as the batch takes it.
  static SoundSource Given(const SoundInput& input) {
    if (const SoundBytes* bytes = std::get_if<SoundBytes>(&input)) {
      return SoundSource::Bytes(bytes->header, bytes->data);
    }
    return SoundSource(std::get<PairOnDisk>(input).path);
  }

  /// `recording` made like `model`, noted in `from`.
  SoundSource Made(const Recording& recording, const ModelSound& model, FromRecording& from) {
    MadeSound made = MakeLike(files_, recording, model, progress_);
    from.codec = made.codec;
    if (made.codec != sound::NewCodec::EaXa) from.kbits = made.sound.kbits;
    from.eaXaOfMicroTalk = made.eaXaOfMicroTalk;
    from.readNote = std::move(made.readNote);
    from.raisedFrom = made.sound.raisedFrom;
    from.raisedTo = made.sound.raisedTo;
    return SoundSource::Bytes(std::move(made.sound.header), std::move(made.sound.data));
  }

  /// The model of an import from a recording: the sound `like` names (in the target
  /// category when it holds that number, else in whichever one category does), or the first
  /// recognised sound of the target category.
  ModelSound ImportModel(const Recording& recording, std::uint16_t code) {
    const std::vector<IndexEntry> entries = batch_.Entries(bank_);
    if (recording.like) {
      std::optional<std::uint32_t> slot;
      for (std::uint32_t i = 0; i < entries.size() && !slot; ++i) {
        if (entries[i].Id == *recording.like && entries[i].Code == code) slot = i;
      }
      if (!slot) slot = FindSound(entries, *recording.like, std::nullopt).slot;
      if (std::optional<ModelSound> model = ModelOf(batch_.SoundAt(bank_, *slot))) return *model;
      std::rethrow_exception(checks_.NotAModel(*recording.like, entries[*slot].Code));
    }
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      if (entries[i].Code != code) continue;
      if (std::optional<ModelSound> model = ModelOf(batch_.SoundAt(bank_, i))) return *model;
    }
    std::rethrow_exception(checks_.NoModelIn(code));
  }

  /// What a sound put in shares: its place, the data it appends and its input's name (a
  /// replace names a pair as given, an import as users see it).
  void Finish(PutIn& put, Place place, const SoundInput& input, bool pairShown) {
    put.place = std::move(place);
    put.dataBytes = batch_.LastAppendedBytes();
    if (const Recording* recording = std::get_if<Recording>(&input)) {
      put.input = recording->wav.Shown(files_);
    } else if (const SoundBytes* bytes = std::get_if<SoundBytes>(&input)) {
      put.input = bytes->shown;
    } else {
      const std::string& path = std::get<PairOnDisk>(input).path;
      put.input = pairShown ? files_.DisplayForm(path) : path;
    }
  }

  FolderEdit& batch_;
  const Edition& edition_;
  FileSystem& files_;
  const RequestChecks& checks_;
  Progress& progress_;
  const BankRef& bank_;
};

}  // namespace

Outcome Apply(FolderEdit& batch, const Edition& edition, FileSystem& files,
              const RequestChecks& checks, const Edit& edit, Progress& progress) {
  const BankRef bank = std::visit([](const auto& e) { return e.bank; }, edit);
  checks.Language(edition, bank.language);  // before the index is read
  Applier applier(batch, edition, files, checks, progress, bank);
  return std::visit(applier, edit);
}

}  // namespace edit
