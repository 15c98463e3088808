/*
 * Gathers writes in one piece that starts at heldStart_ and has no gaps, while position_ is kept
 * apart from the inner stream's own position, so each access to the inner stream's bytes seeks
 * first.
 */
#include "platform/write_behind_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

WriteBehindStream::WriteBehindStream(FileStream& inner, std::size_t capacity)
    : inner_(inner), capacity_(std::max<std::size_t>(capacity, 1)), position_(inner.Position()) {}

std::uint64_t WriteBehindStream::Size() {
  return std::max<std::uint64_t>(inner_.Size(), heldStart_ + held_.size());
}

std::uint64_t WriteBehindStream::Seek(std::int64_t offset, SeekOrigin origin) {
  position_ = SeekTarget(position_, Size(), offset, origin);
  return position_;
}

std::size_t WriteBehindStream::ReadSome(void* buffer, std::size_t count) {
  Drain();
  // The inner stream stands wherever the last drain or direct write left it.
  inner_.Seek(static_cast<std::int64_t>(position_), SeekOrigin::Begin);
  const std::size_t got = inner_.ReadSome(buffer, count);
  position_ += got;
  return got;
}

void WriteBehindStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (held_.empty()) heldStart_ = position_;
  // Held only where it joins or overlaps the piece and keeps it within its capacity.
  const bool joins = position_ >= heldStart_ && position_ <= heldStart_ + held_.size();
  // With capacity 16 and 10 bytes held from 100, 4 bytes at 108 grow the piece to 12, but 8 bytes
  // at 110 would need 18, so the piece is drained and a new one starts at 110.
  if (!joins || position_ - heldStart_ + count > capacity_) {
    Drain();
    heldStart_ = position_;
    if (count >= capacity_) {
      inner_.Seek(static_cast<std::int64_t>(position_), SeekOrigin::Begin);
      inner_.Write(buffer, count);
      position_ += count;
      return;
    }
  }
  // At most held_.size() here, so growing the piece leaves no unwritten gap.
  const std::size_t at = static_cast<std::size_t>(position_ - heldStart_);
  if (at + count > held_.size()) held_.resize(at + count);
  std::memcpy(held_.data() + at, buffer, count);
  position_ += count;
}

void WriteBehindStream::SetSize(std::uint64_t size) {
  Drain();
  inner_.SetSize(size);
}

void WriteBehindStream::Flush() {
  Drain();
  inner_.Flush();
}

void WriteBehindStream::Drain() {
  if (held_.empty()) return;
  inner_.Seek(static_cast<std::int64_t>(heldStart_), SeekOrigin::Begin);
  inner_.Write(held_.data(), held_.size());
  // Cleared only after the write, so one that throws leaves the bytes held.
  held_.clear();
}

}  // namespace platform
