/// A band-limited resampler: a Kaiser-windowed sinc whose cut-off lies below the lower of
/// the two Nyquist frequencies, so what the new rate cannot hold is filtered out rather than
/// folded back into the audible band. It works on a recording in pieces (only the kernel's
/// reach of input is held), and gives the same samples however the input is cut.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sound {

class Resampler {
 public:
  Resampler(std::uint32_t fromRate, std::uint32_t toRate);

  /// Takes the next samples of the input (one channel) and appends to `out` every output
  /// sample they complete.
  void Push(std::span<const float> samples, std::vector<float>& out);
  /// The input has ended: appends the output samples that were waiting for more of it.
  void Finish(std::vector<float>& out);
  /// How many samples the whole output has for `inputLength` input samples.
  std::uint64_t OutputLength(std::uint64_t inputLength) const;

 private:
  /// Output sample `n_` from the input held, `length` the input's end (none while it goes on).
  float Next(std::uint64_t length);

  bool same_;  // equal rates: the samples pass as they are
  std::uint64_t up_ = 1;
  std::uint64_t down_ = 1;
  int taps_ = 0;
  int before_ = 0;  // taps that lie before the output's position
  bool exact_ = true;
  std::uint64_t phases_ = 1;
  std::vector<float> table_;
  std::vector<float> blended_;
  std::vector<float> input_;  // input samples from `base_` on
  std::uint64_t base_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t n_ = 0;  // the next output sample
};

/// `samples` (one channel) at `fromRate` as samples at `toRate`; the same samples when the
/// rates are equal.
std::vector<float> Resample(std::span<const float> samples, std::uint32_t fromRate,
                            std::uint32_t toRate);

}  // namespace sound
