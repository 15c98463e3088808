/// The MicroTalk encoder's rate control: it spends the asked rate over the whole clip. The
/// clip's budget is the asked bits a frame times its frames. Before encoding, each frame gets
/// a need from what a short-term predictor leaves of it (its residual's mean square): 0 at or
/// under near digital silence, else the square root of the natural log of the residual over
/// that level. A frame takes its fields and zero runs (what a frame of digital silence takes)
/// at any price of a bit, and bits beyond them that grow with its residual; before each frame
/// the controller shares the budget left among the frames still to come, each aimed at the
/// silent frame's bits plus a common share times its need (a reservoir over the clip, as
/// average-bitrate audio encoders keep): what silence and quiet frames do not need goes to the
/// speech around them. The square root shares more evenly than the log itself would, which
/// keeps the soft frames' signal-to-noise ratio up. The encoder's lambda, the price of a bit
/// in its rate-distortion search, follows, gently, each frame of some need against its aim,
/// and more firmly the sum of what those frames took beyond their aims. An aim never passes
/// the payload a frame of the variant can carry, and the whole is aimed a quarter percent
/// under the budget, so that the last frames' misses stay within it.
///
/// Deterministic: every step is double arithmetic in a fixed order (the square root correctly
/// rounded, exp and log the sound library's own, `portable_math.h`), so the same samples give
/// the same lambdas on every build.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/microtalk_encoder.h"

namespace sound {

/// Each frame's need (432 samples a frame, the last one possibly shorter): 0 for a frame
/// the encoder codes with zero runs alone, more the more its residual holds.
std::vector<double> MicroTalkFrameNeeds(const std::vector<std::int16_t>& samples);

class MicroTalkRateControl {
 public:
  /// `frameBits`: the asked payload a frame; `needs`: one a frame of the clip; `range`: the
  /// payload a frame may be aimed at; `silentBits`: what a frame of digital silence takes.
  MicroTalkRateControl(int frameBits, std::vector<double> needs, MicroTalkBitRange range,
                       int silentBits);

  /// The price of a bit for the next frame.
  double Lambda() const;
  /// The bits the next frame is aimed at.
  double Aim() const;
  /// The next frame took `bits`; the controller moves on to the frame after it.
  void Spent(std::uint64_t bits);

  /// The whole clip's budget in bits, and what its frames have spent so far.
  double Budget() const { return budget_; }
  std::uint64_t SpentBits() const { return spent_; }

 private:
  std::vector<double> needs_;
  MicroTalkBitRange range_;
  double silentBits_ = 0;
  double frameBits_ = 0;
  double budget_ = 0;
  double aimed_ = 0;       // the budget less the share kept back
  double needLeft_ = 0;    // the needs of the frames still to come
  std::size_t frame_ = 0;  // the next frame
  std::uint64_t spent_ = 0;
  double logLambda_ = 0;
  double debt_ = 0;  // bits the frames of some need took beyond their aims
};

}  // namespace sound
