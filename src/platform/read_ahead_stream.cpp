/*
 * Serves small reads from a window of bytes copied out of the inner stream. `Seek` moves only this
 * view's own position; the inner stream is positioned just before it is read, so its position may
 * change between calls. The size is taken once, at construction, and bounds all reads.
 */
#include "platform/read_ahead_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace platform {

ReadAheadStream::ReadAheadStream(FileStream& inner, std::size_t window)
    : inner_(inner), size_(inner.Size()), window_(std::max<std::size_t>(window, 1)) {}

std::uint64_t ReadAheadStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = SeekTarget(position_, size_, offset, origin);
  return position_;
}

std::size_t ReadAheadStream::ReadSome(void* buffer, std::size_t count) {
  if (count == 0 || position_ >= size_) return 0;
  // The window stays valid after a seek: one of 64 bytes filled at 100 serves positions 100 to
  // 163.
  const bool inWindow = position_ >= windowStart_ && position_ < windowStart_ + windowLength_;
  if (!inWindow) {
    if (count >= window_.size()) {
      // A read as large as the window gains nothing from it.
      inner_.Seek(static_cast<std::int64_t>(position_), SeekOrigin::Begin);
      const std::size_t got = inner_.ReadSome(buffer, count);
      position_ += got;
      return got;
    }
    inner_.Seek(static_cast<std::int64_t>(position_), SeekOrigin::Begin);
    windowStart_ = position_;
    windowLength_ = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), size_ - position_));
    // The inner stream may give less than asked, so the filling goes on until the window is full
    // or nothing more comes.
    while (windowLength_ < want) {
      const std::size_t got = inner_.ReadSome(window_.data() + windowLength_, want - windowLength_);
      if (got == 0) break;
      windowLength_ += got;
    }
    if (windowLength_ == 0) return 0;
  }
  const std::size_t at = static_cast<std::size_t>(position_ - windowStart_);
  // A read stops at the window's end: 10 bytes asked at 160 of that window give 4, and the caller
  // asks again.
  const std::size_t step = std::min(count, windowLength_ - at);
  std::memcpy(buffer, window_.data() + at, step);
  position_ += step;
  return step;
}

void ReadAheadStream::Write(const void*, std::size_t) { throw StreamWriteError(); }
void ReadAheadStream::SetSize(std::uint64_t) { throw StreamWriteError(); }
void ReadAheadStream::Flush() {}

}  // namespace platform
