#include "bank/folder_edit.h"

#include <algorithm>
#include <cstdio>

#include "bank/bank_listing.h"
#include "bank/damaged.h"
#include "bank/edit_transaction.h"
#include "bank/history_store.h"
#include "bank/index_scan.h"
#include "bank/refusal.h"
#include "bank/sound_edits.h"
#include "platform/byte_order.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"
#include "platform/path_text.h"
#include "platform/working_file.h"

namespace bank {

namespace {

/// The refusal of a number that the bank holds in that category already.
std::string NumberTaken(const BankRef& bank, std::uint16_t code, std::int32_t id) {
  return std::string(bank.kind == BankKind::PlayByPlay ? "the play-by-play" : "the rink-speech") +
         " bank holds sound " + std::to_string(id) + " of category " + std::to_string(code >> 8) +
         " already: replace it, or delete it first";
}

}  // namespace

struct FolderEdit::Bank {
  std::string path;
  std::unique_ptr<platform::FileStream> stream;
  std::uint64_t before = 0;
  std::uint64_t size = 0;  // with the data the batch appends so far
  /// A bank file with a second name (a hard link, as `cp -al` or a backup tool that links
  /// unchanged files makes) is not appended to in place, which would change the other
  /// name's file too: `stream` is then a working copy beside it, and this is the bank's own
  /// file, held open until the copy replaces it at the commit.
  std::unique_ptr<platform::FileStream> linked;
  bool copied = false;  // the copy was made current
};

struct FolderEdit::SoundInput {
  std::string key;  // the `.hdr` path as shown
  std::unique_ptr<platform::FileStream> stream;
  unsigned char original[2] = {0, 0};
  std::vector<unsigned char> bytes;  // as the batch has left it so far
  bool written = false;
};

struct FolderEdit::Append {
  Bank* bank;
  std::string dataPath;  // the `.dat` to copy, or empty for `bytes`
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  std::uint64_t size;
};

FoundSound FindSound(const std::vector<IndexEntry>& entries, std::uint16_t id,
                     std::optional<std::uint16_t> code) {
  std::optional<FoundSound> first;
  std::vector<int> categories;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& entry = entries[i];
    if (entry.Id != id || (code && entry.Code != *code)) continue;
    if (!first) first = FoundSound{i, entry};
    const int category = CategoryOf(entry.Code);
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) {
      categories.push_back(category);
    }
  }
  if (!first) {
    throw Refusal("sound " + std::to_string(id) + " is not in " +
                  (code ? "category " + std::to_string(CategoryOf(*code)) : "the bank"));
  }
  if (categories.size() > 1) {
    std::string names;
    for (std::size_t i = 0; i < categories.size(); ++i) {
      names += (i == 0                       ? ""
                : i + 1 == categories.size() ? " and "
                                             : ", ") +
               std::to_string(categories[i]);
    }
    throw Refusal("sound " + std::to_string(id) + " is in categories " + names +
                  "; give --category");
  }
  return *first;
}

namespace {

/// Refuses a file an edit writes that is missing or cannot be made writable.
void RequireWritable(platform::FileSystem& files, const std::string& path) {
  switch (MakeWritable(files, path)) {
    case WritableFile::Ready:
      return;
    case WritableFile::Missing:
      throw Refusal("Unable to open " + files.DisplayForm(path) +
                    std::string(refusal::kUnableToOpenAfter));
    case WritableFile::ReadOnly:
      throw Refusal(std::string(refusal::kReadOnly) + files.DisplayForm(path));
  }
}

}  // namespace

FolderEdit::FolderEdit(platform::FileSystem& files, const Edition& edition, EditObserver* observer)
    : files_(files), edition_(edition), observer_(observer) {}

FolderEdit::~FolderEdit() {
  // A working copy of a linked bank that no commit made current is removed.
  for (auto& bank : banks_) {
    if (bank->linked) files_.Discard(std::move(bank->stream));
  }
}

std::vector<std::string> FolderEdit::CopiedBanks() const {
  std::vector<std::string> copied;
  for (const auto& bank : banks_) {
    if (bank->copied) copied.push_back(files_.DisplayForm(bank->path));
  }
  return copied;
}

std::string FolderEdit::ContainerShown() const {
  return containerPath_.empty() ? std::string() : files_.DisplayForm(containerPath_);
}

void FolderEdit::Report(EditStep step, bool done) const {
  if (observer_ == nullptr) return;
  if (done) {
    observer_->Done(step);
  } else {
    observer_->Begin(step);
  }
}

void FolderEdit::CheckContainer(const BankFiles& located) {
  if (!containerPath_.empty()) {
    if (located.ContainerPath == containerPath_) return;
    throw Refusal("the edits would change both " + files_.DisplayForm(containerPath_) + " and " +
                  files_.DisplayForm(located.ContainerPath) +
                  "; two files cannot be changed all or nothing, so give them in two runs");
  }
  RequireWritable(files_, located.ContainerPath);
  containerPath_ = located.ContainerPath;
}

void FolderEdit::UseContainer(const BankFiles& located) {
  CheckContainer(located);
  if (!container_) container_ = files_.Open(containerPath_, platform::Access::ReadWrite);
}

IndexImage& FolderEdit::Index(const BankRef& bank) {
  const BankFiles located = LocateBank(edition_, bank.kind, bank.language);
  UseContainer(located);
  auto known = images_.find(located.IndexName);
  if (known != images_.end()) return known->second;
  const std::string shown = files_.DisplayForm(containerPath_);
  std::optional<IndexImage> image = ScanIndex(*container_, edition_, located.IndexName, shown);
  if (!image) {
    throw Refusal(IndexNotFound(files_, edition_, located), refusal::Reason::IndexNotFound);
  }
  // The archive directory is read whole before anything is written.
  if (edition_.archive && !directoryRead_) {
    directory_ = ReadVivDirectory(*container_, shown);
    directoryRead_ = true;
  }
  return images_.emplace(located.IndexName, std::move(*image)).first->second;
}

FolderEdit::Bank& FolderEdit::AudioBank(const std::string& path) {
  for (auto& bank : banks_) {
    if (bank->path == path) return *bank;
  }
  auto bank = std::make_unique<Bank>();
  bank->path = path;
  bank->stream = files_.Open(path, platform::Access::ReadWrite);
  bank->before = bank->size = bank->stream->Size();
  if (HasOtherNames(files_, *bank->stream)) {
    platform::WorkingFile copy =
        CopyBeside(files_, *bank->stream, bank->before, files_.DisplayForm(path));
    bank->linked = std::move(bank->stream);
    bank->stream = copy.Take();
  }
  banks_.push_back(std::move(bank));
  return *banks_.back();
}

FolderEdit::SoundInput& FolderEdit::Input(const std::string& soundName) {
  const std::string path = platform::ReplaceExtension(soundName, ".hdr");
  const std::string key = files_.DisplayForm(path);
  for (auto& input : inputs_) {
    if (input->key == key) return *input;
  }
  auto input = std::make_unique<SoundInput>();
  input->key = key;
  input->stream =
      files_.Open(path, leaveInputs_ ? platform::Access::Read : platform::Access::ReadWrite);
  input->bytes.resize(static_cast<std::size_t>(input->stream->Size()));
  input->stream->Seek(0, platform::SeekOrigin::Begin);
  input->stream->ReadExact(input->bytes.data(), input->bytes.size());
  if (input->bytes.size() >= SoundHeader::kInterpretedSize) {
    input->original[0] = input->bytes[SoundHeader::kHeaderIdOffset];
    input->original[1] = input->bytes[SoundHeader::kHeaderIdOffset + 1];
  }
  inputs_.push_back(std::move(input));
  return *inputs_.back();
}

void FolderEdit::CheckBankWritable(const BankFiles& located) {
  UseContainer(located);
  RequireWritable(files_, located.BankPath);
}

void FolderEdit::CheckSoundPair(const BankFiles& located, const std::string& soundName) {
  RequireWritable(files_, located.BankPath);
  for (const char* extension : {".hdr", ".dat"}) {
    const std::string path = platform::ReplaceExtension(soundName, extension);
    if (!files_.FileExists(path)) {
      throw Refusal(files_.DisplayForm(path) +
                        " does not exist: a sound is a .hdr and a .dat file of the same name",
                    refusal::Reason::SoundMissing);
    }
  }
}

void FolderEdit::CheckSoundFiles(const BankFiles& located, const std::string& soundName) {
  UseContainer(located);
  CheckSoundPair(located, soundName);
}

FolderEdit::CheckedCommand FolderEdit::Check(const DrevmarkCommand& command) {
  const BankFiles located = LocateBank(edition_, command.bank.kind, command.bank.language);
  CheckContainer(located);
  if (!command.rename) CheckSoundPair(located, command.sound);
  return {command, ResolveCodes(command, edition_)};
}

void FolderEdit::Run(const CheckedCommand& checked) {
  const DrevmarkCommand& command = checked.command;
  const BankRef& bank = command.bank;
  const BankFiles located = LocateBank(edition_, bank.kind, bank.language);
  UseContainer(located);
  if (holdAudioBanks_) AudioBank(located.BankPath);

  Report(EditStep::Parsing, false);
  Index(bank);
  const std::uint16_t newId = CommandNumber(command.newNumber);
  const std::uint32_t slot = FreeSlot(bank, checked.codes.target, newId);
  Report(EditStep::Parsing, true);

  if (command.rename) {
    Report(EditStep::Renaming, false);
    const std::uint16_t oldId = CommandNumber(command.oldNumber);
    RenameAt(bank, slot, oldId, newId, checked.codes.source, checked.codes.target);
    doneAtCommit_.push_back(EditStep::Renaming);
  } else {
    ImportAt(bank, command.sound, newId, checked.codes.target, slot);
  }
}

std::uint32_t FolderEdit::FreeSlot(const BankRef& bank, std::uint16_t code, std::int32_t id) {
  const IndexImage& image = Index(bank);
  std::optional<std::uint32_t> slot = FindSlot(image.Entries(), image.EntrySum(), code, id);
  if (!slot) throw Refusal(NumberTaken(bank, code, id), refusal::Reason::NumberTaken);
  return *slot;
}

IndexEntry FolderEdit::Import(const BankRef& bank, const std::string& soundName, std::uint16_t id,
                              std::uint16_t code) {
  CheckSoundFiles(LocateBank(edition_, bank.kind, bank.language), soundName);
  return ImportInto(bank, soundName, id, code);
}

IndexEntry FolderEdit::InsertSound(const BankRef& bank, std::uint16_t id, std::uint16_t code,
                                   std::uint32_t slot,
                                   const std::function<std::vector<unsigned char>&()>& headerOf,
                                   const std::function<std::uint64_t()>& dataSize, Bank*& audio,
                                   std::uint64_t& size) {
  const BankFiles located = LocateBank(edition_, bank.kind, bank.language);
  IndexImage& image = Index(bank);
  const std::string shown = files_.DisplayForm(containerPath_);

  Report(EditStep::CheckingCompatibility, false);
  std::vector<unsigned char>& header = headerOf();
  if (header.size() < SoundHeader::kInterpretedSize) {
    throw Refusal(std::string(refusal::kHeaderTooShort));
  }
  const std::uint64_t more = kIndexEntrySize + header.size();
  CheckIndexGrowth(image, more, shown);
  // Every index of the batch grows inside the same container.
  std::int64_t growth = 0;
  for (const auto& [name, other] : images_) {
    growth += std::int64_t{other.Size()} - std::int64_t{other.originalSize};
  }
  if (static_cast<std::int64_t>(container_->Size() + more) + growth > 0xFFFFFFFFll) {
    throw DamagedFile(shown, "the sound index cannot grow beyond 4 GiB");
  }
  if (std::optional<std::uint16_t> format = FormatMismatch(image, slot, code, header, shown)) {
    char text[96];
    std::snprintf(text, sizeof text, "the sound's format 0x%04X is not the category's 0x%04X",
                  platform::GetLE16(header.data()), *format);
    throw Refusal(text, refusal::Reason::Incompatible);
  }
  Report(EditStep::CheckingCompatibility, true);

  audio = &AudioBank(located.BankPath);
  const std::uint32_t dataOffset = NewDataOffset(audio->size, files_.DisplayForm(located.BankPath));
  size = dataSize();
  if (edition_.headerCarriesNumber)
    platform::PutLE16(header.data() + SoundHeader::kHeaderIdOffset, id);
  IndexEntry added = ImportIntoImage(image, slot, id, code, header, dataOffset);
  audio->size += size;
  return added;
}

IndexEntry FolderEdit::ImportInto(const BankRef& bank, const std::string& soundName,
                                  std::uint16_t id, std::uint16_t code) {
  return ImportAt(bank, soundName, id, code, FreeSlot(bank, code, id));
}

IndexEntry FolderEdit::ImportAt(const BankRef& bank, const std::string& soundName, std::uint16_t id,
                                std::uint16_t code, std::uint32_t slot) {
  const std::string dataPath = platform::ReplaceExtension(soundName, ".dat");
  SoundInput* input = nullptr;
  Bank* audio = nullptr;
  std::uint64_t size = 0;
  IndexEntry added = InsertSound(
      bank, id, code, slot,
      [&]() -> std::vector<unsigned char>& {
        input = &Input(soundName);
        return input->bytes;
      },
      [&] { return files_.Open(dataPath, platform::Access::Read)->Size(); }, audio, size);
  if (edition_.headerCarriesNumber && !leaveInputs_) input->written = true;
  appends_.push_back({audio, dataPath, nullptr, size});
  return added;
}

IndexEntry FolderEdit::ImportBytes(const BankRef& bank, std::vector<unsigned char> header,
                                   std::vector<unsigned char> data, std::uint16_t id,
                                   std::uint16_t code) {
  CheckBankWritable(LocateBank(edition_, bank.kind, bank.language));
  auto bytes = std::make_shared<const std::vector<unsigned char>>(std::move(data));
  Bank* audio = nullptr;
  std::uint64_t size = 0;
  IndexEntry added = InsertSound(
      bank, id, code, FreeSlot(bank, code, id),
      [&]() -> std::vector<unsigned char>& { return header; },
      [&] { return std::uint64_t{bytes->size()}; }, audio, size);
  appends_.push_back({audio, std::string(), bytes, size});
  return added;
}

void FolderEdit::Rename(const BankRef& bank, std::int32_t oldId, std::int32_t newId,
                        std::uint16_t sourceCode, std::uint16_t targetCode) {
  RenameAt(bank, FreeSlot(bank, targetCode, newId), oldId, newId, sourceCode, targetCode);
}

void FolderEdit::RenameAt(const BankRef& bank, std::uint32_t slot, std::int32_t oldId,
                          std::int32_t newId, std::uint16_t sourceCode, std::uint16_t targetCode) {
  IndexImage& image = Index(bank);
  const std::vector<IndexEntry> entries = image.Entries();
  std::uint32_t found = 0;
  while (found < entries.size() &&
         !(entries[found].Code == sourceCode && std::int32_t{entries[found].Id} == oldId)) {
    ++found;
  }
  if (found == entries.size()) throw Refusal(std::string(refusal::kNumberMissing));
  RenameMove move;
  move.found = found;
  move.slot = slot;
  move.oldId = oldId;
  move.newId = newId;
  move.targetCode = targetCode;
  move.playByPlay = bank.kind == BankKind::PlayByPlay;
  move.writeHeaderId = edition_.renameNumbersHeader;
  RenameInImage(image, move, files_.DisplayForm(containerPath_));
}

IndexEntry FolderEdit::Delete(const BankRef& bank, std::uint16_t id,
                              std::optional<std::uint16_t> code) {
  IndexImage& image = Index(bank);
  FoundSound found = FindSound(image.Entries(), id, code);
  DeleteFromImage(image, found.slot, files_.DisplayForm(containerPath_));
  return found.entry;
}

IndexEntry FolderEdit::Replace(const BankRef& bank, std::uint16_t id,
                               std::optional<std::uint16_t> code, const std::string& soundName) {
  CheckSoundFiles(LocateBank(edition_, bank.kind, bank.language), soundName);
  IndexEntry gone = Delete(bank, id, code);
  return ImportInto(bank, soundName, id, gone.Code);
}

IndexEntry FolderEdit::ReplaceBytes(const BankRef& bank, std::uint16_t id,
                                    std::optional<std::uint16_t> code,
                                    std::vector<unsigned char> header,
                                    std::vector<unsigned char> data) {
  CheckBankWritable(LocateBank(edition_, bank.kind, bank.language));
  IndexEntry gone = Delete(bank, id, code);
  return ImportBytes(bank, std::move(header), std::move(data), id, gone.Code);
}

FolderEdit::DataHead FolderEdit::PeekData(const BankRef& bank, std::uint32_t slot,
                                          std::size_t count) {
  const BankFiles located = LocateBank(edition_, bank.kind, bank.language);
  const IndexImage& image = Index(bank);
  Bank& audio = AudioBank(located.BankPath);
  const std::vector<SoundListing> sounds = ListSounds(image, audio.size);
  DataHead head;
  if (slot >= sounds.size()) return head;
  head.dataSize = sounds[slot].dataSize;
  const std::uint64_t begin = sounds[slot].dataOffset;
  const std::uint64_t end = begin + std::min<std::uint64_t>(count, head.dataSize);
  head.bytes.resize(static_cast<std::size_t>(end - begin));
  // The bank's own bytes, then each append of the batch in the order it lands.
  std::uint64_t at = audio.stream->Size();
  if (begin < at) {
    audio.stream->Seek(static_cast<std::int64_t>(begin), platform::SeekOrigin::Begin);
    audio.stream->ReadExact(head.bytes.data(), static_cast<std::size_t>(std::min(end, at) - begin));
  }
  for (const Append& append : appends_) {
    if (append.bank != &audio) continue;
    const std::uint64_t from = std::max(begin, at), to = std::min(end, at + append.size);
    if (from < to) {
      unsigned char* into = head.bytes.data() + (from - begin);
      if (append.bytes) {
        std::copy_n(append.bytes->data() + (from - at), to - from, into);
      } else {
        std::unique_ptr<platform::FileStream> data =
            files_.Open(append.dataPath, platform::Access::Read);
        data->Seek(static_cast<std::int64_t>(from - at), platform::SeekOrigin::Begin);
        data->ReadExact(into, static_cast<std::size_t>(to - from));
      }
    }
    at += append.size;
  }
  return head;
}

void FolderEdit::Commit() {
  if (!container_) return;
  const std::string shown = files_.DisplayForm(containerPath_);
  EditTransaction edit(files_, container_);
  std::vector<const IndexImage*> images;
  for (const auto& [name, image] : images_) images.push_back(&image);
  // A batch that imports reports the steps of an import's commit.
  const bool imports = !appends_.empty();
  auto step = [&](EditStep which, bool done) {
    if (imports) Report(which, done);
  };
  step(EditStep::ExpandingStream, false);
  if (!edit.WriteContainer(images, edition_.archive ? &directory_ : nullptr)) {
    if (observer_ != nullptr) observer_->ContainerNotReplaced();
    throw platform::Failure("FileCreateError",
                            "Unable to create a working copy of " + shown + " in its folder");
  }
  step(EditStep::ExpandingStream, true);
  step(EditStep::WritingHeader, false);
  for (const auto& input : inputs_) {
    if (!input->written) continue;
    edit.WriteHeaderId(*input->stream, input->original,
                       platform::GetLE16(input->bytes.data() + SoundHeader::kHeaderIdOffset));
  }
  step(EditStep::WritingHeader, true);
  // The counts of each index are in the working copy already.
  step(EditStep::UpdatingEntries, false);
  step(EditStep::UpdatingEntries, true);
  step(EditStep::WritingAudio, false);
  // Small sounds' data is gathered and appended in writes of up to a copy block, a large
  // sound's copied on its own.
  std::vector<unsigned char> gathered;
  Bank* gatheredFor = nullptr;
  auto appendGathered = [&] {
    if (gathered.empty()) return;
    platform::MemoryStream data(std::move(gathered));
    edit.AppendAudio(*gatheredFor->stream, data, data.Size());
    gathered.clear();
  };
  for (const Append& append : appends_) {
    if (append.bank != gatheredFor || gathered.size() + append.size > platform::kCopyBlockSize) {
      appendGathered();
      gatheredFor = append.bank;
    }
    if (append.size >= platform::kCopyBlockSize) {
      std::unique_ptr<platform::FileStream> file;
      std::optional<platform::MemoryStream> memory;
      platform::FileStream& data =
          append.bytes ? memory.emplace(*append.bytes)
                       : *(file = files_.Open(append.dataPath, platform::Access::Read));
      edit.AppendAudio(*append.bank->stream, data, append.size);
      continue;
    }
    const std::size_t at = gathered.size();
    gathered.resize(at + static_cast<std::size_t>(append.size));
    if (append.bytes) {
      std::copy_n(append.bytes->data(), append.size, gathered.data() + at);
    } else {
      files_.Open(append.dataPath, platform::Access::Read)
          ->ReadExact(gathered.data() + at, static_cast<std::size_t>(append.size));
    }
  }
  appendGathered();
  step(EditStep::WritingAudio, true);
  // The history keeps the container just before the commit's rename and records the state
  // once the new one is current.
  // The copy of a linked bank takes the bank's name before the container changes: it holds
  // the bank's bytes and, past them, data no index points at yet, as an append in place does.
  for (auto& bank : banks_) {
    if (!bank->linked) continue;
    bank->stream->Flush();
    const platform::FileStream* copy = bank->stream.get();
    if (!files_.Replace(bank->linked, bank->stream)) {
      throw platform::Failure("FileReplaceError", "Unable to replace " +
                                                      files_.DisplayForm(bank->path) +
                                                      " with its copy; nothing was changed");
    }
    bank->stream = std::move(bank->linked);
    edit.BankMoved(copy, *bank->stream);
    bank->copied = true;
  }
  std::optional<HistoryKeeper> history;
  if (historyCommand_) {
    history.emplace(files_, *historyCommand_, historyBudget_).KeepOld(*container_, containerPath_);
  }
  if (!edit.Commit()) {
    if (observer_ != nullptr) observer_->ContainerNotReplaced();
    throw platform::Failure("FileReplaceError", "Unable to replace " + shown +
                                                    " with its edited copy; it is unchanged");
  }
  for (EditStep begun : doneAtCommit_) Report(begun, true);
  doneAtCommit_.clear();
  if (history) {
    std::vector<BankLength> lengths;
    for (const auto& bank : banks_) lengths.push_back({bank->path, bank->before, bank->size});
    history_ = history->Record(*container_, lengths);
  } else if (unkeptCommand_) {
    NoteUnkeptChange(files_, containerPath_, *container_, *unkeptCommand_);
  }
}

}  // namespace bank
