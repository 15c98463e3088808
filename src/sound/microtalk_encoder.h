/// The MicroTalk encoder: one frame of 432 samples at a time, by analysis-by-synthesis
/// against the decoder's own synthesis (`MicroTalkSynthesis`), which it keeps in step so
/// that what it hears is exactly what a decoder will give. Per frame: a windowed LPC
/// analysis quantised to the reflection table; per subframe a closed-loop pitch search over
/// lags 0-216 and the 16 pitch gains, then for each of the two best lags the fixed excitation
/// of what it leaves (the cheaper pair kept), chosen against the
/// perceptually weighted target (weighting A(z/g1)/A(z/g2)) by a sequential nearest-point
/// search after a Cholesky factorisation, for several fixed gains and, at half band, the
/// phase the target favours with the other phase zero or interpolated. Each choice minimises
/// distortion plus lambda times the bits the real prefix codes take; lambda is the rate
/// control's (`microtalk_rate_control.h`), which spends the clip's budget. A frame whose first
/// coefficient asks for the coarse residual is coded with pulses too, and the cheaper kept.
///
/// Deterministic: the search runs in `double` (the synthesis it tracks in `float`, as the
/// decoder does) with a fixed order of operations and the sound library's float rules (SSE
/// arithmetic, no fused multiply-add, no fast-math), so the same samples give the same bytes
/// on every build that keeps those rules. Every choice the encoder writes rests on float
/// comparisons, and a last-bit difference in any of them changes the bytes from there on:
///  - the reflection indices: the nearest table entry to each coefficient (after the
///    Levinson-Durbin recursion, its clamp at +-0.995 and its silence threshold on r[0]);
///  - the pulses-or-coarse choice of a frame whose first index asks for the coarse residual
///    (the two codings' costs compared);
///  - per subframe, the two pitch lags and gains (each gain rounded with `lround`, the errors
///    compared; then the two lags' whole costs), at half band the phase searched first (the odd
///    positions' share of the target against the even ones'), the centre of the fixed gains tried
///    (log distances compared), each position's value (`floor` of the unquantised value, then costs
///    compared) and the choice among the gains, phases and other-phase modes (costs, the zero other
///    phase's weighted by the subframe's high-band share);
///  - lambda, which scales every bit in those costs: the rate control's, exp of a running
///    log value clamped between log bounds.
/// exp, log and cos are the sound library's own (`portable_math.h`: + - * / alone, the same
/// bits on every build), not the C library's, which are not correctly rounded and differ
/// between glibc and MinGW in the last bit. No value a decision rests on leaves the range
/// where C defines its conversion: the pitch gain's step is rounded only from ratios below
/// 15, each position's value is bounded before it becomes an int (after silence a pitch
/// vector of almost no energy gives ratios near infinity, whose rounding glibc and MinGW
/// answered differently). The native-against-Windows byte test
/// (`tests/microtalk_bank_test.cpp`, under Wine) holds the two builds to the same bytes on a
/// whistle, a chirp through the resampler, two lines of speech and two clips spoken as the
/// corpus speaks them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sound/microtalk.h"
#include "sound/sound_error.h"

namespace sound {

/// The two variants a new stream is written in.
enum class MicroTalkVariant { TenToOne, FiveToOne };

/// The frame payload (bits per frame) a variant can reach: what one frame may be aimed at.
struct MicroTalkBitRange {
  int low = 0;
  int high = 0;
};
MicroTalkBitRange MicroTalkFrameBitRange(MicroTalkVariant variant);

/// The bits of a frame of digital silence: its fields and zero runs only.
int MicroTalkSilentFrameBits(MicroTalkVariant variant);

/// The average payload (bits a frame) a clip may be asked: the rates the encoder keeps. At
/// the least of them, on the speech corpus, every clip's decoded active level stays within
/// 1 dB of its input's and segSNR stays above 10 dB; below it the search cannot spend as
/// little as asked and the speech comes out quieter and noisier. The most is the most a frame
/// carries.
MicroTalkBitRange MicroTalkKeptBitRange(MicroTalkVariant variant);

/// A MicroTalk rate asked for that the encoder does not keep at the sound's rate: the range
/// it keeps, in kbit/s to a tenth (within it), and what was asked. Raised before anything is
/// read or encoded; a refusal of the request, not of the recording.
class MicroTalkRateOutOfRange : public platform::ToolError {
 public:
  MicroTalkRateOutOfRange(MicroTalkVariant variant, std::uint32_t rate, double asked, double low,
                          double high);
  MicroTalkVariant variant;
  std::uint32_t rate;  // the sound's, in Hz
  double asked;        // kbit/s
  double low;          // kbit/s
  double high;         // kbit/s
};

/// The frame payload in bits of `kbits` kbit/s at `rate` Hz (432 samples a frame). Raises
/// `MicroTalkRateOutOfRange` when the encoder does not keep it.
int MicroTalkFrameBits(MicroTalkVariant variant, double kbits, std::uint32_t rate);
/// The same for a rate nobody asked for (the model stream's own, measured from its frames,
/// or the real games' rate at another sample rate): brought into the range the encoder keeps
/// instead of refused.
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

class MicroTalkRateControl;

class MicroTalkEncoder {
 public:
  /// `rate`: the clip's rate control, which prices every bit and is told each frame's bits.
  MicroTalkEncoder(MicroTalkVariant variant, MicroTalkRateControl rate);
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
