/*
 * Builds exact reads, block copies and seek arithmetic on the few calls that each kind of stream
 * supplies for itself.
 */
#include "platform/file_stream.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"

namespace platform {

std::uint64_t SeekTarget(std::uint64_t position, std::uint64_t size, std::int64_t offset,
                         SeekOrigin origin) {
  std::int64_t base = origin == SeekOrigin::Begin     ? 0
                      : origin == SeekOrigin::Current ? static_cast<std::int64_t>(position)
                                                      : static_cast<std::int64_t>(size);
  // Only a place before the start is refused, not one past the end: from position 10, an offset of
  // -11 gives -1 and throws.
  if (base + offset < 0) throw StreamReadError();
  return static_cast<std::uint64_t>(base + offset);
}

void FileStream::ReadExact(void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = ReadSome(bytes + done, count - done);
    // Zero bytes means the end of the file; without this test the loop would never finish.
    if (got == 0) throw StreamReadError();
    done += got;
  }
}

void FileStream::CopyFrom(FileStream& source, std::uint64_t count) {
  if (count == 0) return;
  std::vector<unsigned char> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyBlockSize)));
  // The last step may be shorter: 2.5 MiB goes as 1, 1 and 0.5 MiB.
  while (count > 0) {
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
    source.ReadExact(block.data(), step);
    Write(block.data(), step);
    count -= step;
  }
}

}  // namespace platform
