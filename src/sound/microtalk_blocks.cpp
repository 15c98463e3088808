// MicroTalk data blocks: a start byte then a bitstream per channel (version 0: one channel
// right after the sample count; later versions: at the channel's offset). One decoder per
// channel carries the filter state from block to block; the stream ends after its header's
// sample count.
#include <algorithm>

#include "platform/byte_order.h"
#include "sound/block_decoder.h"
#include "sound/microtalk.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

class MicroTalkBlocks : public BlockDecoder {
 public:
  explicit MicroTalkBlocks(const StreamFormat& format)
      : format_(format),
        channels_(static_cast<std::size_t>(format.channels),
                  MicroTalkChannel(MicroTalkPcmFrames(format))) {}

  std::uint64_t MinimumPayload(std::uint64_t) const override {
    return 4 + (format_.version >= 1 ? 4 * static_cast<std::uint64_t>(format_.channels) : 0);
  }
  bool EndsAtHeaderCount() const override { return true; }

  void Decode(const DataBlock& block, std::uint32_t count,
              std::vector<std::int16_t>& samples) override {
    const int channels = format_.channels;
    const std::string where = " in block " + std::to_string(block.number);
    // A channel's data runs from its offset to the next channel's data or the block's end;
    // an offset past the end leaves it no bytes, so its bits run out.
    std::size_t starts[kMaxChannels] = {4};
    if (format_.version >= 1) {
      const std::size_t base = 4 + 4 * static_cast<std::size_t>(channels);
      for (int c = 0; c < channels; ++c)
        starts[c] = static_cast<std::size_t>(std::min<std::uint64_t>(
            std::uint64_t{base} + platform::GetLE32(block.payload + 4 + 4 * c), block.size));
    }
    std::size_t ends[kMaxChannels];
    // Every frame takes at least its 64 bits of reflection coefficients: a channel whose
    // bytes cannot hold the frames its samples need runs out of bits, which is known before
    // any room is made for samples a damaged block only claims.
    const std::uint64_t frames = (std::uint64_t{count} + kMicroTalkFrameSamples - 1) /
                                 static_cast<std::uint64_t>(kMicroTalkFrameSamples);
    for (int c = 0; c < channels; ++c) {
      ends[c] = block.size;
      for (int o = 0; o < channels; ++o)
        if (starts[o] > starts[c] && starts[o] < ends[c]) ends[c] = starts[o];
      if (ends[c] - starts[c] < 1 + 8 * frames) throw DamagedBlock("its bits run out" + where);
    }
    samples.assign(std::size_t{count} * channels, 0);
    for (int c = 0; c < channels; ++c) {
      const std::size_t end = ends[c];
      try {
        channels_[static_cast<std::size_t>(c)].DecodeBlock(
            block.payload + starts[c], end - starts[c], count, samples.data() + c, channels);
      } catch (const DamagedSound& damage) {
        throw DamagedBlock(damage.what() + where);
      }
    }
  }

 private:
  StreamFormat format_;
  std::vector<MicroTalkChannel> channels_;
};

}  // namespace

std::unique_ptr<BlockDecoder> MakeMicroTalkBlocks(const StreamFormat& format) {
  return std::make_unique<MicroTalkBlocks>(format);
}

}  // namespace sound
