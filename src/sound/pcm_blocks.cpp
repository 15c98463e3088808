// PCM data blocks: 16-bit little-endian or 8-bit signed samples, interleaved or one channel
// after the other.
#include <algorithm>

#include "platform/byte_order.h"
#include "sound/block_decoder.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

class PcmBlocks : public BlockDecoder {
 public:
  explicit PcmBlocks(const StreamFormat& format)
      : format_(format), width_(format.codec == Codec::Pcm16 ? 2 : 1) {}

  // The payload opens with the 4-byte sample count, then from version 1 a 4-byte offset per
  // channel: 100 stereo 16-bit samples need 4 + 8 + 400 = 412 bytes.
  std::uint64_t MinimumPayload(std::uint64_t samples) const override {
    const std::uint64_t channels = static_cast<std::uint64_t>(format_.channels);
    return 4 + (format_.version >= 1 ? 4 * channels : 0) + samples * channels * width_;
  }

  void Decode(const DataBlock& block, std::uint32_t count,
              std::vector<std::int16_t>& samples) override {
    const int channels = format_.channels;
    samples.assign(std::size_t{count} * channels, 0);
    std::size_t starts[kMaxChannels] = {};
    ChannelStarts(block, format_, starts);
    for (int c = 0; c < (format_.split ? channels : 1); ++c) {
      std::size_t at = starts[c];
      // Version 0 has no offset table, so the channels lie back to back: with 100 16-bit samples,
      // channel 1 starts at 4 + 200 = 204.
      if (format_.split && format_.version == 0) at = 4 + c * std::size_t{count} * width_;
      const std::uint64_t values = format_.split ? count : std::uint64_t{count} * channels;
      // The min keeps the unsigned subtraction from wrapping when a channel would start past the
      // block's end.
      if (values * width_ > block.size - std::min(at, block.size))
        throw DamagedSound(DataBlockText(block) + " is too small for its " + std::to_string(count) +
                           " samples.");
      const unsigned char* p = block.payload + at;
      // The output is interleaved either way: a split channel writes every `channels`-th slot from
      // its own index.
      std::int16_t* out = samples.data() + (format_.split ? c : 0);
      const std::size_t stride = format_.split ? channels : 1;
      for (std::uint64_t i = 0; i < values; ++i) {
        // Times 256 brings 8-bit samples to the 16-bit scale: -128 becomes -32768 and 127 becomes
        // 32512.
        out[i * stride] = width_ == 2
                              ? static_cast<std::int16_t>(platform::GetLE16(p + 2 * i))
                              : static_cast<std::int16_t>(static_cast<signed char>(p[i]) * 256);
      }
    }
  }

 private:
  StreamFormat format_;
  std::size_t width_;
};

}  // namespace

std::unique_ptr<BlockDecoder> MakePcmBlocks(const StreamFormat& format) {
  return std::make_unique<PcmBlocks>(format);
}

}  // namespace sound
