/// The MicroTalk encoder: one frame of 432 samples at a time, by analysis-by-synthesis
/// against the decoder's own synthesis (`MicroTalkSynthesis`), which it keeps in step so
/// that what it hears is exactly what a decoder will give. Per frame: a windowed LPC
/// analysis quantised to the reflection table; per subframe a closed-loop pitch search over
/// lags 0-216 and the 16 pitch gains, then the fixed excitation chosen against the
/// perceptually weighted target (weighting A(z/g1)/A(z/g2)) by a sequential nearest-point
/// search after a Cholesky factorisation, for several fixed gains and, at half band, the
/// phase the target favours with the other phase zero or interpolated. Each choice minimises
/// distortion plus lambda times the bits the real prefix codes take; lambda follows the
/// frame-bit budget. A frame whose first coefficient asks for the coarse residual is coded
/// with pulses too, and the cheaper kept.
///
/// Deterministic: the search runs in `double` with a fixed order of operations and the
/// sound library's float rules, so the same samples give the same bytes on every build that
/// keeps those rules. The decisions that rest on float comparisons are the reflection-index
/// rounding, the pitch choice, the per-position value choice and the choice among gains.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/microtalk.h"

namespace sound {

/// The two variants a new stream is written in.
enum class MicroTalkVariant { TenToOne, FiveToOne };

/// The frame payload (bits per frame) a variant can reach.
struct MicroTalkBitRange {
  int low = 0;
  int high = 0;
};
MicroTalkBitRange MicroTalkFrameBitRange(MicroTalkVariant variant);

/// The frame payload in bits of `kbits` kbit/s at `rate` Hz (432 samples a frame). Raises
/// `BadWav` naming the range in kbit/s when the variant cannot reach it.
int MicroTalkFrameBits(MicroTalkVariant variant, double kbits, std::uint32_t rate);
/// The same for a rate nobody asked for (the model stream's own, measured from its frames,
/// or the real games' rate at another sample rate): brought into the variant's range instead
/// of refused.
int MicroTalkFrameBitsWithin(MicroTalkVariant variant, double kbits, std::uint32_t rate);
/// The rate in kbit/s of `frameBits` a frame at `rate` Hz.
double MicroTalkKbitsOf(int frameBits, std::uint32_t rate);

/// The stream header an encoder of `variant` writes: R for the variant, T = 8 as in real
/// banks, G and M for a lower first fixed gain than theirs (see the .cpp).
MicroTalkHeader MicroTalkHeaderFor(MicroTalkVariant variant);

/// Bits written from the least significant bit of each byte up, as the decoder reads them.
class MicroTalkBitWriter {
 public:
  void Put(std::uint32_t value, int count);
  std::uint64_t Bits() const { return bits_; }
  /// The bytes written, the last one padded with 0 bits.
  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  void Clear() {
    bytes_.clear();
    bits_ = 0;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::uint64_t bits_ = 0;
};

class MicroTalkEncoder {
 public:
  /// `frameBits`: the frame payload budget in bits per frame (within the variant's range).
  MicroTalkEncoder(MicroTalkVariant variant, int frameBits);
  ~MicroTalkEncoder();
  MicroTalkEncoder(const MicroTalkEncoder&) = delete;
  MicroTalkEncoder& operator=(const MicroTalkEncoder&) = delete;

  /// Writes the 15 header bits (once, before the first frame of the stream).
  void WriteHeader(MicroTalkBitWriter& out) const;
  /// Encodes the frame `signal[0 ... 431]` and writes its bits to `out`. The analysis
  /// window reaches `before` samples before and `after` samples after the frame (the caller
  /// gives 0s past the signal's ends). `decoded` receives the 432 samples a decoder gives.
  void EncodeFrame(const float* signal, MicroTalkBitWriter& out, std::int16_t* decoded);

  /// How far the analysis window reaches around a frame.
  static constexpr int kBefore = 96;
  static constexpr int kAfter = 96;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sound
