// The loudness meter on signals whose loudness is known (tones at a level, the gates'
// cases), and gain, trimming and the level facts; the meter against FFmpeg on speech is
// tests/loudness_test.cpp.
#include "sound/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace sound {
namespace {

/// `seconds` of a 1 kHz tone whose peak is `dbfs`, at `rate`, appended to `out`.
void AppendTone(std::vector<float>& out, std::uint32_t rate, double seconds, double dbfs,
                double hz = 1000) {
  const double amplitude = kFullScale * std::pow(10.0, dbfs / 20);
  const auto n = static_cast<std::size_t>(std::llround(seconds * rate));
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
}

std::vector<float> Tone(std::uint32_t rate, double seconds, double dbfs) {
  std::vector<float> out;
  AppendTone(out, rate, seconds, dbfs);
  return out;
}

TEST(Loudness, TheKWeightingAt48000HzIsThePublishedOne) {
  const KWeighting k = KWeightingAt(48000);
  const double shelf[] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                          0.73248077421585};
  const double highPass[] = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(k.shelf[i], shelf[i], 1e-13) << i;
    EXPECT_NEAR(k.highPass[i], highPass[i], 1e-13) << i;
  }
  // At another rate the corners move with it: not the 48000 Hz coefficients.
  EXPECT_GT(std::fabs(KWeightingAt(22050).shelf[0] - shelf[0]), 0.01);
}

TEST(Loudness, ATonesLoudnessIsItsLevelAtEveryRate) {
  // A 1 kHz sine of peak −20 dBFS in one channel has a mean square 3.01 dB below its peak,
  // and the K-weighting's gain at 1 kHz is what the −0.691 takes back: −23.01 LUFS. In two
  // channels at −23 dBFS it is −23 LUFS (the two mean squares add).
  struct Case {
    std::uint32_t rate;
    int channels;
    double dbfs;
    double seconds;
    double lufs;
    bool shortSound;
  };
  const Case cases[] = {
      {8000, 1, -20, 3, -23.01, false},   {11025, 1, -20, 3, -23.01, false},
      {22050, 1, -20, 3, -23.01, false},  {44100, 1, -20, 3, -23.01, false},
      {48000, 2, -23, 3, -23.0, false},   {22050, 1, -10, 1, -13.01, false},
      {22050, 1, -20, 0.3, -23.01, true},  // short: one block of its own length
      {22050, 1, -20, 0.1, -23.01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.seconds) + " s");
    std::vector<float> samples;
    const std::vector<float> mono = Tone(c.rate, c.seconds, c.dbfs);
    for (float v : mono) samples.insert(samples.end(), c.channels, v);
    const Loudness l = MeasureLoudness(samples, c.rate, c.channels);
    ASSERT_TRUE(l.lufs);
    EXPECT_NEAR(*l.lufs, c.lufs, 0.05);
    EXPECT_EQ(l.shortSound, c.shortSound);
    EXPECT_EQ(l.frames, mono.size());
    ASSERT_TRUE(l.peakDbfs);
    EXPECT_NEAR(*l.peakDbfs, c.dbfs, 0.01);
  }
}

TEST(Loudness, TheGatesDropSilenceAndTheQuietParts) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> parts;  // seconds, dBFS (below −200: silence)
    std::optional<double> lufs;
  };
  const Case cases[] = {
      // The quiet parts are 13 LU below the loud one: the relative gate drops them (without
      // it, −25.8).
      {"relative gate", {{10, -33}, {60, -20}, {10, -33}}, -23.01},
      // Within 10 LU the quiet part counts.
      {"within the relative gate", {{3, -20}, {3, -26}}, -25.05},
      // Silence around a tone is dropped by the absolute gate, but the blocks that hold a part
      // of the tone count: 13 blocks hold 10 blocks' worth of it, 1.14 dB less.
      {"silence", {{2, -300}, {1, -20}, {3, -300}}, -24.15},
      // Everything below −70 LUFS: no loudness, though not all zero.
      {"below the absolute gate", {{3, -80}}, std::nullopt},
      {"short and below the absolute gate", {{0.2, -80}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples;
    for (const auto& [seconds, dbfs] : c.parts) AppendTone(samples, 22050, seconds, dbfs);
    const Loudness l = MeasureLoudness(samples, 22050);
    ASSERT_EQ(l.lufs.has_value(), c.lufs.has_value());
    if (c.lufs) {
      EXPECT_NEAR(*l.lufs, *c.lufs, 0.05);
    }
    EXPECT_TRUE(l.peakDbfs);
  }
}

TEST(Loudness, PiecesGiveWhatTheWholeGivesAndTheEndsOfTheRangeAreCounted) {
  std::vector<float> stereo;
  for (float v : Tone(11025, 2.5, -12)) {
    stereo.push_back(v);
    stereo.push_back(v / 2);
  }
  const Loudness whole = MeasureLoudness(stereo, 11025, 2);
  LoudnessMeter meter(11025, 2);
  const std::span<const float> all(stereo);
  meter.Add(all.subspan(0, 1));  // cut inside a frame and inside a 100 ms segment
  meter.Add(all.subspan(1, 2204));
  meter.Add(all.subspan(2205));
  const Loudness pieces = meter.Result();
  ASSERT_TRUE(whole.lufs && pieces.lufs);
  EXPECT_EQ(*whole.lufs, *pieces.lufs);
  EXPECT_EQ(whole.frames, pieces.frames);

  std::vector<std::int16_t> pcm(4000, 0);
  pcm[10] = 32767;
  pcm[11] = -32768;
  pcm[500] = -32768;
  pcm[501] = 32766;
  const Loudness edges = MeasureLoudness(pcm, 8000);
  EXPECT_EQ(edges.fullScaleSamples, 3u);
  ASSERT_TRUE(edges.peakDbfs);
  EXPECT_DOUBLE_EQ(*edges.peakDbfs, 0.0);

  const Loudness silent = MeasureLoudness(std::vector<std::int16_t>(30000, 0), 22050);
  EXPECT_FALSE(silent.lufs);
  EXPECT_FALSE(silent.peakDbfs);
  const Loudness empty = MeasureLoudness(std::span<const float>(), 22050);
  EXPECT_FALSE(empty.lufs);
  EXPECT_TRUE(empty.shortSound);
}

TEST(Loudness, TheMedianOfASetLeavesOutTheSilentOnes) {
  struct Case {
    std::vector<std::optional<double>> sounds;
    std::optional<double> median;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{std::nullopt}, std::nullopt},
      {{-20.0}, -20.0},
      {{-20.0, -30.0}, -25.0},
      {{-30.0, std::nullopt, -20.0, -26.0}, -26.0},
      {{-18.0, -30.0, -20.0, -19.0}, -19.5},
  };
  for (const Case& c : cases) EXPECT_EQ(MedianLoudness(c.sounds), c.median);
}

TEST(Loudness, AGainScalesClampsAndCountsWhatItClamped) {
  Loudness measured;
  measured.lufs = -30.5;
  EXPECT_DOUBLE_EQ(*GainToTarget(measured, -23), 7.5);
  EXPECT_FALSE(GainToTarget(Loudness{}, -23));

  std::vector<float> samples{1000, -1000, 20000, -20000, 16383, 0};
  EXPECT_EQ(ApplyGain(samples, 20 * std::log10(2.0)), 2u);
  const std::vector<float> doubled{2000, -2000, 32767, -32768, 32766, 0};
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i], doubled[i], 0.01) << i;

  std::vector<float> same{123, -4567, 32767};
  EXPECT_EQ(ApplyGain(same, 0), 0u);
  EXPECT_EQ(same, (std::vector<float>{123, -4567, 32767}));

  // The tone made 6 dB louder measures 6 LU more.
  std::vector<float> tone = Tone(22050, 2, -30);
  const double before = *MeasureLoudness(tone, 22050).lufs;
  EXPECT_EQ(ApplyGain(tone, 6), 0u);
  EXPECT_NEAR(*MeasureLoudness(tone, 22050).lufs, before + 6, 1e-6);
}

TEST(Loudness, TrimmingCutsTheSilenceAtTheEndsAndKeeps20Ms) {
  constexpr std::uint32_t kRate = 22050;
  constexpr std::uint64_t kKeep = 441;  // 20 ms
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> parts;  // seconds, dBFS (below −200: silence)
    std::vector<std::size_t> clicks;               // samples set to 8000
    Trim trim;
  };
  const Case cases[] = {
      {"silence at both ends",
       {{0.1, -300}, {0.5, -20}, {0.3, -300}},
       {},
       {2205 - kKeep, 6615 - kKeep}},
      {"no silence", {{0.5, -20}}, {}, {0, 0}},
      {"all silent", {{1, -300}}, {}, {0, 0}},
      {"silent but a hum below −45 dBFS", {{1, -50}}, {}, {0, 0}},
      {"a hum below −45 dBFS is silence",
       {{0.2, -50}, {0.5, -20}, {0.2, -46}},
       {},
       {4410 - kKeep, 4410 - kKeep}},
      {"less silence than is kept", {{0.01, -300}, {0.5, -20}, {0.015, -300}}, {}, {0, 0}},
      // A click in the silence is sound: the cut stops 20 ms before the one in the leading
      // silence and 20 ms after the one in the trailing silence.
      {"a click in the silence",
       {{0.2, -300}, {0.5, -20}, {0.4, -300}},
       {1000, 18435},
       {1000 - kKeep, 24255 - 1 - 18435 - kKeep}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> mono;
    for (const auto& [seconds, dbfs] : c.parts) AppendTone(mono, kRate, seconds, dbfs);
    for (std::size_t at : c.clicks) mono[at] = 8000;
    const Trim trim = FindSilence(mono, kRate);
    // The tone begins and ends with a zero crossing, whose first samples are below the
    // threshold: allow the few samples of its rise (1 kHz reaches −45 dBFS of −20 dBFS within
    // one sample).
    EXPECT_NEAR(static_cast<double>(trim.leading), static_cast<double>(c.trim.leading), 1);
    EXPECT_NEAR(static_cast<double>(trim.trailing), static_cast<double>(c.trim.trailing), 1);
    std::vector<float> cut = mono;
    ApplyTrim(cut, trim);
    ASSERT_EQ(cut.size(), mono.size() - trim.leading - trim.trailing);
    if (!cut.empty()) {
      EXPECT_EQ(cut.front(), mono[trim.leading]);
      EXPECT_EQ(cut.back(), mono[mono.size() - 1 - trim.trailing]);
    }
  }
}

TEST(Loudness, TheLevelFactsSayOffTheMedianClippedAndSilent) {
  struct Case {
    std::optional<double> lufs;
    std::uint64_t fullScale;
    std::optional<double> median;
    std::optional<double> offMedian;
    std::optional<std::uint64_t> clipped;
    bool silent;
  };
  const Case cases[] = {
      {-20.0, 0, -23.0, std::nullopt, std::nullopt, false},  // 3 LU: not more
      {-19.5, 0, -23.0, 3.5, std::nullopt, false},
      {-30.0, 0, -23.0, -7.0, std::nullopt, false},
      {-10.0, 0, std::nullopt, std::nullopt, std::nullopt, false},
      {-20.0, 3, -20.0, std::nullopt, std::nullopt, false},
      {-20.0, 4, -20.0, std::nullopt, 4u, false},
      {std::nullopt, 0, -20.0, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Loudness measured;
    measured.lufs = c.lufs;
    measured.fullScaleSamples = c.fullScale;
    const LevelFacts facts = JudgeLevel(measured, c.median);
    EXPECT_EQ(facts.offMedian, c.offMedian);
    EXPECT_EQ(facts.clipped, c.clipped);
    EXPECT_EQ(facts.silent, c.silent);
    EXPECT_EQ(facts.Any(), c.offMedian || c.clipped || c.silent);
  }
}

}  // namespace
}  // namespace sound
