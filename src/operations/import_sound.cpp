#include "operations/import_sound.h"

#include <optional>

#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "index/byte_order.h"
#include "index/damaged.h"
#include "index/viv_container.h"
#include "operations/stored_header.h"
#include "platform/path_text.h"
#include "uPBPStruct/byte_patch.h"
#include "uPBPStruct/expand_stream.h"

namespace drevmark {

namespace {

/// The sound header a new sound is compared with: the first entry of the target category
/// at the slot, just before it or just after it.
std::optional<IndexEntry> DecidingEntry(const RunState& state) {
  const std::int64_t table = std::int64_t{state.IndexBase} + kIndexHeadSize;
  const std::int64_t at = std::int64_t{state.InsertPosition};
  for (std::int64_t position : {at, at - 16, at + 16}) {
    if (position < table) continue;
    std::int64_t slot = (position - table) / kIndexEntrySize;
    if (slot >= std::int64_t{state.EntrySum}) continue;
    const IndexEntry& entry = state.Entries[static_cast<std::size_t>(slot)];
    if (entry.Code == state.TargetCode) return entry;
  }
  return std::nullopt;
}

/// Bytes appended to the audio bank, cut off again unless the import completes.
class BankAppend {
 public:
  explicit BankAppend(FileStream& bank) : bank_(bank), oldSize_(bank.Size()) {}
  ~BankAppend() { Rollback(); }
  void Append(FileStream& data) {
    appending_ = true;
    bank_.Seek(0, SeekOrigin::End);
    bank_.CopyFrom(data, data.Size());
    bank_.Flush();
  }
  void Keep() { appending_ = false; }
  void Rollback() noexcept {
    if (!appending_) return;
    appending_ = false;
    try {
      bank_.SetSize(oldSize_);
      bank_.Flush();
    } catch (...) {
      // The bank's old content is intact either way; only unreferenced data may remain.
    }
  }

 private:
  FileStream& bank_;
  std::uint64_t oldSize_;
  bool appending_ = false;
};

/// The `.hdr` input's `HeaderId`, put back unless the import completes.
class HeaderIdWrite {
 public:
  HeaderIdWrite(FileStream& header, const unsigned char* original)
      : header_(header), original_{original[0], original[1]} {}
  ~HeaderIdWrite() { Rollback(); }
  void Write(std::uint16_t id) {
    unsigned char bytes[2];
    PutLE16(bytes, id);
    written_ = true;
    header_.Seek(SoundHeader::kHeaderIdOffset, SeekOrigin::Begin);
    header_.WriteExact(bytes, 2);
  }
  void Keep() { written_ = false; }
  void Rollback() noexcept {
    if (!written_) return;
    written_ = false;
    try {
      header_.Seek(SoundHeader::kHeaderIdOffset, SeekOrigin::Begin);
      header_.WriteExact(original_, 2);
    } catch (...) {
    }
  }

 private:
  FileStream& header_;
  unsigned char original_[2];
  bool written_ = false;
};

}  // namespace

void ImportSound(RunState& state) {
  Console& console = state.platform.console;
  FileSystem& files = state.platform.files;
  const std::string shown = files.DisplayForm(state.ContainerPath);
  const std::uint16_t id = static_cast<std::uint16_t>(RequestedNumber(state));
  const std::string soundName = state.Arg(3);

  // 1. The new header's format must match a sound already in the category.
  Progress(console, text::kCheckingCompatibility);
  std::unique_ptr<FileStream> hdr =
      files.Open(ReplaceExtension(soundName, ".hdr"), Access::ReadWrite);
  const std::uint64_t headerLength = hdr->Size();
  if (headerLength < SoundHeader::kInterpretedSize)
    StopWithMessage(console, {text::kHeaderTooShort});
  const std::uint64_t growth = kIndexEntrySize + headerLength;
  if (std::uint64_t{state.IndexBase} + state.IndexSize + growth > 0xFFFFFFFFull) {
    throw DamagedFile(shown, "the sound index cannot grow beyond 4 GiB");
  }
  std::vector<unsigned char> header(static_cast<std::size_t>(headerLength));
  hdr->Seek(0, SeekOrigin::Begin);
  hdr->ReadExact(header.data(), header.size());
  if (state.CategoryCount != 0) {
    if (std::optional<IndexEntry> deciding = DecidingEntry(state)) {
      unsigned char stored[2];
      state.ContainerStream->Seek(static_cast<std::int64_t>(StoredHeaderPosition(state, *deciding)),
                                  SeekOrigin::Begin);
      state.ContainerStream->ReadExact(stored, 2);
      if (GetLE16(stored) != GetLE16(header.data()))
        StopWithMessage(console, {text::kIncompatible});
    }
  }
  Done(console);

  // The archive directory is read whole before anything is written, so a damaged one stops
  // the import while every file is still as it was.
  VivDirectory directory;
  if (state.GameVersion == 2002) directory = ReadVivDirectory(*state.ContainerStream, shown);
  const std::uint64_t bankSize = state.BankStream->Size();
  if (bankSize > 0xFFFFFFFFull) {
    throw DamagedFile(files.DisplayForm(state.BankPath),
                      "a sound's data cannot begin beyond 4 GiB into the audio bank");
  }

  // 2. The working copy, with the gap for the entry and the gap for the header at the end
  //    of the index, made in one pass over the container.
  Progress(console, text::kExpandingStream);
  WorkingCopy copy(files, state.ContainerStream);
  const std::uint64_t indexEnd = std::uint64_t{state.IndexBase} + state.IndexSize;
  const Gap gaps[] = {{state.InsertPosition, kIndexEntrySize}, {indexEnd, headerLength}};
  if (!ExpandStream(copy, gaps))
    StopWithMessage(console, {text::kCannotExpand, text::kIndexCorrupted});
  // Every stored header now stands 16 bytes further on.
  std::vector<IndexEntry> entries = state.Entries;
  for (IndexEntry& entry : entries) entry.HeaderOffset += kIndexEntrySize;
  state.IndexSize += kIndexEntrySize;
  Done(console);

  // 3. The new entry in its slot and the header at the end of the index.
  Progress(console, text::kWritingHeader);
  IndexEntry added;
  added.Id = id;
  added.Code = state.TargetCode;
  added.HeaderSize = static_cast<std::uint32_t>(headerLength);
  added.HeaderOffset = state.IndexSize;
  added.DataOffset = static_cast<std::uint32_t>(bankSize);
  const std::size_t slot =
      (state.InsertPosition - state.IndexBase - kIndexHeadSize) / kIndexEntrySize;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(slot), added);
  HeaderIdWrite headerId(*hdr, header.data() + SoundHeader::kHeaderIdOffset);
  if (state.GameVersion > 2000) {
    headerId.Write(id);
    PutLE16(header.data() + SoundHeader::kHeaderIdOffset, id);
  }
  std::vector<BytePatch> patches;
  patches.push_back({std::uint64_t{state.IndexBase} + kIndexHeadSize, EncodeEntries(entries)});
  patches.push_back({indexEnd + kIndexEntrySize, std::move(header)});
  WritePatches(copy.File(), std::move(patches));
  Done(console);

  // 4. The category's count and the total.
  Progress(console, text::kUpdatingEntries);
  const int category = CategoryOf(state.TargetCode);
  IndexHead head = state.Head;
  head.SetCategoryCount(category, head.CategoryCount(category) + 1);
  head.SetEntryTotal(state.EntrySum + 1);
  std::vector<BytePatch> headPatch;
  headPatch.push_back({state.IndexBase, {head.bytes.begin(), head.bytes.end()}});
  if (state.GameVersion == 2002) {
    for (BytePatch& patch :
         UpdateVivDirectory(directory, state.IndexBase, static_cast<std::uint32_t>(growth))) {
      headPatch.push_back(std::move(patch));
    }
  }
  WritePatches(copy.File(), std::move(headPatch));
  Done(console);

  // 5. The audio data at the end of the bank, on disk before the container changes.
  Progress(console, text::kWritingAudio);
  BankAppend audio(*state.BankStream);
  {
    std::unique_ptr<FileStream> dat = files.Open(ReplaceExtension(soundName, ".dat"), Access::Read);
    audio.Append(*dat);
  }
  Done(console);

  if (!copy.Commit()) {
    audio.Rollback();
    headerId.Rollback();
    copy.Discard();
    StopWithMessage(console, {text::kCannotExpand, text::kIndexCorrupted});
  }
  audio.Keep();
  headerId.Keep();
}

}  // namespace drevmark
