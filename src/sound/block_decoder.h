/// One codec's decoding of a stream's data blocks, behind the one block walker of
/// `stream.cpp`: the walker reads the blocks, checks their heads and sizes and keeps the
/// count; a `BlockDecoder` turns one data block's payload into samples. Each codec is one
/// such class in its own file, made by `MakeBlockDecoder`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/stream.h"

namespace sound {

/// One `SCDl` block as the walker found it.
struct DataBlock {
  std::uint64_t offset = 0;                // of the block from the stream's start
  std::uint32_t number = 0;                // among the data blocks that hold samples, from 1
  const unsigned char* payload = nullptr;  // after the tag and the size
  std::size_t size = 0;                    // of the payload
  std::uint32_t count = 0;                 // samples per channel the block holds
};

class BlockDecoder {
 public:
  virtual ~BlockDecoder() = default;
  /// The fewest payload bytes a block of `samples` per channel can take: what the walker
  /// checks of every block, decoded or only summed.
  virtual std::uint64_t MinimumPayload(std::uint64_t samples) const = 0;
  /// Whether the stream ends after its header's sample count even where its blocks hold
  /// more (the blocks after are not decoded).
  virtual bool EndsAtHeaderCount() const { return false; }
  /// Replaces `samples` with the first `count` (at most `block.count`) samples per channel
  /// of `block`, interleaved. Raises `DamagedSound` for data that does not decode.
  virtual void Decode(const DataBlock& block, std::uint32_t count,
                      std::vector<std::int16_t>& samples) = 0;
};

/// The decoder of `format`'s codec, which the walker has found decodable.
std::unique_ptr<BlockDecoder> MakeBlockDecoder(const StreamFormat& format);

std::unique_ptr<BlockDecoder> MakeEaXaBlocks(const StreamFormat& format);
std::unique_ptr<BlockDecoder> MakePcmBlocks(const StreamFormat& format);
std::unique_ptr<BlockDecoder> MakeMicroTalkBlocks(const StreamFormat& format);

inline constexpr int kMaxChannels = 8;

/// "The data block at byte N", for messages.
std::string DataBlockText(const DataBlock& block);

/// Where each channel's data begins in the payload: version 0, the first channel after the
/// sample count; later versions, each at its offset after the offset list. Raises
/// `DamagedSound` for an offset past the payload's end.
void ChannelStarts(const DataBlock& block, const StreamFormat& format, std::size_t* starts);

}  // namespace sound
