#include "sound/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sound {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser window for about 90 dB of stop-band attenuation.
constexpr double kBeta = 8.96;
// The pass band ends at 0.41 and the stop band begins at 0.5 of the lower rate.
constexpr double kCutoff = 0.455;    // of the lower rate: the -6 dB point
constexpr double kHalfWidth = 32.0;  // the kernel's half length, in periods of the lower rate
constexpr std::uint64_t kMaxPhases = 4096;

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

std::vector<float> Resample(std::span<const float> samples, std::uint32_t fromRate,
                            std::uint32_t toRate) {
  if (fromRate == toRate || fromRate == 0 || toRate == 0 || samples.empty())
    return std::vector<float>(samples.begin(), samples.end());
  const std::uint64_t g = std::gcd(fromRate, toRate);
  const std::uint64_t up = toRate / g;      // L: output steps per `down` input samples
  const std::uint64_t down = fromRate / g;  // M

  // The kernel in input samples: the cut-off and the length follow the lower rate.
  const double lower = std::min(fromRate, toRate);
  const double fc = kCutoff * lower / fromRate;       // cycles per input sample
  const double half = kHalfWidth * fromRate / lower;  // input samples on each side
  const int taps = 2 * static_cast<int>(std::ceil(half));
  const int before = taps / 2 - 1;  // taps that lie before the output's position

  // One row of taps per phase; with more phases than the table holds, the nearest two rows
  // are blended.
  const bool exact = up <= kMaxPhases;
  const std::uint64_t phases = exact ? up : kMaxPhases;
  std::vector<float> table((phases + 1) * static_cast<std::size_t>(taps));
  const double i0Beta = BesselI0(kBeta);
  for (std::uint64_t p = 0; p <= phases; ++p) {
    const double frac = static_cast<double>(p) / static_cast<double>(phases);
    float* row = table.data() + p * static_cast<std::size_t>(taps);
    double sum = 0;
    std::vector<double> values(static_cast<std::size_t>(taps));
    for (int j = 0; j < taps; ++j) {
      const double x = (j - before) - frac;  // distance from the output's position
      const double r = x / half;
      const double window = std::fabs(r) >= 1 ? 0 : BesselI0(kBeta * std::sqrt(1 - r * r)) / i0Beta;
      const double arg = 2 * fc * x;
      const double sinc = std::fabs(arg) < 1e-12 ? 1 : std::sin(kPi * arg) / (kPi * arg);
      values[j] = 2 * fc * sinc * window;
      sum += values[j];
    }
    for (int j = 0; j < taps; ++j) row[j] = static_cast<float>(values[j] / sum);
  }

  const std::uint64_t length = samples.size();
  const std::uint64_t outLength = (length * up + down - 1) / down;
  std::vector<float> out(outLength);
  std::vector<float> blended(static_cast<std::size_t>(taps));
  const float* input = samples.data();
  for (std::uint64_t n = 0; n < outLength; ++n) {
    const std::uint64_t position = n * down;
    const std::int64_t index = static_cast<std::int64_t>(position / up);
    const std::uint64_t phase = position % up;
    const float* row;
    if (exact) {
      row = table.data() + phase * static_cast<std::size_t>(taps);
    } else {
      const double where = static_cast<double>(phase) * phases / static_cast<double>(up);
      const std::uint64_t p = static_cast<std::uint64_t>(where);
      const float w = static_cast<float>(where - static_cast<double>(p));
      const float* a = table.data() + p * static_cast<std::size_t>(taps);
      const float* b = a + taps;
      for (int j = 0; j < taps; ++j) blended[j] = a[j] + w * (b[j] - a[j]);
      row = blended.data();
    }
    const std::int64_t first = index - before;
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min<std::int64_t>(first + taps, static_cast<std::int64_t>(length));
    float acc = 0;
    for (std::int64_t i = from; i < to; ++i) acc += input[i] * row[i - first];
    out[n] = acc;
  }
  return out;
}

}  // namespace sound
