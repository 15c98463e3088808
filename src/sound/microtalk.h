/// MicroTalk: a linear-predictive speech codec for mono 16-bit audio. Every frame gives 432
/// samples from 12 reflection coefficients (a 12th-order all-pole synthesis filter) and four
/// subframes of excitation (a pitch lag and gain over the past excitation plus multipulse or
/// coarse-residual pulses). One `MicroTalkChannel` decodes one channel of a stream block by
/// block: the bit reader restarts at every block, the filter, coefficient and excitation
/// state carries across. All arithmetic is binary32 in a fixed order, so the output is exact
/// only when the compiler may neither fuse nor reorder it (see the sound library's flags).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

inline constexpr int kMicroTalkFrameSamples = 432;

/// The decoder of one channel of a MicroTalk stream.
class MicroTalkChannel {
 public:
  /// `pcmFrames`: every frame begins with a marker byte, ends on a byte boundary and may be
  /// followed by a run of raw samples (versions 2 and 3 on PC); otherwise frames follow one
  /// another bit by bit.
  explicit MicroTalkChannel(bool pcmFrames);

  /// Decodes one block's `count` samples of this channel from `data`, the channel's bytes in
  /// the block: its start byte, then its bitstream, up to where the channel's data ends
  /// (`size` bytes). Writes sample i to `out[i * stride]`. Decodes ceil(count / 432) frames;
  /// the rest of the last frame is dropped but its state kept. Raises `DamagedSound` with a
  /// lower-case clause ("its bits run out") when a frame reads past `size` or a raw-sample run
  /// lies outside its frame; the caller says where.
  void DecodeBlock(const unsigned char* data, std::size_t size, std::uint32_t count,
                   std::int16_t* out, std::ptrdiff_t stride);

 private:
  class BitReader;
  void ReadStreamHeader(BitReader& bits);
  /// Decodes one frame's fields from `bits` and synthesises its 432 output samples.
  void DecodeFrame(BitReader& bits, std::int16_t* frame);
  void DecodeSubframe(BitReader& bits, bool multipulse, int s);

  bool pcmFrames_;
  bool headerRead_ = false;
  bool halfBand_ = false;
  int threshold_ = 32;
  float gains_[64] = {};
  float reflection_[12] = {};         // r: carried from frame to frame
  float pastOutput_[12] = {};         // y[n-12] ... y[n-1], oldest first
  float excitation_[324 + 432] = {};  // the 324 past excitation values, then the frame's
};

/// A sample from a synthesis output: rounded half away from zero, truncated, clamped; a value
/// outside the 32-bit range (or not a number) gives -32768, as the reference arithmetic does.
std::int16_t MicroTalkSample(float y);

}  // namespace sound
