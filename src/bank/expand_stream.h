/// Opening gaps in a container: everything from a gap's position on moves up by the gap's
/// size. A gap holds zero bytes, or given bytes, and may take the place of bytes of the
/// content (an index replaced by its edited image). The gaps are opened in a new working
/// file beside the container (see working_copy.h), written in one pass with every gap of the
/// call at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/file_system.h"
#include "platform/working_file.h"

namespace bank {

/// The zero buffer's size: zeros are written in blocks of this many bytes.
inline constexpr std::int32_t kZeroBlockSize = 65536;

struct Gap {
  std::uint64_t position = 0;  // a position of the content before any gap is opened
  std::uint64_t count = 0;
  /// Bytes of the content from `position` on that the gap takes the place of.
  std::uint64_t removed = 0;
  /// The gap's `count` bytes; null for zeros.
  const unsigned char* fill = nullptr;
};

/// Writes `count` zero bytes at the stream's position, a block of `highIndex` + 1 bytes
/// from `zeros` at a time, then the remainder.
void WriteZeros(platform::FileStream& stream, const unsigned char* zeros, std::int32_t highIndex,
                std::int64_t count);

/// Copies all of `from` to `to`'s position, opening the gaps (sorted by position) on the
/// way: one pass over `from`.
void CopyWithGaps(platform::FileStream& from, platform::FileStream& to, std::span<const Gap> gaps);

/// A working file beside `container` whose name begins with `prefix`, holding its content
/// with the gaps opened. No file when a gap (with the bytes it removes) lies beyond the end
/// of the content or no working file can be made; nothing changes then. An empty list of
/// gaps makes a working file with the content unchanged.
platform::WorkingFile ExpandStream(platform::FileSystem& files, platform::FileStream& container,
                                   std::string_view prefix, std::span<const Gap> gaps);

}  // namespace bank
