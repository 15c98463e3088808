/*
 * Reads and writes bytes in memory at a position that each stream keeps for itself, which a seek
 * may put past the end of the bytes.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace platform {

std::uint64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = SeekTarget(position_, bytes_->size(), offset, origin);
  return position_;
}

std::size_t MemoryStream::ReadSome(void* buffer, std::size_t count) {
  ++reads;
  // Past the end, the subtraction below would wrap around to a huge count.
  if (position_ >= bytes_->size()) return 0;
  std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_->size() - position_));
  std::memcpy(buffer, bytes_->data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, std::size_t count) {
  ++writes;
  if (count == 0) return;
  // Growing fills any gap with zeros: with 4 bytes and position 6, writing 2 bytes gives 8, of
  // which those at 4 and 5 are zero.
  if (position_ + count > bytes_->size()) bytes_->resize(position_ + count);
  std::memcpy(bytes_->data() + position_, buffer, count);
  position_ += count;
}

std::uint64_t ByteView::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = SeekTarget(position_, bytes_.size(), offset, origin);
  return position_;
}

std::size_t ByteView::ReadSome(void* buffer, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - position_));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void ByteView::Write(const void*, std::size_t) { throw StreamWriteError(); }
void ByteView::SetSize(std::uint64_t) { throw StreamWriteError(); }

}  // namespace platform
