#include "drevmark/import_command.h"

#include "platform/byte_order.h"
#include "bank/edit_transaction.h"
#include "bank/sound_edits.h"
#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "platform/path_text.h"

namespace drevmark {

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
  CheckIndexGrowth(state.Image, kIndexEntrySize + headerLength, shown);
  std::vector<unsigned char> header(static_cast<std::size_t>(headerLength));
  hdr->Seek(0, SeekOrigin::Begin);
  hdr->ReadExact(header.data(), header.size());
  if (!FormatMatches(state.Image, state.Slot, state.TargetCode, header, shown))
    StopWithMessage(console, {text::kIncompatible});
  Done(console);

  // The archive directory is read whole before anything is written, so a damaged one stops
  // the import while every file is still as it was.
  VivDirectory directory;
  if (state.GameVersion == 2002) directory = ReadVivDirectory(*state.ContainerStream, shown);
  const std::uint32_t dataOffset =
      NewDataOffset(state.BankStream->Size(), files.DisplayForm(state.BankPath));

  // 2. The working copy, with the new entry in its slot and the header at the end of the
  //    index, made in one pass over the container.
  Progress(console, text::kExpandingStream);
  const unsigned char originalId[2] = {header[2], header[3]};
  if (state.GameVersion > 2000) PutLE16(header.data() + SoundHeader::kHeaderIdOffset, id);
  ImportIntoImage(state.Image, state.Slot, id, state.TargetCode, header, dataOffset);
  EditTransaction edit(files, state.ContainerStream);
  const IndexImage* images[] = {&state.Image};
  if (!edit.WriteContainer(images, state.GameVersion == 2002 ? &directory : nullptr))
    StopWithMessage(console, {text::kCannotExpand, text::kIndexCorrupted});
  Done(console);

  // 3. On the editions after NHL 2000 the `.hdr` input carries the new number too.
  Progress(console, text::kWritingHeader);
  if (state.GameVersion > 2000) edit.WriteHeaderId(*hdr, originalId, id);
  Done(console);

  // 4. The category's count and the total are in the working copy already.
  Progress(console, text::kUpdatingEntries);
  Done(console);

  // 5. The audio data at the end of the bank, on disk before the container changes.
  Progress(console, text::kWritingAudio);
  {
    std::unique_ptr<FileStream> dat = files.Open(ReplaceExtension(soundName, ".dat"), Access::Read);
    edit.AppendAudio(*state.BankStream, *dat, dat->Size());
  }
  Done(console);

  if (!edit.Commit()) StopWithMessage(console, {text::kCannotExpand, text::kIndexCorrupted});
}

}  // namespace drevmark
