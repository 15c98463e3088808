// EA-XA data blocks: interleaved (one run of 15-byte mono or 30-byte stereo frames) or split
// (each channel's frames on their own), versions 0 to 2, the history carried from block to
// block.
#include <algorithm>

#include "platform/byte_order.h"
#include "sound/block_decoder.h"
#include "sound/ea_xa.h"
#include "sound/ea_xa_math.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

// 1 + 2 × 2 + 28 × 2 bytes, since its samples are 16-bit.
constexpr std::size_t kRawFrameBytes = 61;  // 0xEE, two history samples, 28 samples

// Rounds up, as a partly used last frame still takes its full bytes: 28 samples give 1 frame, 29
// give 2, 0 give none.
std::uint64_t FramesFor(std::uint64_t samples) {
  return (samples + kEaXaFrameSamples - 1) / kEaXaFrameSamples;
}

// Keeps each channel's last two outputs between calls, because every ADPCM sample is predicted
// from them. Blocks must therefore go through one object in stream order.
class EaXaBlocks : public BlockDecoder {
 public:
  explicit EaXaBlocks(const StreamFormat& format) : format_(format) {}

  // Counts the fixed fields, then 15 bytes per frame and channel. Version 1 stereo with 28 samples
  // needs 4 + 8 + 8 + 30 = 50 bytes. For version 2 this is only a lower bound: raw frames take 61
  // bytes, so `Decode` checks each split frame again.
  std::uint64_t MinimumPayload(std::uint64_t samples) const override {
    const std::uint64_t channels = static_cast<std::uint64_t>(format_.channels);
    std::uint64_t bytes = 4 + (format_.version >= 1 ? 4 * channels : 0);
    if (format_.version == 0) bytes += 8;
    if (format_.version == 1) bytes += 4 * channels;
    return bytes + FramesFor(samples) * kEaXaFrameBytes * channels;
  }

  void Decode(const DataBlock& block, std::uint32_t count,
              std::vector<std::int16_t>& samples) override;

 private:
  StreamFormat format_;
  std::int32_t history_[kMaxChannels][2] = {};  // per channel: h1, h2
};

void EaXaBlocks::Decode(const DataBlock& block, std::uint32_t count,
                        std::vector<std::int16_t>& samples) {
  const int channels = format_.channels;
  const unsigned char* payload = block.payload;
  const std::size_t size = block.size;
  const std::string where = DataBlockText(block);
  samples.assign(std::size_t{count} * channels, 0);

  // Where each channel's data begins in the payload (the first alone when interleaved).
  std::size_t starts[kMaxChannels] = {};
  ChannelStarts(block, format_, starts);
  const std::uint64_t frames = FramesFor(count);
  // Clamping `at` to `size` keeps the unsigned subtraction from wrapping: with `size` 50 and `at`
  // 60, 0 bytes remain and any nonzero need raises.
  auto need = [&](std::size_t at, std::uint64_t bytes) {
    if (bytes > size - std::min(at, size))
      throw DamagedSound(where + " is too small for its " + std::to_string(count) + " samples.");
  };

  const bool rounding = format_.version < 2;
  if (!format_.split) {
    // Interleaved: one run of 15-byte mono or 30-byte stereo frames.
    std::size_t at = starts[0] + (format_.version == 0 ? 8 : 0) +
                     (format_.version == 1 ? 4 * static_cast<std::size_t>(channels) : 0);
    const std::size_t frameBytes = channels == 2 ? 30 : kEaXaFrameBytes;
    need(at, frames * frameBytes);
    // Works on copies, so a damaged frame that raises midway leaves `history_` as it was. For
    // mono, `right` passes through unchanged.
    EaXaHistory left{history_[0][0], history_[0][1]};
    EaXaHistory right{history_[1][0], history_[1][1]};
    for (std::uint64_t k = 0; k < frames; ++k) {
      // The last frame may be partial: for `count` 30, frame 1 yields 30 − 28 = 2 samples, so
      // nothing is written past the end of `samples`.
      const int n = static_cast<int>(
          std::min<std::uint64_t>(kEaXaFrameSamples, count - k * kEaXaFrameSamples));
      std::int16_t* out = samples.data() + k * kEaXaFrameSamples * channels;
      if (channels == 2)
        DecodeEaXaStereoSamples(payload + at + k * frameBytes, left, right, rounding, out, n);
      else
        DecodeEaXaSamples(payload + at + k * frameBytes, left, rounding, out, 1, n);
    }
    history_[0][0] = left.h1;
    history_[0][1] = left.h2;
    history_[1][0] = right.h1;
    history_[1][1] = right.h2;
    return;
  }

  for (int c = 0; c < channels; ++c) {
    // A running position, since version 2 can mix 15-byte and 61-byte frames and frame k's place
    // can't be computed from k.
    std::size_t at = starts[c];
    if (format_.version == 0) at = 12 + c * frames * kEaXaFrameBytes;
    if (format_.version == 1) at += 4;  // history bytes: the decoder carries its own
    EaXaHistory history{history_[c][0], history_[c][1]};
    for (std::uint64_t k = 0; k < frames; ++k) {
      const int n = static_cast<int>(
          std::min<std::uint64_t>(kEaXaFrameSamples, count - k * kEaXaFrameSamples));
      // Channel c fills every `channels`-th slot from c: in stereo, channel 1 writes 1, 3, 5 and
      // its second frame starts at 57.
      std::int16_t* out = samples.data() + k * kEaXaFrameSamples * channels + c;
      // The first byte must be in range before it is read to tell the frame's kind.
      need(at, 1);
      // 0xEE can't open a valid ADPCM frame: its high nibble would name filter 14, and filters
      // stop at 3.
      if (format_.version == 2 && payload[at] == 0xEE) {
        need(at, kRawFrameBytes);
        for (int i = 0; i < n; ++i)
          out[static_cast<std::size_t>(i) * channels] =
              static_cast<std::int16_t>(platform::GetBE16(payload + at + 5 + 2 * i));
        history.h1 = out[static_cast<std::size_t>(n - 1) * channels];
        history.h2 = n >= 2 ? out[static_cast<std::size_t>(n - 2) * channels] : history.h1;
        at += kRawFrameBytes;
      } else {
        need(at, kEaXaFrameBytes);
        DecodeEaXaSamples(payload + at, history, rounding, out, channels, n);
        at += kEaXaFrameBytes;
      }
    }
    history_[c][0] = history.h1;
    history_[c][1] = history.h2;
  }
}

}  // namespace

std::unique_ptr<BlockDecoder> MakeEaXaBlocks(const StreamFormat& format) {
  return std::make_unique<EaXaBlocks>(format);
}

}  // namespace sound
