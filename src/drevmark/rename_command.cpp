/*
 * Renames in memory first and writes to disk last: it finds the entry by source code and old
 * number, has the index image changed, then writes and commits the container through one
 * transaction. `Image`, `EntrySum` and `Slot` must already be filled, as `ParseIndex` does.
 */
#include "drevmark/rename_command.h"

#include "bank/edit_transaction.h"
#include "bank/sound_edits.h"
#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"

namespace drevmark {

void RenameEntry(RunState& state) {
  Console& console = state.platform.console;
  FileSystem& files = state.platform.files;
  Progress(console, text::kRenaming);
  const std::int32_t oldId = OldNumber(state);
  const std::int32_t newId = RequestedNumber(state);

  const std::vector<IndexEntry> entries = state.Image.Entries();
  std::uint32_t found = 0;
  while (found < state.EntrySum &&
         !(entries[found].Code == state.SourceCode && std::int32_t{entries[found].Id} == oldId)) {
    ++found;
  }
  // `found` reaches `EntrySum` only when no entry has both the code and the number.
  if (found == state.EntrySum) StopWithMessage(console, {text::kNumberMissing});

  const std::string shown = files.DisplayForm(state.ContainerPath);
  RenameMove move;
  move.found = found;
  // `Slot` was worked out with the old entry still in the table, so `found` and `slot` both index
  // the table as it stood before the move.
  move.slot = state.Slot;
  move.oldId = oldId;
  move.newId = newId;
  move.targetCode = state.TargetCode;
  move.playByPlay = state.Bank == BankKind::PlayByPlay;
  move.writeHeaderId = state.GameVersion == 2002;
  RenameInImage(state.Image, move, shown);

  EditTransaction edit(files, state.ContainerStream);
  const IndexImage* images[] = {&state.Image};
  if (!edit.WriteContainer(images, nullptr)) {
    throw Failure("FileCreateError",
                  "Unable to create a working copy of " + shown + " in its folder");
  }
  if (!edit.Commit()) {
    throw Failure("FileReplaceError",
                  "Unable to replace " + shown + " with its edited copy; it is unchanged");
  }
  Done(console);
}

}  // namespace drevmark
