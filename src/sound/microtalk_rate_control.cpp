#include "sound/microtalk_rate_control.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sound/microtalk.h"
#include "sound/portable_math.h"

namespace sound {

namespace {

// The constants below were chosen on clips 01-12 of every voice of the speech corpus (the
// rate each clip of 2 s or more spends against its ask), clips 13-24 held out.
// The residual's mean square under which a frame needs nothing (an RMS of 2): near digital
// silence, which the encoder codes with zero runs at any price of a bit.
constexpr double kQuietResidual = 4;
// The share of the budget kept back, so that the clip lands inside it.
constexpr double kKeepBack = 0.0025;
// The price of a bit at the start, and its bounds.
constexpr double kFirstLambda = 3e-4;
constexpr double kLeastLambda = 1e-9;
constexpr double kMostLambda = 10.0;
// How far log lambda moves per frame for each unit of relative overshoot, and how much it
// rises for each asked frame's worth of bits taken beyond the aims.
constexpr double kStep = 0.1;
constexpr double kDebt = 1.5;

}  // namespace

std::vector<double> MicroTalkFrameNeeds(const std::vector<std::int16_t>& samples) {
  const std::size_t frameSamples = kMicroTalkFrameSamples;
  const std::size_t frames = (samples.size() + frameSamples - 1) / frameSamples;
  std::vector<double> needs(frames, 0.0);
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t first = f * frameSamples;
    const std::size_t end = std::min(samples.size(), first + frameSamples);
    // The frame's autocorrelation to lag 2, then the error of the best second-order
    // predictor (two steps of Levinson-Durbin): a cheap measure of what the encoder's
    // predictors leave for its pulses.
    double r[3] = {};
    for (std::size_t i = first; i < end; ++i)
      for (std::size_t lag = 0; lag < 3 && lag <= i - first; ++lag)
        r[lag] += static_cast<double>(samples[i]) * samples[i - lag];
    double error = r[0];
    if (r[0] > 0) {
      const double k1 = r[1] / r[0];
      error *= 1 - k1 * k1;
      if (error > 0) {
        const double k2 = (r[2] - k1 * r[1]) / error;
        error *= 1 - k2 * k2;
      }
    }
    const double floor = kQuietResidual * static_cast<double>(end - first);
    needs[f] = error > floor ? std::sqrt(PortableLog(error / floor)) : 0.0;
  }
  return needs;
}

MicroTalkRateControl::MicroTalkRateControl(int frameBits, std::vector<double> needs,
                                           MicroTalkBitRange range, int silentBits)
    : needs_(std::move(needs)),
      range_(range),
      silentBits_(silentBits),
      frameBits_(frameBits),
      logLambda_(PortableLog(kFirstLambda)) {
  budget_ = frameBits_ * static_cast<double>(needs_.size());
  aimed_ = budget_ * (1 - kKeepBack);
  for (const double need : needs_) needLeft_ += need;
}

double MicroTalkRateControl::Lambda() const {
  return PortableExp(std::clamp(logLambda_ + kDebt * debt_ / frameBits_, PortableLog(kLeastLambda),
                                PortableLog(kMostLambda)));
}

double MicroTalkRateControl::Aim() const {
  if (frame_ >= needs_.size()) return silentBits_;
  const double need = needs_[frame_];
  if (need <= 0 || needLeft_ <= 0) return silentBits_;
  // The bits left beyond every frame's fields, shared by need.
  const double framesLeft = static_cast<double>(needs_.size() - frame_);
  const double share =
      std::max(0.0, aimed_ - static_cast<double>(spent_) - framesLeft * silentBits_) / needLeft_;
  return std::clamp(silentBits_ + share * need, static_cast<double>(range_.low),
                    static_cast<double>(range_.high));
}

void MicroTalkRateControl::Spent(std::uint64_t bits) {
  if (frame_ < needs_.size() && needs_[frame_] > 0) {
    // A frame of some need follows its aim: lambda rises when it took more, falls when it
    // took less. A frame of none takes its zero runs at any price and says nothing of it.
    const double aim = Aim();
    debt_ += static_cast<double>(bits) - aim;
    logLambda_ = std::clamp(logLambda_ + kStep * (static_cast<double>(bits) - aim) / aim,
                            PortableLog(kLeastLambda), PortableLog(kMostLambda));
    needLeft_ -= needs_[frame_];
  }
  spent_ += bits;
  ++frame_;
}

}  // namespace sound
