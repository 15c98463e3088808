/*
 * Turns an entry's header offset, which counts from the start of the index, into a position in the
 * container.
 */
#include "operations/stored_header.h"

#include "index/damaged.h"

namespace drevmark {

std::uint64_t StoredHeaderPosition(const RunState& state, const IndexEntry& entry) {
  // The sum is made in 64 bits, so an offset near 4 GiB cannot wrap round and pass.
  if (std::uint64_t{entry.HeaderOffset} + SoundHeader::kInterpretedSize > state.IndexSize ||
      entry.HeaderSize < SoundHeader::kInterpretedSize) {
    throw DamagedFile(
        state.platform.files.DisplayForm(state.ContainerPath),
        "the sound header of entry " + std::to_string(entry.Id) + " lies outside the sound index");
  }
  return std::uint64_t{state.IndexBase} + entry.HeaderOffset;
}

}  // namespace drevmark
