/// The part of a file stream on disk that is kept in memory: its name, its size and its
/// position. The platform streams read and write at an explicit offset (`pread`/`pwrite`,
/// overlapped `ReadFile`/`WriteFile`), so they never ask the system where they stand; each
/// transfer moves the position here instead.
#pragma once

#include <string>
#include <utility>

#include "platform/file_stream.h"

namespace platform {

class TrackedFileStream : public FileStream {
 public:
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() override { return size_; }
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    position_ = SeekTarget(position_, size_, offset, origin);
    return position_;
  }

 protected:
  TrackedFileStream(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}

  /// Moves the position past `count` bytes just read or written; writing past the end
  /// grows the size.
  void Advance(std::uint64_t count) {
    position_ += count;
    if (position_ > size_) size_ = position_;
  }

  std::string name_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace platform
