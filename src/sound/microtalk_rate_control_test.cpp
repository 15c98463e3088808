#include "sound/microtalk_rate_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sound {
namespace {

constexpr MicroTalkBitRange kTenToOne{240, 1600};
constexpr int kSilentBits = 200;

// A clip as the controller sees it: stretches of frames of one need (51 frames a second at
// 22050 Hz); need 0 is silence.
struct Stretch {
  double need;
  int frames;
};

// A synthetic encoder: a frame takes its fields and zero runs, about 200 bits, whatever the
// price of a bit, and bits beyond them that grow with its need and fall as the price rises;
// the frames' appetite swings as syllables do, and `appetite` scales it against what the
// controller's model assumes. Bits stay within what a frame can hold.
std::uint64_t FrameBits(double need, double lambda, double appetite, std::size_t frame) {
  const double fields = 190 + static_cast<double>(frame % 23);
  if (need <= 0) return static_cast<std::uint64_t>(fields);
  const double swing = 1.0 + 0.4 * std::sin(static_cast<double>(frame) * 0.7);
  const double bits = fields + appetite * need * swing * std::pow(lambda / 3e-4, -0.35);
  return static_cast<std::uint64_t>(std::min(bits, 2400.0));
}

struct Outcome {
  double budget = 0;
  std::uint64_t spent = 0;
  std::uint64_t speechBits = 0;
  std::size_t speechFrames = 0;
  double lowestAim = 1e300;
  double highestAim = 0;
};

Outcome Encode(int frameBits, const std::vector<Stretch>& stretches, double appetite) {
  std::vector<double> needs;
  for (const Stretch& stretch : stretches)
    needs.insert(needs.end(), static_cast<std::size_t>(stretch.frames), stretch.need);
  MicroTalkRateControl control(frameBits, needs, kTenToOne, kSilentBits);
  Outcome out;
  out.budget = control.Budget();
  for (std::size_t f = 0; f < needs.size(); ++f) {
    const double aim = control.Aim();
    const double lambda = control.Lambda();
    EXPECT_GE(lambda, 1e-9 * 0.999);
    EXPECT_LE(lambda, 10.0 * 1.001);
    const std::uint64_t bits = FrameBits(needs[f], lambda, appetite, f);
    if (needs[f] > 0) {
      out.lowestAim = std::min(out.lowestAim, aim);
      out.highestAim = std::max(out.highestAim, aim);
      out.speechBits += bits;
      ++out.speechFrames;
    } else {
      EXPECT_EQ(aim, kSilentBits);
    }
    control.Spent(bits);
  }
  out.spent = control.SpentBits();
  return out;
}

TEST(MicroTalkRateControl, SpendsTheClipsBudget) {
  struct Case {
    std::string name;
    int frameBits;
    std::vector<Stretch> stretches;
    double appetite;  // bits a unit of need takes at the start price
    double under;     // the spent bits may fall this far under the budget
    double over;      // and rise this far over it
  };
  const std::vector<Case> cases = {
      {"steady speech, 5 s", 674, {{5, 255}}, 150, 0.02, 0.01},
      {"steady speech that wants less than asked", 674, {{5, 255}}, 50, 0.02, 0.01},
      {"speech loud and soft, fading out",
       674,
       {{6, 80}, {2, 60}, {5, 80}, {1, 30}},
       120,
       0.02,
       0.01},
      {"silence before, between and after speech",
       674,
       {{0, 40}, {5, 60}, {0, 50}, {4, 60}, {0, 75}},
       150,
       0.02,
       0.01},
      {"a clip that ends in a long silence", 674, {{5, 110}, {0, 90}}, 150, 0.02, 0.01},
      {"a clip shorter than 2 s", 674, {{0, 8}, {5, 60}, {0, 20}}, 150, 0.05, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Encode(c.frameBits, c.stretches, c.appetite);
    const double ratio = static_cast<double>(out.spent) / out.budget;
    EXPECT_GE(ratio, 1 - c.under);
    EXPECT_LE(ratio, 1 + c.over);
  }
}

TEST(MicroTalkRateControl, GivesWhatSilenceLeavesToTheSpeech) {
  // Half the clip is silence at about 200 bits a frame: the speech gets the rest, far more
  // than the asked 674 a frame.
  const Outcome out = Encode(674, {{0, 60}, {5, 100}, {0, 100}}, 150);
  const double speechMean = static_cast<double>(out.speechBits) / out.speechFrames;
  const double silenceLeft = (out.budget - static_cast<double>(out.spent - out.speechBits)) /
                             static_cast<double>(out.speechFrames);
  EXPECT_GT(speechMean, 674 * 1.5);
  EXPECT_NEAR(speechMean, silenceLeft, silenceLeft * 0.03);
}

TEST(MicroTalkRateControl, AimsWithinAFramesPayload) {
  struct Case {
    std::string name;
    int frameBits;
    std::vector<Stretch> stretches;
    double highest;  // the highest aim expected, 0 for none
  };
  // Speech between long silences asks more than a frame can carry: its aim is the most a
  // frame carries; asked the least, the aim is the least; silence alone aims nothing.
  const std::vector<Case> cases = {
      {"asked near the top, mostly silence", 1500, {{0, 200}, {5, 20}, {0, 200}}, 1600},
      {"asked the least", 240, {{5, 100}}, 0},
      {"silence only", 674, {{0, 50}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Encode(c.frameBits, c.stretches, 150);
    if (out.speechFrames == 0) {
      EXPECT_LE(out.spent, static_cast<std::uint64_t>(50 * 213));
      continue;
    }
    EXPECT_GE(out.lowestAim, kTenToOne.low);
    EXPECT_LE(out.highestAim, kTenToOne.high);
    if (c.highest > 0) {
      EXPECT_EQ(out.highestAim, c.highest);
    }
  }
}

TEST(MicroTalkRateControl, NeedsGrowWithWhatAPredictorLeaves) {
  // Frames of 432 samples: white-ish noise loud and 20 dB softer, digital silence, a level
  // of +-1, and a last short frame of noise.
  std::vector<std::int16_t> samples;
  std::uint32_t seed = 7;
  auto noise = [&](double amplitude) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::int16_t>((static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 2 *
                                     amplitude);
  };
  for (int i = 0; i < 432; ++i) samples.push_back(noise(8000));
  for (int i = 0; i < 432; ++i) samples.push_back(noise(800));
  samples.insert(samples.end(), 432, 0);
  for (int i = 0; i < 432; ++i) samples.push_back(i % 2 == 0 ? 1 : -1);
  for (int i = 0; i < 100; ++i) samples.push_back(noise(800));
  const std::vector<double> needs = MicroTalkFrameNeeds(samples);
  ASSERT_EQ(needs.size(), 5u);
  // Ten times the amplitude: a need whose square is ln 100 more.
  EXPECT_NEAR(needs[0] * needs[0] - needs[1] * needs[1], std::log(100.0), 0.3);
  EXPECT_GT(needs[1], 0);
  EXPECT_EQ(needs[2], 0);
  EXPECT_EQ(needs[3], 0);
  EXPECT_NEAR(needs[4], needs[1], 0.5);
  EXPECT_TRUE(MicroTalkFrameNeeds({}).empty());
}

}  // namespace
}  // namespace sound
