/*
 * Measures the resampler with sines: how little noise it adds in the pass band, how far it pushes
 * down what lies above half the new rate, and whether cutting the input into pieces changes a
 * single bit. The measurements look at the middle half of a signal, so the ends, where the kernel
 * reaches past the input, do not count. The figures are also recorded as test properties and
 * printed.
 */
#include "sound/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sound {
namespace {

std::vector<float> Sine(double frequency, std::uint32_t rate, double seconds) {
  std::vector<float> out(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(16000 * std::sin(2 * std::numbers::pi * frequency * i / rate));
  return out;
}

// The power of what is left once the best sine of `frequency` (and a constant) is fitted
// to the middle of `x`, against the power of that sine, in dB: THD+N.
double ThdPlusNoiseDb(const std::vector<float>& x, double frequency, std::uint32_t rate) {
  const std::size_t from = x.size() / 4, to = x.size() * 3 / 4;
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, sum = 0;
  const double w = 2 * std::numbers::pi * frequency / rate;
  for (std::size_t i = from; i < to; ++i) {
    const double s = std::sin(w * i), c = std::cos(w * i);
    ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c, sum += x[i];
  }
  // Solves the two least-squares equations for the sine's and cosine's weights. Fitting both
  // leaves amplitude and phase free, so a gain or a delay is not counted as distortion.
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  const double mean = sum / (to - from);
  double signal = 0, residual = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double fit = a * std::sin(w * i) + b * std::cos(w * i);
    signal += fit * fit;
    const double r = x[i] - fit - mean;
    residual += r * r;
  }
  return 10 * std::log10(residual / signal);
}

double PowerDb(const std::vector<float>& x) {
  double p = 0;
  for (std::size_t i = x.size() / 4; i < x.size() * 3 / 4; ++i) p += double(x[i]) * x[i];
  return 10 * std::log10(p / (x.size() / 2));
}

TEST(Resampler, PassBandSineStaysClean) {
  struct Case {
    std::uint32_t from, to;
    double frequency;
  };
  // 8000 Hz lies just inside the pass band for 22050 Hz, which ends near 0.41 * 22050 = 9040 Hz.
  // 22051 shares no factor with 44100, so that case has 22051 phases and goes through the blended
  // rows.
  const Case cases[] = {{44100, 22050, 1000}, {48000, 22050, 1000}, {22050, 44100, 1000},
                        {44100, 22050, 8000}, {11025, 22050, 3000}, {44100, 22051, 1000}};
  for (const Case& c : cases) {
    const std::vector<float> out = Resample(Sine(c.frequency, c.from, 0.5), c.from, c.to);
    // A tolerance of one sample covers the rounding: half a second at 11025 Hz is cut to 5512
    // samples, which give 11024 and not 11025.
    EXPECT_NEAR(static_cast<double>(out.size()), 0.5 * c.to, 1.0);
    const double thd = ThdPlusNoiseDb(out, c.frequency, c.to);
    RecordProperty("thd_n_db_" + std::to_string(c.from) + "_" + std::to_string(c.to) + "_" +
                       std::to_string(static_cast<int>(c.frequency)),
                   std::to_string(thd));
    std::printf("resample %u -> %u, %.0f Hz: THD+N %.1f dB\n", c.from, c.to, c.frequency, thd);
    EXPECT_LE(thd, -60) << c.from << " -> " << c.to << " at " << c.frequency;
  }
}

TEST(Resampler, WhatTheNewRateCannotHoldIsFilteredOut) {
  // All three lie above 11025 Hz, half the new rate; unfiltered, 11500 Hz would fold back to 22050
  // - 11500 = 10550 Hz.
  for (double frequency : {11500.0, 15000.0, 20000.0}) {
    const std::vector<float> in = Sine(frequency, 44100, 0.5);
    const double drop = PowerDb(in) - PowerDb(Resample(in, 44100, 22050));
    RecordProperty("alias_drop_db_" + std::to_string(static_cast<int>(frequency)),
                   std::to_string(drop));
    std::printf("resample 44100 -> 22050, %.0f Hz: %.1f dB down\n", frequency, drop);
    EXPECT_GE(drop, 60) << frequency;
  }
}

// A recording given in pieces of any length gives the samples it gives in one piece, bit for
// bit: at equal rates, with an exact phase table, and with blended phases (a ratio of more
// phases than the table holds).
TEST(Resampler, PiecesOfAnyLengthGiveTheSamplesOfTheWhole) {
  struct Case {
    std::uint32_t from, to;
  };
  const std::vector<float> in = Sine(1234.5, 44100, 2.0);  // more than the input held at once
  std::uint32_t seed = 12345;
  // A fixed seed cuts the input in the same places on every run; the lowest bits are shifted out
  // because they repeat soonest in such a generator.
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (const Case c : {Case{44100, 22050}, Case{8000, 22050}, Case{48000, 22050},
                       Case{44101, 22050}, Case{22050, 22050}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    const std::vector<float> whole = Resample(in, c.from, c.to);
    for (std::uint32_t largest : {1u, 7u, 300u, 100000u}) {
      Resampler resampler(c.from, c.to);
      std::vector<float> pieces;
      for (std::size_t at = 0; at < in.size();) {
        // With `largest` 1 each piece is one sample; with 100000 a piece may be all 88200 at once.
        const std::size_t count = std::min<std::size_t>(in.size() - at, 1 + next(largest));
        resampler.Push(std::span(in).subspan(at, count), pieces);
        at += count;
      }
      resampler.Finish(pieces);
      ASSERT_EQ(pieces.size(), whole.size()) << largest;
      EXPECT_EQ(0, std::memcmp(pieces.data(), whole.data(), whole.size() * sizeof(float)))
          << largest;
    }
  }
}

TEST(Resampler, EqualRatesAndEmptyInputPassThrough) {
  const std::vector<float> in{1, 2, 3};
  EXPECT_EQ(Resample(in, 22050, 22050), in);
  EXPECT_TRUE(Resample({}, 44100, 22050).empty());
  EXPECT_EQ(Resample(in, 8000, 16000).size(), 6u);
}

}  // namespace
}  // namespace sound
