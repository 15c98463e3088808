/// A view of a file stream that holds what is written in one piece of memory and writes it
/// to the stream under it in one call: a file written in many small pieces, some of them
/// written again (a WAV whose header's lengths are filled in at the end), costs one write when
/// it fits the piece instead of one per piece. What is held is written when a write falls
/// outside the piece or would grow it past its capacity, before any read, size change or
/// flush, and by `Drain`; never by the destructor, so a failed write is not hidden.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_stream.h"

namespace platform {

class WriteBehindStream : public FileStream {
 public:
  /// Writes to `inner` (which stays the caller's) through a piece of `capacity` bytes.
  explicit WriteBehindStream(FileStream& inner, std::size_t capacity = 1 << 20);

  const std::string& Name() const override { return inner_.Name(); }
  std::uint64_t Size() override;
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::size_t ReadSome(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  void SetSize(std::uint64_t size) override;
  void Flush() override;
  /// Writes what is held to the stream under it.
  void Drain();

 private:
  FileStream& inner_;
  std::size_t capacity_;
  std::uint64_t position_;
  std::uint64_t heldStart_ = 0;  // where the held bytes go in the stream under it
  std::vector<unsigned char> held_;
};

}  // namespace platform
