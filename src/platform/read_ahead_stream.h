/// A read-only view of a file stream that reads ahead in large windows, so that walking many
/// small pieces of a large file in order — the stream header of every sound of a bank, the
/// block heads of every stream — costs one read per window instead of one per piece.
#pragma once

#include <memory>
#include <vector>

#include "platform/file_stream.h"

namespace platform {

class ReadAheadStream : public FileStream {
 public:
  /// Reads `inner` (which stays the caller's) through a window of `window` bytes.
  explicit ReadAheadStream(FileStream& inner, std::size_t window = 256 * 1024);
  /// The same, owning `inner`.
  explicit ReadAheadStream(std::unique_ptr<FileStream> inner, std::size_t window = 256 * 1024)
      : ReadAheadStream(*inner, window) {
    owned_ = std::move(inner);
  }

  const std::string& Name() const override { return inner_.Name(); }
  std::uint64_t Size() override { return size_; }
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::size_t ReadSome(void* buffer, std::size_t count) override;
  /// A read-only view: these raise a write error.
  void Write(const void* buffer, std::size_t count) override;
  void SetSize(std::uint64_t size) override;
  void Flush() override;

 private:
  std::unique_ptr<FileStream> owned_;
  FileStream& inner_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::vector<unsigned char> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

}  // namespace platform
