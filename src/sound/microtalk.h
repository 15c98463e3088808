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
inline constexpr int kMicroTalkSubframeSamples = 108;
inline constexpr int kMicroTalkHistory = 324;  // past excitation the pitch lag can reach

/// The 15 bits of the stream header, as stored.
struct MicroTalkHeader {
  bool halfBand = false;  // R: 54 coded excitation positions per subframe instead of 108
  int t = 8;              // the multipulse threshold is 32 - t
  int g = 7;              // the first fixed gain is 8 * (g + 1)
  int m = 28;             // the fixed gains grow by 1.04 + m / 1000
};

/// One subframe's fields: pitch lag L, pitch gain P, fixed gain index I, the coded phase A
/// and whether the other phase is zero (Z, half band only), and the excitation values at
/// their positions (the other phase 0 before interpolation).
struct MicroTalkSubframe {
  int lag = 0;
  int pitchGain = 0;
  int gainIndex = 0;
  int phase = 0;
  bool otherPhaseZero = true;
  float pulses[kMicroTalkSubframeSamples] = {};
};

/// A multipulse prefix code: its bits (the first read in bit 0) and their count.
struct MicroTalkCode {
  std::uint32_t bits = 0;
  int length = 0;
};
inline constexpr int kMicroTalkEscape = 100;   // a symbol: a value of size 7 or more follows
inline constexpr int kMicroTalkZeroRun = 101;  // a symbol: a run of 7 + count zeros follows
/// The code of `symbol` (-6 ... 6, kMicroTalkEscape or kMicroTalkZeroRun) in `model` (0, 1),
/// and the model the next code is read in.
MicroTalkCode MicroTalkPulseCode(int model, int symbol, int* next = nullptr);

/// The reflection coefficient of table index `index` (0 ... 63).
float MicroTalkReflection(int index);

/// The decoder's synthesis of one channel, shared by the decoder and the encoder (which
/// tracks the decoder's state with it): the gain table, the reflection coefficients and
/// their interpolation, the excitation history and the synthesis filter, in the exact
/// binary32 order of the reference arithmetic.
class MicroTalkSynthesis {
 public:
  void SetHeader(const MicroTalkHeader& header);
  bool HalfBand() const { return halfBand_; }
  int Threshold() const { return threshold_; }
  float Gain(int index) const { return gains_[index]; }

  /// Starts a frame whose reflection coefficients have table indices `index[0 ... 11]`:
  /// makes the filters of its four stages.
  void BeginFrame(const int* index);
  /// Makes subframe `s`'s excitation from its fields (filling the other phase of
  /// `sub.pulses` when it is interpolated).
  void Excite(int s, MicroTalkSubframe& sub);
  /// Synthesises the frame's output samples `from` ... `to - 1` (after their excitation)
  /// into `out[0 ... to - from - 1]`.
  void Synthesize(int from, int to, std::int16_t* out);
  /// Ends the frame: its last 324 excitation values become the history.
  void EndFrame();

  /// The past excitation (324 values) followed by the frame's so far.
  const float* Excitation() const { return excitation_; }
  /// The filter of stage `stage` (0 ... 3: frame samples from 0, 12, 24 and 36).
  const float* StageFilter(int stage) const { return filters_[stage]; }
  /// The 12 past outputs, oldest first.
  const float* PastOutput() const { return pastOutput_; }

 private:
  bool halfBand_ = false;
  int threshold_ = 32;
  float gains_[64] = {};
  float reflection_[12] = {};  // r: carried from frame to frame
  float filters_[4][12] = {};  // the frame's four stages
  float pastOutput_[12] = {};  // y[n-12] ... y[n-1], oldest first
  float excitation_[kMicroTalkHistory + kMicroTalkFrameSamples] = {};
};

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
  void DecodeSubframe(BitReader& bits, bool multipulse, MicroTalkSubframe& sub);

  bool pcmFrames_;
  bool headerRead_ = false;
  MicroTalkSynthesis synthesis_;
};

/// A sample from a synthesis output: rounded half away from zero, truncated, clamped; a value
/// outside the 32-bit range (or not a number) gives -32768, as the reference arithmetic does.
std::int16_t MicroTalkSample(float y);

}  // namespace sound
