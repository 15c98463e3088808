#include "sound/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "sound/portable_math.h"

namespace sound {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser window for about 90 dB of stop-band attenuation.
constexpr double kBeta = 8.96;
// The pass band ends at 0.41 and the stop band begins at 0.5 of the lower rate.
constexpr double kCutoff = 0.455;    // of the lower rate: the -6 dB point
constexpr double kHalfWidth = 32.0;  // the kernel's half length, in periods of the lower rate
constexpr std::uint64_t kMaxPhases = 4096;
// Input no output needs any more is let go once this much of it has gathered.
constexpr std::uint64_t kDropAfter = 1 << 16;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

Resampler::Resampler(std::uint32_t fromRate, std::uint32_t toRate)
    : same_(fromRate == toRate || fromRate == 0 || toRate == 0) {
  if (same_) return;
  const std::uint64_t g = std::gcd(fromRate, toRate);
  up_ = toRate / g;      // L: output steps per `down` input samples
  down_ = fromRate / g;  // M

  // The kernel in input samples: the cut-off and the length follow the lower rate.
  const double lower = std::min(fromRate, toRate);
  const double fc = kCutoff * lower / fromRate;       // cycles per input sample
  const double half = kHalfWidth * fromRate / lower;  // input samples on each side
  taps_ = 2 * static_cast<int>(std::ceil(half));
  before_ = taps_ / 2 - 1;

  // One row of taps per phase; with more phases than the table holds, the nearest two rows
  // are blended.
  exact_ = up_ <= kMaxPhases;
  phases_ = exact_ ? up_ : kMaxPhases;
  table_.resize((phases_ + 1) * static_cast<std::size_t>(taps_));
  blended_.resize(static_cast<std::size_t>(taps_));
  const double i0Beta = BesselI0(kBeta);
  std::vector<double> values(static_cast<std::size_t>(taps_));
  for (std::uint64_t p = 0; p <= phases_; ++p) {
    const double frac = static_cast<double>(p) / static_cast<double>(phases_);
    float* row = table_.data() + p * static_cast<std::size_t>(taps_);
    double sum = 0;
    for (int j = 0; j < taps_; ++j) {
      const double x = (j - before_) - frac;  // distance from the output's position
      const double r = x / half;
      const double window = std::fabs(r) >= 1 ? 0 : BesselI0(kBeta * std::sqrt(1 - r * r)) / i0Beta;
      const double arg = 2 * fc * x;
      const double sinc = std::fabs(arg) < 1e-12 ? 1 : PortableSin(kPi * arg) / (kPi * arg);
      values[j] = 2 * fc * sinc * window;
      sum += values[j];
    }
    for (int j = 0; j < taps_; ++j) row[j] = static_cast<float>(values[j] / sum);
  }
}

std::uint64_t Resampler::OutputLength(std::uint64_t inputLength) const {
  return same_ ? inputLength : (inputLength * up_ + down_ - 1) / down_;
}

float Resampler::Next(std::uint64_t length) {
  const std::uint64_t position = n_ * down_;
  const std::int64_t index = static_cast<std::int64_t>(position / up_);
  const std::uint64_t phase = position % up_;
  const float* row;
  if (exact_) {
    row = table_.data() + phase * static_cast<std::size_t>(taps_);
  } else {
    const double where = static_cast<double>(phase) * phases_ / static_cast<double>(up_);
    const std::uint64_t p = static_cast<std::uint64_t>(where);
    const float w = static_cast<float>(where - static_cast<double>(p));
    const float* a = table_.data() + p * static_cast<std::size_t>(taps_);
    const float* b = a + taps_;
    for (int j = 0; j < taps_; ++j) blended_[j] = a[j] + w * (b[j] - a[j]);
    row = blended_.data();
  }
  // The taps that fall on input samples (none before the first, none after the last); the
  // sum runs in the order of the input, whatever pieces it came in.
  const std::int64_t first = index - before_;
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  const std::int64_t to = std::min<std::int64_t>(first + taps_, static_cast<std::int64_t>(length));
  const float* input = input_.data() - static_cast<std::int64_t>(base_);
  float acc = 0;
  for (std::int64_t i = from; i < to; ++i) acc += input[i] * row[i - first];
  ++n_;
  return acc;
}

void Resampler::Push(std::span<const float> samples, std::vector<float>& out) {
  if (same_) {
    out.insert(out.end(), samples.begin(), samples.end());
    return;
  }
  input_.insert(input_.end(), samples.begin(), samples.end());
  received_ += samples.size();
  // An output sample is complete when the input reaches past its last tap.
  while (true) {
    const std::int64_t first = static_cast<std::int64_t>(n_ * down_ / up_) - before_;
    if (first + taps_ > static_cast<std::int64_t>(received_)) break;
    out.push_back(Next(received_));
  }
  const std::int64_t needed = static_cast<std::int64_t>(n_ * down_ / up_) - before_;
  if (needed > static_cast<std::int64_t>(base_ + kDropAfter)) {
    const std::uint64_t drop = static_cast<std::uint64_t>(needed) - base_;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += drop;
  }
}

void Resampler::Finish(std::vector<float>& out) {
  if (same_) return;
  const std::uint64_t length = OutputLength(received_);
  while (n_ < length) out.push_back(Next(received_));
}

std::vector<float> Resample(std::span<const float> samples, std::uint32_t fromRate,
                            std::uint32_t toRate) {
  Resampler resampler(fromRate, toRate);
  std::vector<float> out;
  out.reserve(resampler.OutputLength(samples.size()));
  resampler.Push(samples, out);
  resampler.Finish(out);
  return out;
}

}  // namespace sound
