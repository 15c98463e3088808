/// Reads a file's bytes at given positions through one block held in memory, so that a walk
/// over many small records (an archive's directory, a package's headers) costs one read per
/// block rather than one per record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_stream.h"

namespace bank {

class BlockReader {
 public:
  explicit BlockReader(platform::FileStream& stream, std::size_t block = kDefaultBlock)
      : stream_(stream), blockSize_(block) {}

  /// The `count` bytes at `position`, or null when the stream ends before them. They stay
  /// valid until the next call.
  const unsigned char* Bytes(std::uint64_t position, std::size_t count) {
    if (position < start_ || position + count > start_ + block_.size()) {
      block_.resize(std::max<std::size_t>(count, blockSize_));
      stream_.Seek(static_cast<std::int64_t>(position), platform::SeekOrigin::Begin);
      std::size_t got = 0;
      while (got < block_.size()) {
        std::size_t n = stream_.ReadSome(block_.data() + got, block_.size() - got);
        if (n == 0) break;
        got += n;
      }
      block_.resize(got);
      start_ = position;
      if (got < count) return nullptr;
    }
    return block_.data() + (position - start_);
  }

  static constexpr std::size_t kDefaultBlock = 64 * 1024;

 private:
  platform::FileStream& stream_;
  std::size_t blockSize_;
  std::vector<unsigned char> block_;
  std::uint64_t start_ = 0;
};

}  // namespace bank
