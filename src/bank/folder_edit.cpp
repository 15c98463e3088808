#include "bank/folder_edit.h"

#include <algorithm>
#include <cstdio>

#include "bank/bank_check.h"
#include "bank/bank_listing.h"
#include "bank/damaged.h"
#include "bank/data_extent.h"
#include "bank/expand_stream.h"
#include "bank/history_store.h"
#include "bank/index_scan.h"
#include "bank/refusal.h"
#include "bank/sound_edits.h"
#include "bank/working_copy.h"
#include "platform/byte_order.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/memory_stream.h"
#include "platform/path_text.h"
#include "platform/working_file.h"

namespace bank {

namespace {

/// The refusal of a number that the bank holds in that category already.
Problem NumberTaken(const BankRef& bank, std::uint16_t code, std::int32_t id) {
  Problem problem = ProblemOf(
      Problem::Kind::NumberTaken,
      std::string(bank.kind == BankKind::PlayByPlay ? "the play-by-play" : "the rink-speech") +
          " bank holds sound " + std::to_string(id) + " of category " + std::to_string(code >> 8) +
          " already");
  problem.rinkSpeech = bank.kind == BankKind::RinkSpeech;
  problem.number = id;
  problem.category = code >> 8;
  return problem;
}

}  // namespace

struct FolderEdit::Container {
  std::string path;
  std::unique_ptr<platform::FileStream> stream;
  VivDirectory directory;  // on the archive, read whole before anything is written
  bool directoryRead = false;
  std::map<std::string, IndexImage> images;  // by index name
  /// By index name: the entry whose data reaches furthest, as the index was read.
  std::map<std::string, std::optional<SlotEntry>> furthest;
};

// A bank that receives audio data. Append records point at it, so it has to stay in the list as
// long as they do.
struct FolderEdit::Bank {
  std::string path;
  std::string container;  // the path of the container whose index points into it
  std::unique_ptr<platform::FileStream> stream;
  // The length when the batch opened it. The history gets this together with the final length.
  std::uint64_t before = 0;
  // Grows when an import is accepted, though the bytes reach the file at the commit. It must stay
  // equal to the length on opening plus the sizes of the queued appends for this bank, or later
  // offsets would point at the wrong data.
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
  /// Held until the commit only where the commit writes the new number into it (drevmark);
  /// a batch that leaves its inputs reads the header whole and closes it, so a script of any
  /// number of pairs holds no file of them open.
  std::unique_ptr<platform::FileStream> stream;
  std::vector<unsigned char> bytes;  // as the batch has left it so far
  // Set when the file itself has to receive its new number at the commit.
  bool written = false;
};

struct FolderEdit::Append {
  Bank* bank;
  std::string dataPath;  // the `.dat` to copy, or empty for `bytes`
  /// The `.dat` as the edit measured it, closed since: it is opened again to be copied, and
  /// must then still be that file, of that length and time of last write.
  std::optional<platform::FileIdentity> identity;
  std::shared_ptr<const std::vector<unsigned char>> bytes;
  std::uint64_t size;
};

namespace {

/// The `.dat` of a pair opened again after its edit measured it (`size`, `identity`); a file
/// that is no longer the one measured, or no longer of its length, is refused as a failure
/// before any of it is read, so that the bank never takes data the edit did not check.
std::unique_ptr<platform::FileStream> OpenMeasured(
    platform::FileSystem& files, const std::string& path, std::uint64_t size,
    const std::optional<platform::FileIdentity>& identity) {
  std::unique_ptr<platform::FileStream> data = files.Open(path, platform::Access::Read);
  if (data->Size() != size || files.Identify(*data) != identity) {
    throw platform::Failure("FileChangedError", files.DisplayForm(path) +
                                                    " was changed after the edit read it; "
                                                    "nothing was changed");
  }
  return data;
}

}  // namespace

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
    Problem problem =
        ProblemOf(Problem::Kind::NotInCategory,
                  "sound " + std::to_string(id) + " is not in " +
                      (code ? "category " + std::to_string(CategoryOf(*code)) : "the bank"));
    problem.number = id;
    problem.category = code ? CategoryOf(*code) : 0;
    throw Refusal(problem);
  }
  if (categories.size() > 1) {
    std::string names;
    for (std::size_t i = 0; i < categories.size(); ++i) {
      names += (i == 0                       ? ""
                : i + 1 == categories.size() ? " and "
                                             : ", ") +
               std::to_string(categories[i]);
    }
    Problem problem = ProblemOf(Problem::Kind::AmbiguousCategory,
                                "sound " + std::to_string(id) + " is in categories " + names);
    problem.number = id;
    problem.categories = categories;
    throw Refusal(problem);
  }
  return *first;
}

FolderEdit::FolderEdit(platform::FileSystem& files, const Edition& edition, EditObserver* observer)
    : files_(files), edition_(edition), observer_(observer) {}

// Clean-up for a batch that was dropped or failed before its linked banks were replaced.
FolderEdit::~FolderEdit() {
  // A working copy of a linked bank that no commit made current is removed.
  for (auto& bank : banks_) {
    // `linked` is emptied once the copy has taken the bank's name, so a value here means that
    // `stream` is still the working copy and not the bank.
    if (bank->linked) files_.Discard(std::move(bank->stream));
  }
}

std::vector<std::string> FolderEdit::CopiedBanks() const {
  std::vector<std::string> copied;
  for (const auto& bank : banks_) {
    // Before the commit a linked bank's copy waits beside it; the commit makes it current.
    if (bank->copied || bank->linked) copied.push_back(files_.DisplayForm(bank->path));
  }
  return copied;
}

std::string FolderEdit::ContainerShown() const {
  std::string shown;
  for (std::size_t i = 0; i < containers_.size(); ++i) {
    shown += (i == 0                        ? ""
              : i + 1 == containers_.size() ? " and "
                                            : ", ") +
             files_.DisplayForm(containers_[i]->path);
  }
  return shown;
}

std::string FolderEdit::ShownContainer(const BankRef& bank) const {
  return files_.DisplayForm(Located(bank).ContainerPath);
}

void FolderEdit::Report(EditPhase phase, bool done) const {
  if (observer_ == nullptr) return;
  if (done) {
    observer_->Done(phase);
  } else {
    observer_->Begin(phase);
  }
}

const BankFiles& FolderEdit::Located(const BankRef& bank) const {
  const auto key = std::make_pair(bank.kind, bank.language);
  auto known = located_.find(key);
  if (known == located_.end()) {
    known = located_.emplace(key, LocateBank(edition_, bank.kind, bank.language)).first;
  }
  return known->second;
}

FolderEdit::Container& FolderEdit::Take(const BankRef& bank, bool open, const SoundSource* sound) {
  const BankFiles& located = Located(bank);
  Container* container = nullptr;
  for (auto& known : containers_) {
    if (known->path == located.ContainerPath) container = known.get();
  }
  if (container == nullptr) {
    RequireWritable(files_, located.ContainerPath);
    containers_.push_back(std::make_unique<Container>());
    container = containers_.back().get();
    container->path = located.ContainerPath;
  }
  if (open && !container->stream) {
    container->stream = files_.Open(container->path, platform::Access::ReadWrite);
  }
  if (sound == nullptr) return *container;
  RequireWritable(files_, located.BankPath);
  if (sound->InMemory()) return *container;
  for (const char* extension : {".hdr", ".dat"}) {
    const std::string path = platform::ReplaceExtension(sound->pair, extension);
    if (!files_.FileExists(path)) {
      Problem problem = FileProblem(Problem::Kind::SoundMissing, files_.DisplayForm(path));
      problem.detail =
          problem.path + " does not exist: a sound is a .hdr and a .dat file of the same name";
      throw Refusal(problem);
    }
  }
  return *container;
}

IndexImage& FolderEdit::Index(const BankRef& bank) {
  const BankFiles& located = Located(bank);
  Container& container = Take(bank, true);
  auto known = container.images.find(located.IndexName);
  if (known != container.images.end()) return known->second;
  const std::string shown = files_.DisplayForm(container.path);
  std::optional<IndexImage> image =
      ScanIndex(*container.stream, edition_, located.IndexName, shown);
  if (!image) {
    throw Refusal(IndexNotFound(files_, edition_, located));
  }
  // The archive directory is read whole before anything is written.
  if (edition_.archive && !container.directoryRead) {
    container.directory = ReadVivDirectory(*container.stream, shown);
    container.directoryRead = true;
  }
  // What the audio bank must reach before anything is appended to it, as verify sees it.
  container.furthest[located.IndexName] = FurthestData(*image);
  return container.images.emplace(located.IndexName, std::move(*image)).first->second;
}

FolderEdit::Bank* FolderEdit::KnownBank(const std::string& path) {
  for (auto& bank : banks_) {
    if (bank->path == path) return bank.get();
  }
  return nullptr;
}

FolderEdit::Bank& FolderEdit::AudioBank(const BankFiles& located) {
  const std::string& path = located.BankPath;
  if (Bank* known = KnownBank(path)) return *known;
  auto bank = std::make_unique<Bank>();
  bank->path = path;
  bank->container = located.ContainerPath;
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
  if (leaveInputs_) input->stream.reset();
  inputs_.push_back(std::move(input));
  return *inputs_.back();
}

void FolderEdit::OpenForWriting(const BankRef& bank) {
  Take(bank, true);
  AudioBank(Located(bank));
}

std::uint32_t FolderEdit::FreeSlot(const BankRef& bank, std::uint16_t code, std::int32_t id) {
  const IndexImage& image = Index(bank);
  std::optional<std::uint32_t> slot = FindSlot(image, code, id);
  if (!slot) throw Refusal(NumberTaken(bank, code, id));
  return *slot;
}

SoundSource SoundSource::Bytes(std::vector<unsigned char> header, std::vector<unsigned char> data) {
  SoundSource sound("");
  sound.header = std::move(header);
  sound.data = std::make_shared<const std::vector<unsigned char>>(std::move(data));
  return sound;
}

IndexEntry FolderEdit::Import(const BankRef& bank, SoundSource sound, std::uint16_t id,
                              std::uint16_t code) {
  Take(bank, true, &sound);
  return InsertAt(bank, sound, id, code, FreeSlot(bank, code, id));
}

IndexEntry FolderEdit::InsertAt(const BankRef& bank, SoundSource& sound, std::uint16_t id,
                                std::uint16_t code, std::uint32_t slot) {
  const BankFiles& located = Located(bank);
  IndexImage& image = Index(bank);
  Container& container = Take(bank, true);
  const std::string shown = files_.DisplayForm(container.path);

  Report(EditPhase::CheckingSound, false);
  // A pair's `.hdr` is opened only now, after the number was found free.
  SoundInput* input = sound.InMemory() ? nullptr : &Input(sound.pair);
  std::vector<unsigned char>& header = input ? input->bytes : sound.header;
  if (header.size() < SoundHeader::kInterpretedSize) {
    throw Refusal(ProblemOf(Problem::Kind::HeaderTooShort));
  }
  const std::uint64_t more = kIndexEntrySize + header.size();
  CheckIndexGrowth(image, more, shown);
  // Every index of the batch in this container grows inside it.
  std::int64_t growth = 0;
  for (const auto& [name, other] : container.images) {
    growth += std::int64_t{other.Size()} - std::int64_t{other.originalSize};
  }
  if (static_cast<std::int64_t>(container.stream->Size() + more) + growth > 0xFFFFFFFFll) {
    throw DamagedFile(shown, "the sound index cannot grow beyond 4 GiB");
  }
  if (std::optional<std::uint16_t> format = FormatMismatch(image, slot, code, header, shown)) {
    char text[96];
    std::snprintf(text, sizeof text, "the sound's format 0x%04X is not the category's 0x%04X",
                  platform::GetLE16(header.data()), *format);
    throw Refusal(ProblemOf(Problem::Kind::Incompatible, text));
  }
  Report(EditPhase::CheckingSound, true);

  Bank& audio = AudioBank(located);
  const std::string bankShown = files_.DisplayForm(located.BankPath);
  // Data appended to a bank cut short would lie where a lost sound's offset points.
  if (const std::optional<SlotEntry>& furthest = container.furthest[located.IndexName]) {
    if (std::optional<Finding> lost =
            DataOutsideBank(furthest->slot, furthest->entry, IndexShown(files_, edition_, located),
                            audio.before, bankShown)) {
      Problem problem = FileProblem(Problem::Kind::BankShort, bankShown);
      problem.detail = FindingText(*lost) + "; nothing was changed";
      problem.word = lost->detail;
      throw Refusal(problem);
    }
  }
  const std::string dataPath =
      input ? platform::ReplaceExtension(sound.pair, ".dat") : std::string();
  // The `.dat` is measured and closed: the commit opens it again to copy it.
  std::uint64_t size = input ? 0 : std::uint64_t{sound.data->size()};
  std::optional<platform::FileIdentity> identity;
  if (input) {
    std::unique_ptr<platform::FileStream> data = files_.Open(dataPath, platform::Access::Read);
    size = data->Size();
    identity = files_.Identify(*data);
  }
  const std::uint32_t dataOffset = NewDataOffset(audio.size, size, bankShown);
  if (edition_.headerCarriesNumber)
    platform::PutLE16(header.data() + SoundHeader::kHeaderIdOffset, id);
  IndexEntry added = ImportIntoImage(image, slot, id, code, header, dataOffset);
  // drevmark writes the new number into the sound's own `.hdr` too, once the change is
  // published.
  if (input && edition_.headerCarriesNumber && !leaveInputs_) input->written = true;
  audio.size += size;
  appends_.push_back({&audio, dataPath, identity, sound.data, size});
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
  if (found == entries.size()) throw Refusal(ProblemOf(Problem::Kind::NumberMissing));
  RenameMove move;
  move.found = found;
  move.slot = slot;
  move.oldId = oldId;
  move.newId = newId;
  move.targetCode = targetCode;
  move.playByPlay = bank.kind == BankKind::PlayByPlay;
  move.writeHeaderId = edition_.renameNumbersHeader;
  RenameInImage(image, move, ShownContainer(bank));
}

// Removes the entry from the image and returns it, so a replacement can reuse its code. The audio
// bytes stay in the bank, as nothing here shortens that file.
IndexEntry FolderEdit::Delete(const BankRef& bank, std::uint16_t id,
                              std::optional<std::uint16_t> code) {
  IndexImage& image = Index(bank);
  FoundSound found = FindSound(image.Entries(), id, code);
  DeleteFromImage(image, found.slot, ShownContainer(bank));
  return found.entry;
}

IndexEntry FolderEdit::Replace(const BankRef& bank, std::uint16_t id,
                               std::optional<std::uint16_t> code, SoundSource sound) {
  Take(bank, true, &sound);
  return ReplaceAt(bank, FindSound(Index(bank).Entries(), id, code), sound);
}

IndexEntry FolderEdit::Replace(const BankRef& bank, std::uint16_t id,
                               std::optional<std::uint16_t> code,
                               const std::function<SoundSource(const StoredSound& old)>& make) {
  const FoundSound found = FindSound(Index(bank).Entries(), id, code);
  SoundSource sound = make(SoundAt(bank, found.slot));
  Take(bank, true, &sound);
  return ReplaceAt(bank, found, sound);
}

std::vector<IndexEntry> FolderEdit::Entries(const BankRef& bank) { return Index(bank).Entries(); }

FolderEdit::StoredSound FolderEdit::SoundAt(const BankRef& bank, std::uint32_t slot) {
  const IndexImage& image = Index(bank);
  StoredSound sound;
  sound.entry = image.Entry(slot);
  const IndexEntry& entry = sound.entry;
  if (image.StoredHeader(entry) &&
      std::uint64_t{entry.HeaderOffset} + entry.HeaderSize <= image.bytes.size()) {
    sound.header.assign(image.bytes.begin() + entry.HeaderOffset,
                        image.bytes.begin() + entry.HeaderOffset + entry.HeaderSize);
  }
  sound.data = [this, bank, slot](std::size_t count) { return PeekData(bank, slot, count); };
  return sound;
}

IndexEntry FolderEdit::ReplaceAt(const BankRef& bank, const FoundSound& found, SoundSource& sound) {
  const IndexEntry& gone = found.entry;
  IndexImage& image = Index(bank);
  // The new sound's checks come after the delete (its format is judged against the category
  // without the sound it replaces): an import refused leaves the batch as it was before the
  // replace, so that the edits after it see the sound still there.
  IndexImage before = image;
  DeleteFromImage(image, found.slot, ShownContainer(bank));
  try {
    return InsertAt(bank, sound, gone.Id, gone.Code, FreeSlot(bank, gone.Code, gone.Id));
  } catch (...) {
    image = std::move(before);
    throw;
  }
}

std::uint64_t FolderEdit::LastAppendedBytes() const {
  return appends_.empty() ? 0 : appends_.back().size;
}

FolderEdit::DataHead FolderEdit::PeekData(const BankRef& bank, std::uint32_t slot,
                                          std::size_t count) {
  const BankFiles& located = Located(bank);
  const IndexImage& image = Index(bank);
  // A bank the batch has not taken up yet has nothing appended: it is only read, so that
  // the check of what an edit writes (`Take`) still comes before it is opened for writing.
  Bank* audio = KnownBank(located.BankPath);
  std::unique_ptr<platform::FileStream> readOnly;
  if (audio == nullptr) readOnly = files_.Open(located.BankPath, platform::Access::Read);
  platform::FileStream& stream = audio ? *audio->stream : *readOnly;
  const std::vector<SoundListing> sounds = ListSounds(image, audio ? audio->size : stream.Size());
  DataHead head;
  if (slot >= sounds.size()) return head;
  head.dataSize = sounds[slot].dataSize;
  const std::uint64_t begin = sounds[slot].dataOffset;
  const std::uint64_t end = begin + std::min<std::uint64_t>(count, head.dataSize);
  head.bytes.resize(static_cast<std::size_t>(end - begin));
  // The bank's own bytes, then each append of the batch in the order it lands.
  std::uint64_t at = stream.Size();
  if (begin < at) {
    stream.Seek(static_cast<std::int64_t>(begin), platform::SeekOrigin::Begin);
    stream.ReadExact(head.bytes.data(), static_cast<std::size_t>(std::min(end, at) - begin));
  }
  for (const Append& append : appends_) {
    if (append.bank != audio) continue;
    const std::uint64_t from = std::max(begin, at), to = std::min(end, at + append.size);
    if (from < to) {
      unsigned char* into = head.bytes.data() + (from - begin);
      if (append.bytes) {
        std::copy_n(append.bytes->data() + (from - at), to - from, into);
      } else {
        std::unique_ptr<platform::FileStream> data =
            OpenMeasured(files_, append.dataPath, append.size, append.identity);
        data->Seek(static_cast<std::int64_t>(from - at), platform::SeekOrigin::Begin);
        data->ReadExact(into, static_cast<std::size_t>(to - from));
      }
    }
    at += append.size;
  }
  return head;
}

void FolderEdit::WriteAppends(Change& change) {
  // Small sounds' data is gathered and appended in writes of up to a copy block, a large
  // sound's copied on its own.
  std::vector<unsigned char> gathered;
  Bank* gatheredFor = nullptr;
  auto appendGathered = [&] {
    if (gathered.empty()) return;
    platform::MemoryStream data(std::move(gathered));
    // A linked bank's copy is written under a working name: a full disk is the bank's.
    platform::NamingFullDisk(gatheredFor->path,
                             [&] { change.Append(*gatheredFor->stream, data, data.Size()); });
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
          append.bytes
              ? memory.emplace(*append.bytes)
              : *(file = OpenMeasured(files_, append.dataPath, append.size, append.identity));
      platform::NamingFullDisk(append.bank->path,
                               [&] { change.Append(*append.bank->stream, data, append.size); });
      continue;
    }
    const std::size_t at = gathered.size();
    gathered.resize(at + static_cast<std::size_t>(append.size));
    if (append.bytes) {
      std::copy_n(append.bytes->data(), append.size, gathered.data() + at);
    } else {
      OpenMeasured(files_, append.dataPath, append.size, append.identity)
          ->ReadExact(gathered.data() + at, static_cast<std::size_t>(append.size));
    }
  }
  appendGathered();
}

void FolderEdit::ReplaceLinkedBanks(Change& change) {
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
    change.BankMoved(copy, *bank->stream);
    bank->copied = true;
  }
}

// Selects the banks of one container, so that each history state of a larger change records its
// own banks.
std::vector<BankLength> FolderEdit::LengthsOf(const std::string& containerPath) const {
  std::vector<BankLength> lengths;
  for (const auto& bank : banks_) {
    if (bank->container == containerPath) {
      lengths.push_back({bank->path, bank->before, bank->size});
    }
  }
  return lengths;
}

void FolderEdit::Commit(Change& change) {
  // A container only checked, never opened, has no edit.
  std::erase_if(containers_, [](const std::unique_ptr<Container>& c) { return !c->stream; });
  if (containers_.empty()) return;
  // Whatever stops the commit before its change is made current rolls it back.
  const Change::Scope rollBack(change);
  // One working file for each container. A change of several containers names its working
  // copies as a commit of several files does, for the next run to finish or remove.
  const std::string_view prefix = Change::WorkingPrefix(containers_.size());
  const std::string shown = files_.DisplayForm(containers_.front()->path);
  Report(EditPhase::WritingIndex, false);
  for (auto& container : containers_) {
    std::vector<Gap> gaps;
    std::vector<MemberResize> resizes;
    for (const auto& [name, image] : container->images) {
      gaps.push_back({image.base, image.bytes.size(), image.originalSize, image.bytes.data()});
      resizes.push_back({image.base, image.Size() - image.originalSize});
    }
    platform::WorkingFile written;
    try {
      // A full disk is the container's: its working file's name means nothing to a user.
      platform::NamingFullDisk(container->path, [&] {
        written = ExpandStream(files_, *container->stream, prefix, gaps);
        if (written && edition_.archive) {
          WritePatches(*written, UpdateVivDirectory(container->directory, resizes));
        }
      });
    } catch (const platform::Failure& failure) {
      // A working copy that cannot be written is one that cannot be made.
      if (failure.Name() == std::string_view("StreamWriteError") && observer_ != nullptr) {
        observer_->ContainerNotReplaced();
      }
      throw;
    }
    if (!written) {
      if (observer_ != nullptr) observer_->ContainerNotReplaced();
      throw platform::Failure("FileCreateError", "Unable to create a working copy of " +
                                                     files_.DisplayForm(container->path) +
                                                     " in its folder");
    }
    Change::Staging edited;
    edited.banks = LengthsOf(container->path);
    change.StageContainer(std::move(written), &container->stream, container->path, edited);
  }
  Report(EditPhase::WritingIndex, true);
  // The new numbers go into the `.hdr` files only once the change is published (below): a
  // change that does not happen leaves them as they were. They were opened for writing
  // before anything was written.
  Report(EditPhase::AppendingAudio, false);
  WriteAppends(change);
  Report(EditPhase::AppendingAudio, true);
  // The last point where an interrupt stops the change: up to here everything rolls back.
  platform::StopIfInterrupted();
  ReplaceLinkedBanks(change);
  // A state for each container, kept just before the publish; each recorded once the new
  // containers are current.
  if (!change.Commit({historyCommand_, historyBudget_, std::nullopt, unkeptCommand_})) {
    if (observer_ != nullptr) observer_->ContainerNotReplaced();
    throw platform::Failure("FileReplaceError", "Unable to replace " + shown +
                                                    " with its edited copy; it is unchanged");
  }
  history_ = change.Kept();
  WriteNumbersIntoInputs();
  if (observer_ != nullptr) observer_->Committed();
}

void FolderEdit::WriteNumbersIntoInputs() {
  for (const auto& input : inputs_) {
    if (!input->written) continue;
    try {
      input->stream->Seek(SoundHeader::kHeaderIdOffset, platform::SeekOrigin::Begin);
      input->stream->WriteExact(input->bytes.data() + SoundHeader::kHeaderIdOffset, 2);
    } catch (const platform::Failure& failure) {
      throw platform::Failure(failure.Name(), ContainerShown() +
                                                  " was changed, but the new number could not "
                                                  "be written into " +
                                                  input->key + " (" + failure.what() + ")");
    }
  }
}

}  // namespace bank
