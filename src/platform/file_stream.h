/// A seekable read/write byte stream over one file, with 64-bit sizes and positions.
/// The tool edits the sound index, the audio bank and the sound files only through this
/// interface; the platform's files and the in-memory streams of the tests implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class SeekOrigin { Begin, Current, End };

class FileStream {
 public:
  virtual ~FileStream() = default;

  /// The name the stream was opened with.
  virtual const std::string& Name() const = 0;
  virtual std::uint64_t Size() = 0;
  virtual std::uint64_t Position() = 0;
  /// Moves the position; a position before the start is a read error.
  virtual std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  /// Reads up to `count` bytes at the position; fewer only at the end of the file.
  virtual std::size_t ReadSome(void* buffer, std::size_t count) = 0;
  /// Writes all `count` bytes at the position or raises "Stream write error".
  virtual void Write(const void* buffer, std::size_t count) = 0;
  /// Cuts or extends the file to `size` bytes.
  virtual void SetSize(std::uint64_t size) = 0;
  /// Makes what was written durable on disk.
  virtual void Flush() = 0;

  /// Reads exactly `count` bytes or raises "Stream read error".
  void ReadExact(void* buffer, std::size_t count);
  void WriteExact(const void* buffer, std::size_t count) { Write(buffer, count); }
  /// Copies exactly `count` bytes from `source`'s position to this stream's position in
  /// large blocks; a platform may copy inside the kernel instead.
  virtual void CopyFrom(FileStream& source, std::uint64_t count);
};

/// The position a seek leads to from `position` in a stream of `size` bytes; a position
/// before the start raises "Stream read error".
std::uint64_t SeekTarget(std::uint64_t position, std::uint64_t size, std::int64_t offset,
                         SeekOrigin origin);

/// Block size of every bulk copy: large enough that a copy costs what `cp` costs.
inline constexpr std::size_t kCopyBlockSize = 1 << 20;

}  // namespace platform
