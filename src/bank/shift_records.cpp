/*
 * Shifts a run of records by one slot within the same stream, through one buffer of limited size.
 * Source and target overlap, so the direction of the move decides which end is copied first. The
 * vacated slot still holds an old copy afterwards and is zeroed last, which also fixes the final
 * stream position.
 */
#include "bank/shift_records.h"

#include <algorithm>
#include <vector>

namespace bank {

void ShiftRecords(platform::FileStream& stream, std::int32_t recordSize, std::int32_t recordCount,
                  std::int32_t startPosition, bool towardStart) {
  // The sizes are widened first, so that their product and the offsets do not overflow 32 bits.
  const std::int64_t n = recordSize;
  const std::int64_t s = startPosition;
  const std::int64_t c = std::max<std::int32_t>(recordCount, 0);
  const std::int64_t total = n * c;  // bytes that move
  std::vector<unsigned char> block(static_cast<std::size_t>(
      std::clamp<std::int64_t>(total, 1, static_cast<std::int64_t>(platform::kCopyBlockSize))));

  std::int64_t zeroSlot = s;
  if (towardStart) {
    // [s + n, s + n + total) moves down by n, first block first.
    for (std::int64_t done = 0; done < total;) {
      std::int64_t step =
          std::min<std::int64_t>(total - done, static_cast<std::int64_t>(block.size()));
      // A write ends n bytes before the end of what has been read, so the next block is still
      // intact.
      stream.Seek(s + n + done, platform::SeekOrigin::Begin);
      stream.ReadExact(block.data(), static_cast<std::size_t>(step));
      stream.Seek(s + done, platform::SeekOrigin::Begin);
      stream.WriteExact(block.data(), static_cast<std::size_t>(step));
      done += step;
    }
    zeroSlot = s + total;
  } else {
    // [s, s + total) moves up by n, last block first.
    for (std::int64_t left = total; left > 0;) {
      std::int64_t step = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
      // Reduced before use: left is now the offset of the block to move, and everything above it
      // has already been copied.
      left -= step;
      stream.Seek(s + left, platform::SeekOrigin::Begin);
      stream.ReadExact(block.data(), static_cast<std::size_t>(step));
      stream.Seek(s + left + n, platform::SeekOrigin::Begin);
      stream.WriteExact(block.data(), static_cast<std::size_t>(step));
    }
  }
  std::vector<unsigned char> zeros(static_cast<std::size_t>(n), 0);
  stream.Seek(zeroSlot, platform::SeekOrigin::Begin);
  stream.WriteExact(zeros.data(), zeros.size());
}

}  // namespace bank
