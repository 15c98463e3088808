/*
 * Loads the index into `state.Image` and derives from it the counts, the slot and the byte
 * position an edit works with; a missing index or a number already taken stops the run before
 * "Done".
 */
#include "drevmark/parse_index.h"

#include "bank/index_scan.h"
#include "bank/sound_edits.h"
#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"

namespace drevmark {

void ParseIndex(RunState& state) {
  Console& console = state.platform.console;
  Progress(console, text::kParsing);
  std::optional<IndexImage> image =
      ScanIndex(*state.ContainerStream, state.GameVersion, state.IndexName,
                state.platform.files.DisplayForm(state.ContainerPath));
  if (!image) StopWithMessage(console, {text::kIndexNotFound});
  state.Image = std::move(*image);
  const IndexHead head = state.Image.Head();
  state.EntrySum = head.CountSum();
  state.CategoryCount = CategoryCountOf(head, state.TargetCode);
  std::optional<std::uint32_t> slot =
      FindSlot(state.Image.Entries(), state.EntrySum, state.TargetCode, RequestedNumber(state));
  if (!slot) StopWithMessage(console, {text::kNumberExists});
  state.Slot = *slot;
  // Slot offsets count from the start of the index, not of the container: slot 3 lies 88 + 16 × 3
  // = 136 bytes past `base`.
  state.InsertPosition = state.Image.base + static_cast<std::uint32_t>(SlotOffset(*slot));
  Done(console);
}

}  // namespace drevmark
