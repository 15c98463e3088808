/*
 * Rebuilds a container in a new working file, opening gaps on the way and leaving the source's
 * content as it is. ExpandStream sorts and checks the gaps before it creates a file, then
 * CopyWithGaps alternates between copying unchanged bytes and writing a gap's fill or zeros.
 */
#include "bank/expand_stream.h"

#include <algorithm>
#include <array>
#include <vector>

namespace bank {

namespace {

const std::array<unsigned char, kZeroBlockSize> kZeros{};

void WriteGap(platform::FileStream& to, const Gap& gap) {
  if (gap.fill != nullptr) {
    to.WriteExact(gap.fill, static_cast<std::size_t>(gap.count));
  } else {
    WriteZeros(to, kZeros.data(), kZeroBlockSize - 1, static_cast<std::int64_t>(gap.count));
  }
}

}  // namespace

void WriteZeros(platform::FileStream& stream, const unsigned char* zeros, std::int32_t highIndex,
                std::int64_t count) {
  const std::int32_t block = highIndex + 1;
  std::int32_t remaining = static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
  while (remaining >= block) {
    stream.WriteExact(zeros, static_cast<std::size_t>(block));
    remaining -= block;
  }
  if (remaining > 0) stream.WriteExact(zeros, static_cast<std::size_t>(remaining));
}

void CopyWithGaps(platform::FileStream& from, platform::FileStream& to, std::span<const Gap> gaps) {
  from.Seek(0, platform::SeekOrigin::Begin);
  // Counts source bytes passed, whether copied or skipped. A gap at 100 with 30 new bytes for 20
  // old ones sets it to 120, so a next gap at 150 copies 30 bytes first. The difference is
  // unsigned, so a gap must not begin inside bytes already removed.
  std::uint64_t copied = 0;
  for (const Gap& gap : gaps) {
    to.CopyFrom(from, gap.position - copied);
    WriteGap(to, gap);
    if (gap.removed > 0)
      from.Seek(static_cast<std::int64_t>(gap.removed), platform::SeekOrigin::Current);
    copied = gap.position + gap.removed;
  }
  to.CopyFrom(from, from.Size() - copied);
}

platform::WorkingFile ExpandStream(platform::FileSystem& files, platform::FileStream& container,
                                   std::string_view prefix, std::span<const Gap> gaps) {
  std::vector<Gap> sorted(gaps.begin(), gaps.end());
  // Stable, so gaps at the same position are written in the caller's order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Gap& a, const Gap& b) { return a.position < b.position; });
  const std::uint64_t size = container.Size();
  for (const Gap& gap : sorted) {
    // Comparing with the remainder avoids a sum of position and removed that could overflow.
    if (gap.position > size || gap.removed > size - gap.position) return {};
  }
  platform::WorkingFile file = platform::WorkingFile::BesideOpen(files, container, prefix);
  if (file) CopyWithGaps(container, *file, sorted);
  return file;
}

}  // namespace bank
