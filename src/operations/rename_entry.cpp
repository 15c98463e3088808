/*
 * Moves one entry record inside a working copy of the container, then puts the copy in the
 * container's place. The scan must have filled `Entries`, `EntrySum`, `InsertPosition` and `Head`.
 * Records between the old and the new slot shift by one, the renumbered entry fills the freed
 * slot, and any changes to the head or the sound header are written with it before the commit.
 */
#include "operations/rename_entry.h"

#include "drevmark/category.h"
#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "index/byte_order.h"
#include "operations/stored_header.h"
#include "uPBPStruct/byte_patch.h"
#include "uPBPStruct/expand_stream.h"
#include "uPBPStruct/shift_records.h"

namespace drevmark {

void RenameEntry(RunState& state) {
  Console& console = state.platform.console;
  FileSystem& files = state.platform.files;
  Progress(console, text::kRenaming);
  const std::int32_t oldId = OldNumber(state);
  const std::int32_t newId = RequestedNumber(state);

  std::uint32_t found = 0;
  while (found < state.EntrySum && !(state.Entries[found].Code == state.SourceCode &&
                                     std::int32_t{state.Entries[found].Id} == oldId)) {
    ++found;
  }
  if (found == state.EntrySum) StopWithMessage(console, {text::kNumberMissing});
  IndexEntry entry = state.Entries[found];
  const std::int32_t position = static_cast<std::int32_t>(state.IndexBase + SlotOffset(found));
  const std::int32_t insertPosition = static_cast<std::int32_t>(state.InsertPosition);
  entry.Id = static_cast<std::uint16_t>(newId);
  entry.Code = state.TargetCode;
  // Resolved before the copy is made, so a bad header reference stops the rename early. The
  // position still holds after the shift, which moves records only within the entry table.
  const std::uint64_t storedHeader =
      state.GameVersion == 2002 ? StoredHeaderPosition(state, entry) : 0;

  WorkingCopy copy(files, state.ContainerStream);
  // No gaps are opened, because a rename keeps the container's length.
  if (!ExpandStream(copy, {})) {
    throw Failure("FileCreateError", "Unable to create a working copy of " +
                                         files.DisplayForm(state.ContainerPath) + " in its folder");
  }
  FileStream& work = copy.File();

  // Take the entry out of its slot and open a zeroed slot where it now belongs.
  if (insertPosition > position) {
    // With the index at 0, moving slot 2 (120) before slot 5 (168) gives (168 - 120 - 16) / 16 =
    // 2: slots 3 and 4 move down and slot 4 falls free.
    ShiftRecords(work, kIndexEntrySize, (insertPosition - position - 16) / 16, position, true);
  } else {
    // Moving slot 5 before slot 2 gives (168 - 120) / 16 = 3: slots 2 to 4 move up. Equal
    // positions shift nothing.
    ShiftRecords(work, kIndexEntrySize, (position - insertPosition) / 16, insertPosition, false);
  }
  // The zeroed slot is the one just behind the stream's position.
  const std::int64_t zeroed = static_cast<std::int64_t>(work.Position()) - 16;
  std::vector<BytePatch> patches;
  // After a move towards the end, the free slot is the one before `insertPosition`, since taking
  // the entry out pulled the records between down by one.
  BytePatch record{
      static_cast<std::uint64_t>(insertPosition > zeroed ? insertPosition - 16 : insertPosition),
      std::vector<unsigned char>(kIndexEntrySize)};
  entry.Encode(record.bytes.data());
  patches.push_back(std::move(record));

  // On the play-by-play bank an entry that crosses 800 moves from one of categories 1 and
  // 3 to the other; the total stays the same.
  if (state.Bank == BankKind::PlayByPlay &&
      (state.TargetCode == kCategory1Code || state.TargetCode == kCategory3Code)) {
    // `from` stays 0 when both numbers lie on the same side of 800, and the head is then not
    // rewritten. Going from 790 to 805 takes one from category 1 and adds it to 3.
    int from = 0, to = 0;
    if (oldId < kCategory3FirstNumber && newId >= kCategory3FirstNumber) {
      from = 1, to = 3;
    } else if (oldId >= kCategory3FirstNumber && newId < kCategory3FirstNumber) {
      from = 3, to = 1;
    }
    if (from != 0) {
      IndexHead head = state.Head;
      head.SetCategoryCount(from, head.CategoryCount(from) - 1);
      head.SetCategoryCount(to, head.CategoryCount(to) + 1);
      patches.push_back({state.IndexBase, {head.bytes.begin(), head.bytes.end()}});
    }
  }

  // NHL 2002 keeps the number in the sound header as well.
  if (state.GameVersion == 2002) {
    BytePatch headerId{storedHeader + SoundHeader::kHeaderIdOffset, std::vector<unsigned char>(2)};
    PutLE16(headerId.bytes.data(), entry.Id);
    patches.push_back(std::move(headerId));
  }
  WritePatches(work, std::move(patches));

  if (!copy.Commit()) {
    throw Failure("FileReplaceError", "Unable to replace " +
                                          files.DisplayForm(state.ContainerPath) +
                                          " with its edited copy; it is unchanged");
  }
  Done(console);
}

}  // namespace drevmark
