/// A file stream held in memory: the data of a batch's small sounds gathered into one
/// append, a model sound's data and a WAV made in memory; tests run the stream-editing
/// routines on exact bytes with it. And a read-only view of bytes held elsewhere.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace platform {

class MemoryStream : public FileStream {
 public:
  using Content = std::shared_ptr<std::vector<unsigned char>>;

  explicit MemoryStream(std::vector<unsigned char> bytes = {}, std::string name = "memory")
      : MemoryStream(std::make_shared<std::vector<unsigned char>>(std::move(bytes)),
                     std::move(name)) {}
  /// A stream on bytes shared with an owner that keeps them after the stream is gone (an
  /// in-memory file system).
  MemoryStream(Content bytes, std::string name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}

  const std::string& Name() const override { return name_; }
  std::uint64_t Size() override { return bytes_->size(); }
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::size_t ReadSome(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  void SetSize(std::uint64_t size) override { bytes_->resize(size); }
  void Flush() override {}

  const std::vector<unsigned char>& Bytes() const { return *bytes_; }
  const Content& Shared() const { return bytes_; }
  void Rename(std::string name) { name_ = std::move(name); }
  /// Counts of the calls that move bytes, so tests can see that work is done in blocks.
  int reads = 0;
  int writes = 0;

 private:
  Content bytes_;
  std::string name_;
  std::uint64_t position_ = 0;
};

/// Bytes held by someone else, as a stream to read: a WAV a request carried, read where it
/// lies. Writes fail as on a read-only file.
class ByteView : public FileStream {
 public:
  explicit ByteView(std::span<const unsigned char> bytes, std::string name = "memory")
      : bytes_(bytes), name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() override { return bytes_.size(); }
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::size_t ReadSome(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  void SetSize(std::uint64_t size) override;
  void Flush() override {}

 private:
  std::span<const unsigned char> bytes_;
  std::string name_;
  std::uint64_t position_ = 0;
};

}  // namespace platform
