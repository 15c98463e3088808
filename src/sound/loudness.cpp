/*
 * Measures a sound's integrated loudness, and applies gain, trims silence and judges levels.
 * LoudnessMeter runs each sample through two biquads and adds its square to a 100 ms segment, so
 * it keeps one number per segment instead of the samples. Result builds the overlapping blocks
 * from those sums and gates them without changing the meter, so more samples may follow. Means and
 * gates work on mean squares, and only the final figure is turned into LUFS.
 */
#include "sound/loudness.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/portable_math.h"

namespace sound {

namespace {

// The K-weighting's analog prototypes: the high shelf's centre frequency, gain and quality,
// the share of its gain at the band edge, and the high-pass's corner and quality. The
// bilinear transform of these, prewarped at each corner, gives the published coefficients
// at 48000 Hz.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandShare = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

// The loudness of a mean square of 1 is -0.691 LUFS (the K-weighting's gain at 1 kHz).
constexpr double kLoudnessOffset = -0.691;
constexpr double kAbsoluteGate = -70;
constexpr double kRelativeGate = -10;

double Log10(double x) { return PortableLog(x) / std::numbers::ln10; }
double Exp10(double x) { return PortableExp(x * std::numbers::ln10); }
double Tan(double x) { return PortableSin(x) / PortableCos(x); }

double LoudnessOf(double meanSquare) { return kLoudnessOffset + 10 * Log10(meanSquare); }
// The inverse of LoudnessOf, which lets a gate in LUFS be compared with mean squares directly: −70
// LUFS is about 1.17e-7.
double MeanSquareOf(double lufs) { return Exp10((lufs - kLoudnessOffset) / 10); }

/// The first frame of 100 ms segment `j` at `rate`.
std::uint64_t SegmentStart(std::uint64_t j, std::uint32_t rate) { return j * rate / 10; }

}  // namespace

KWeighting KWeightingAt(std::uint32_t rate) {
  KWeighting k{};
  // The prewarped corner. It is positive and finite only while the corner lies below half the
  // rate, so the shelf needs a rate above about 3364 Hz.
  double K = Tan(std::numbers::pi * kShelfHz / rate);
  const double vh = Exp10(kShelfDb / 20);
  // The shelf gain raised to the band share: vh is about 1.585 and vb about 1.259, close to its
  // square root.
  const double vb = PortableExp(kShelfBandShare * PortableLog(vh));
  double a0 = 1 + K / kShelfQ + K * K;
  k.shelf[0] = (vh + vb * K / kShelfQ + K * K) / a0;
  k.shelf[1] = 2 * (K * K - vh) / a0;
  k.shelf[2] = (vh - vb * K / kShelfQ + K * K) / a0;
  k.shelf[3] = 2 * (K * K - 1) / a0;
  k.shelf[4] = (1 - K / kShelfQ + K * K) / a0;
  K = Tan(std::numbers::pi * kHighPassHz / rate);
  a0 = 1 + K / kHighPassQ + K * K;
  // The numerator is zero for a constant input, so a DC offset adds nothing once the filter has
  // settled.
  k.highPass[0] = 1;
  k.highPass[1] = -2;
  k.highPass[2] = 1;
  k.highPass[3] = 2 * (K * K - 1) / a0;
  k.highPass[4] = (1 - K / kHighPassQ + K * K) / a0;
  return k;
}

// A channel count below 1 is taken as 1. states_ can be sized from channels_ because channels_ is
// declared before it.
LoudnessMeter::LoudnessMeter(std::uint32_t rate, int channels)
    : rate_(rate), channels_(std::max(channels, 1)), states_(channels_) {
  const KWeighting k = KWeightingAt(rate);
  shelf_ = {k.shelf[0], k.shelf[1], k.shelf[2], k.shelf[3], k.shelf[4]};
  highPass_ = {k.highPass[0], k.highPass[1], k.highPass[2], k.highPass[3], k.highPass[4]};
}

template <typename Sample>
void LoudnessMeter::AddSamples(std::span<const Sample> interleaved) {
  // Worked out again on entry, so a call can resume inside a segment. Ends are counted from the
  // start of the sound and do not drift: at 11025 Hz the segments hold 1102 and 1103 frames in
  // turn.
  std::uint64_t segmentEnd = SegmentStart(segments_.size() + 1, rate_);
  for (const Sample sample : interleaved) {
    const double s = static_cast<double>(sample);
    const double magnitude = std::fabs(s);
    peak_ = std::max(peak_, magnitude);
    fullScale_ += magnitude >= kFullScale - 1;
    State& st = states_[channel_];
    const double x = s / kFullScale;
    const double y = shelf_.b0 * x + shelf_.b1 * st.x1 + shelf_.b2 * st.x2 - shelf_.a1 * st.y1 -
                     shelf_.a2 * st.y2;
    // The high-pass's earlier inputs are the shelf's earlier outputs, so this must run before y1
    // and y2 are shifted below.
    const double z = highPass_.b0 * y + highPass_.b1 * st.y1 + highPass_.b2 * st.y2 -
                     highPass_.a1 * st.z1 - highPass_.a2 * st.z2;
    st.x2 = st.x1;
    st.x1 = x;
    st.y2 = st.y1;
    st.y1 = y;
    st.z2 = st.z1;
    st.z1 = z;
    segment_ += z * z;  // every channel weighted 1
    // A frame counts once its last channel has arrived; channel_ outlives the call, so a piece may
    // end inside a frame.
    if (++channel_ < channels_) continue;
    channel_ = 0;
    if (++frames_ == segmentEnd) {
      segments_.push_back(segment_);
      all_ += segment_;
      segment_ = 0;
      segmentEnd = SegmentStart(segments_.size() + 1, rate_);
    }
  }
}

void LoudnessMeter::Add(std::span<const float> interleaved) { AddSamples(interleaved); }
void LoudnessMeter::Add(std::span<const std::int16_t> interleaved) { AddSamples(interleaved); }

Loudness LoudnessMeter::Result() const {
  Loudness result;
  result.frames = frames_;
  result.fullScaleSamples = fullScale_;
  if (peak_ > 0) result.peakDbfs = 20 * Log10(peak_ / kFullScale);
  const double absoluteGate = MeanSquareOf(kAbsoluteGate);
  // Four 100 ms segments make one 400 ms block.
  if (segments_.size() < 4) {
    // No whole block: the sound is one block of its own length.
    result.shortSound = true;
    // all_ holds whole segments only, so the unfinished one is added here.
    const double squares = all_ + segment_;
    if (frames_ > 0 && squares / frames_ > absoluteGate)
      result.lufs = LoudnessOf(squares / frames_);
    return result;
  }
  std::vector<double> blocks;  // each block's mean square
  blocks.reserve(segments_.size() - 3);
  // Block j spans segments j to j + 3, so 10 segments give 7 blocks. An unfinished last segment
  // belongs to no block.
  for (std::size_t j = 0; j + 4 <= segments_.size(); ++j) {
    const double squares = segments_[j] + segments_[j + 1] + segments_[j + 2] + segments_[j + 3];
    // Divided by frames, not samples, so the channels' mean squares add up.
    blocks.push_back(squares / (SegmentStart(j + 4, rate_) - SegmentStart(j, rate_)));
  }
  // The mean of the blocks above `gate`, and how many there are.
  auto meanAbove = [&](double gate, std::size_t& count) {
    double sum = 0;
    count = 0;
    for (double z : blocks) {
      if (z > gate) {
        sum += z;
        ++count;
      }
    }
    return count ? sum / count : 0.0;
  };
  std::size_t count = 0;
  const double ungated = meanAbove(absoluteGate, count);
  if (!count) return result;
  // 10 LU down is a tenth of the mean square. The maximum keeps the absolute gate in force when
  // the ungated loudness is below −60 LUFS.
  const double relativeGate = std::max(absoluteGate, ungated * Exp10(kRelativeGate / 10));
  // At least one block passes again: the loudest is no lower than the ungated mean and has already
  // passed the absolute gate. The logarithm therefore never gets 0.
  result.lufs = LoudnessOf(meanAbove(relativeGate, count));
  return result;
}

Loudness MeasureLoudness(std::span<const float> interleaved, std::uint32_t rate, int channels) {
  LoudnessMeter meter(rate, channels);
  meter.Add(interleaved);
  return meter.Result();
}

Loudness MeasureLoudness(std::span<const std::int16_t> interleaved, std::uint32_t rate,
                         int channels) {
  LoudnessMeter meter(rate, channels);
  meter.Add(interleaved);
  return meter.Result();
}

std::optional<double> MedianLoudness(std::span<const std::optional<double>> sounds) {
  std::vector<double> values;
  for (const std::optional<double>& lufs : sounds) {
    if (lufs) values.push_back(*lufs);
  }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::optional<double> GainToTarget(const Loudness& measured, double targetLufs) {
  if (!measured.lufs) return std::nullopt;
  // A gain shifts every block equally, but the absolute gate stays put, so the result is exact
  // only if the same blocks still pass and ApplyGain clamps nothing.
  return targetLufs - *measured.lufs;
}

std::uint64_t ApplyGain(std::span<float> samples, double db) {
  const double factor = Exp10(db / 20);
  std::uint64_t clamped = 0;
  for (float& sample : samples) {
    const double v = sample * factor;
    // The range is uneven: −32768 passes untouched, while anything above 32767 is clamped. At +6
    // dB, 20000 becomes about 39905 and is stored as 32767.
    if (v > kFullScale - 1 || v < -kFullScale) {
      ++clamped;
      sample = static_cast<float>(v > 0 ? kFullScale - 1 : -kFullScale);
    } else {
      sample = static_cast<float>(v);
    }
  }
  return clamped;
}

Trim FindSilence(std::span<const float> mono, std::uint32_t rate) {
  // −45 dBFS is a magnitude of about 184.
  const double threshold = kFullScale * Exp10(kTrimBelowDbfs / 20);
  auto sound = [&](float sample) { return std::fabs(sample) >= threshold; };
  const auto first = std::find_if(mono.begin(), mono.end(), sound);
  // Past this point some sample is loud enough, so the reverse search below must find one too.
  if (first == mono.end()) return {};
  const auto last = std::find_if(mono.rbegin(), mono.rend(), sound);
  const auto keep = static_cast<std::uint64_t>(std::llround(kTrimKeepSeconds * rate));
  const auto before = static_cast<std::uint64_t>(first - mono.begin());
  const auto after = static_cast<std::uint64_t>(last - mono.rbegin());
  // Compared before subtracting because the counts are unsigned. At 22050 Hz 441 samples are kept:
  // 2205 silent ones give a cut of 1764, and 300 give none.
  return {before > keep ? before - keep : 0, after > keep ? after - keep : 0};
}

void ApplyTrim(std::vector<float>& mono, const Trim& trim) {
  const std::size_t trailing =
      static_cast<std::size_t>(std::min<std::uint64_t>(trim.trailing, mono.size()));
  mono.resize(mono.size() - trailing);
  // Limited to what the trailing cut left, so overlapping cuts empty the vector: of 100 samples,
  // cutting 50 behind and 80 in front removes 50 and 50.
  const std::size_t leading =
      static_cast<std::size_t>(std::min<std::uint64_t>(trim.leading, mono.size()));
  mono.erase(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(leading));
}

LevelFacts JudgeLevel(const Loudness& measured, std::optional<double> median) {
  LevelFacts facts;
  facts.silent = !measured.lufs;
  // The difference keeps its sign, positive for a sound louder than the median.
  if (measured.lufs && median && std::fabs(*measured.lufs - *median) > kOffMedianLu)
    facts.offMedian = *measured.lufs - *median;
  if (measured.fullScaleSamples > kClippingSamples) facts.clipped = measured.fullScaleSamples;
  return facts;
}

}  // namespace sound
