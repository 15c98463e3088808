/*
 * Sorts the patches by position and joins those that overlap or touch into runs, each written with
 * one seek and one write.
 */
#include "bank/byte_patch.h"

#include <algorithm>
#include <cstring>

namespace bank {

void WritePatches(platform::FileStream& stream, std::vector<BytePatch> patches) {
  // Sorting by position keeps the order of equal positions, so a later patch still wins.
  std::stable_sort(patches.begin(), patches.end(),
                   [](const BytePatch& a, const BytePatch& b) { return a.position < b.position; });
  std::size_t i = 0;
  while (i < patches.size()) {
    BytePatch run = std::move(patches[i++]);
    // The run's end is computed anew each time because joined patches lengthen it. Patches at
    // 10–14 and 12–20 (ends excluded) become one run 10–20.
    while (i < patches.size() && patches[i].position <= run.position + run.bytes.size()) {
      const BytePatch& next = patches[i++];
      std::size_t at = static_cast<std::size_t>(next.position - run.position);
      if (at + next.bytes.size() > run.bytes.size()) run.bytes.resize(at + next.bytes.size());
      if (!next.bytes.empty())
        std::memcpy(run.bytes.data() + at, next.bytes.data(), next.bytes.size());
    }
    stream.Seek(static_cast<std::int64_t>(run.position), platform::SeekOrigin::Begin);
    stream.WriteExact(run.bytes.data(), run.bytes.size());
  }
}

}  // namespace bank
