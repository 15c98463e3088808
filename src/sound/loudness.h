/// How loud a sound is, and making it as loud as its neighbours. The meter gives the
/// integrated loudness of broadcast practice in LUFS: each channel K-weighted (a high shelf
/// of about +4 dB above 1.7 kHz and a high-pass at 38 Hz, two biquads whose coefficients are
/// derived for the sound's own rate by the bilinear transform, so 8000 Hz and 22050 Hz are
/// measured as 48000 Hz is), mean squares over blocks of 400 ms every 100 ms, each channel
/// weighted 1, then the blocks below −70 LUFS dropped (absolute gate), then those more than
/// 10 LU below the loudness of the rest (relative gate), and the loudness of what remains.
/// A sound shorter than one block (400 ms) has no whole block: it is measured as one block of
/// its own length, its whole mean square, through the same gates (the ungated loudness of the
/// whole sound when it passes the absolute gate, silent otherwise), so a short "Save!" is
/// compared with longer calls on the same scale. A sound whose every block is gated out is
/// silent: it has no loudness. The meter also gives the sample peak in dBFS and counts the
/// samples at full scale. Samples are scaled to the 16-bit range: 32768 is full scale.
/// The logarithms and the coefficients' tangents are the portable ones, so a measure is the
/// same on every build.
///
/// What is done to a recording's samples before they are encoded: leading and trailing
/// silence trimmed (below −45 dBFS, 20 ms of it kept at each end; a click in the silence is
/// sound, so the cut stops 20 ms before it), a gain in dB (samples that it pushes past full
/// scale are clamped and counted, never wrapped), or the gain that brings the sound to a
/// target loudness; and the facts the warnings of a new sound are made of: more than 3 LU off
/// its category's median, clipping (more than 3 samples at full scale), silent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sound {

/// Full scale of the samples the meter takes: the 16-bit range.
inline constexpr double kFullScale = 32768.0;

struct Loudness {
  /// The integrated loudness in LUFS; nothing when the sound is silent (no block passes the
  /// absolute gate).
  std::optional<double> lufs;
  /// The largest sample's magnitude in dBFS; nothing when every sample is 0.
  std::optional<double> peakDbfs;
  /// Samples (of every channel) at full scale: 32767 or more in magnitude.
  std::uint64_t fullScaleSamples = 0;
  std::uint64_t frames = 0;
  /// Shorter than one 400 ms block: measured as one block of its own length.
  bool shortSound = false;
};

/// Measures a sound a piece at a time: samples of `channels` interleaved channels at `rate`.
class LoudnessMeter {
 public:
  LoudnessMeter(std::uint32_t rate, int channels);
  void Add(std::span<const float> interleaved);
  void Add(std::span<const std::int16_t> interleaved);
  /// The measure of every sample added so far.
  Loudness Result() const;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };
  struct State {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // stage 1
    double z1 = 0, z2 = 0;                  // stage 2's outputs (its inputs are stage 1's)
  };
  template <typename Sample>
  void AddSamples(std::span<const Sample> interleaved);

  std::uint32_t rate_;
  int channels_;
  Biquad shelf_{}, highPass_{};
  std::vector<State> states_;
  int channel_ = 0;               // the channel of the next sample
  std::uint64_t frames_ = 0;      // whole frames added
  double segment_ = 0;            // the weighted squares of the 100 ms segment under way
  std::vector<double> segments_;  // each whole segment's sum of weighted squares
  double all_ = 0;                // the sum of weighted squares of every frame
  double peak_ = 0;
  std::uint64_t fullScale_ = 0;
};

Loudness MeasureLoudness(std::span<const float> interleaved, std::uint32_t rate, int channels = 1);
Loudness MeasureLoudness(std::span<const std::int16_t> interleaved, std::uint32_t rate,
                         int channels = 1);

/// The two K-weighting stages' coefficients at `rate` (b0, b1, b2, a1, a2 each, a0 = 1): the
/// high shelf, then the high-pass.
struct KWeighting {
  double shelf[5];
  double highPass[5];
};
KWeighting KWeightingAt(std::uint32_t rate);

/// The median of the loudness of `sounds` that are not silent (of an even count, the mean of
/// the two in the middle); nothing when none has a loudness.
std::optional<double> MedianLoudness(std::span<const std::optional<double>> sounds);

/// The gain in dB that brings a sound of `measured` to `targetLufs`; nothing for a silent one.
std::optional<double> GainToTarget(const Loudness& measured, double targetLufs);

/// Multiplies `samples` by `db` decibels; a sample pushed beyond the 16-bit range is clamped
/// to its end. Returns how many were clamped.
std::uint64_t ApplyGain(std::span<float> samples, double db);

/// Silence below this level is trimmed, and this much of it kept at each end.
inline constexpr double kTrimBelowDbfs = -45;
inline constexpr double kTrimKeepSeconds = 0.020;

/// What a trim cuts, in frames: the leading and the trailing silence less what is kept.
struct Trim {
  std::uint64_t leading = 0;
  std::uint64_t trailing = 0;
};

/// The silence at the ends of `mono` (one channel at `rate`): everything before the first and
/// after the last sample at or above −45 dBFS, but 20 ms next to the sound. A sound silent
/// throughout is not cut (its silence is for the warnings to say).
Trim FindSilence(std::span<const float> mono, std::uint32_t rate);
/// `mono` without what `trim` cuts.
void ApplyTrim(std::vector<float>& mono, const Trim& trim);

/// A new sound is off its category's median when further from it than this, and clips when
/// more of its samples than this are at full scale (a recording normalised to full scale
/// touches it once or twice; a clipped one holds it for runs of samples).
inline constexpr double kOffMedianLu = 3.0;
inline constexpr std::uint64_t kClippingSamples = 3;

/// The facts a new sound's warnings say; all empty when there is nothing to say.
struct LevelFacts {
  /// The sound's loudness less the median, when more than 3 LU either way.
  std::optional<double> offMedian;
  /// The samples at full scale, when more than 3.
  std::optional<std::uint64_t> clipped;
  bool silent = false;
  bool Any() const { return offMedian || clipped || silent; }
};
/// The facts of a sound of `measured` made for a category of loudness `median` (none: the
/// category has no sound with a loudness, and nothing is said of the median).
LevelFacts JudgeLevel(const Loudness& measured, std::optional<double> median);

}  // namespace sound
