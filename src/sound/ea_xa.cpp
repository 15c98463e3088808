#include "sound/ea_xa.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sound/ea_xa_math.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

void DamagedFilter(int filter) {
  throw DamagedSound("An EA-XA frame names filter " + std::to_string(filter) +
                     "; only filters 0 to 3 exist.");
}

}  // namespace

void DecodeEaXaSamples(const unsigned char* frame, EaXaHistory& history, bool rounding,
                       std::int16_t* out, int stride, int count) {
  const int filter = frame[0] >> 4;
  if (filter > 3) DamagedFilter(filter);
  const int shift = frame[0] & 0x0F;
  const std::int32_t c1 = kEaXaFilters[filter][0];
  const std::int32_t c2 = kEaXaFilters[filter][1];
  const std::int32_t bias = rounding ? 128 : 0;
  std::int32_t h1 = history.h1;
  std::int32_t h2 = history.h2;
  for (int i = 0; i < count; ++i) {
    const unsigned byte = frame[1 + i / 2];
    const unsigned nibble = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
    const std::int32_t x = EaXaStep(nibble, shift, c1, c2, h1, h2, bias);
    h2 = h1;
    h1 = x;
    out[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<std::int16_t>(x);
  }
  history.h1 = h1;
  history.h2 = h2;
}

void DecodeEaXaStereoSamples(const unsigned char* frame, EaXaHistory& left, EaXaHistory& right,
                             bool rounding, std::int16_t* out, int count) {
  const int filters[2] = {frame[0] >> 4, frame[0] & 0x0F};
  const int shifts[2] = {frame[1] >> 4, frame[1] & 0x0F};
  for (int f : filters)
    if (f > 3) DamagedFilter(f);
  const std::int32_t bias = rounding ? 128 : 0;
  EaXaHistory* histories[2] = {&left, &right};
  for (int c = 0; c < 2; ++c) {
    const std::int32_t c1 = kEaXaFilters[filters[c]][0];
    const std::int32_t c2 = kEaXaFilters[filters[c]][1];
    std::int32_t h1 = histories[c]->h1;
    std::int32_t h2 = histories[c]->h2;
    for (int i = 0; i < count; ++i) {
      const unsigned byte = frame[2 + i];
      const unsigned nibble = c == 0 ? byte >> 4 : byte & 0x0F;
      const std::int32_t x = EaXaStep(nibble, shifts[c], c1, c2, h1, h2, bias);
      h2 = h1;
      h1 = x;
      out[2 * i + c] = static_cast<std::int16_t>(x);
    }
    histories[c]->h1 = h1;
    histories[c]->h2 = h2;
  }
}

void DecodeEaXaFrame(const unsigned char* frame, EaXaHistory& history, bool rounding,
                     std::int16_t* out, int stride) {
  DecodeEaXaSamples(frame, history, rounding, out, stride, kEaXaFrameSamples);
}

void DecodeEaXaStereoFrame(const unsigned char* frame, EaXaHistory& left, EaXaHistory& right,
                           bool rounding, std::int16_t* out) {
  DecodeEaXaStereoSamples(frame, left, right, rounding, out, kEaXaFrameSamples);
}

namespace {

// The encoder's search runs in two passes. First every filter and shift with the plain
// choice of each sample's nearest nibble; then, for the best pair, a beam of the
// `kBeam` best partial encodings carried from sample to sample, each extended by the two
// nibbles whose samples lie either side of the input. Of two encodings that reach the same
// history only the better is kept (their futures are the same). The beam finds encodings
// where a worse sample now buys better ones later; it gains about 0.3 dB on speech.
constexpr int kBeam = 4;
constexpr int kShortlist = 1;  // the pairs searched again with the beam

struct Trial {
  std::int64_t error = std::numeric_limits<std::int64_t>::max();
  int filter = 0;
  int shift = 0;
  std::int32_t h1 = 0;
  std::int32_t h2 = 0;
  unsigned char nibbles[kEaXaFrameSamples] = {};
};

struct Path {
  std::int64_t error;
  std::int32_t h1, h2;
  int parent;
  unsigned char nibble;
};

// Searches one filter and shift; false when every encoding's error reaches `limit`.
bool Search(const std::int16_t* samples, int count, int filter, int shift, EaXaHistory start,
            int width, std::int64_t limit, Trial& trial) {
  const std::int32_t c1 = kEaXaFilters[filter][0];
  const std::int32_t c2 = kEaXaFilters[filter][1];
  const int bits = 12 - shift;
  Path paths[kEaXaFrameSamples][kBeam];
  int alive = 1;
  Path root{0, start.h1, start.h2, -1, 0};
  const Path* previous = &root;
  for (int i = 0; i < count; ++i) {
    Path* row = paths[i];
    int kept = 0;  // `row` sorted by error
    auto offer = [&](const Path& c) {
      for (int k = 0; k < kept; ++k) {
        if (row[k].h1 != c.h1 || row[k].h2 != c.h2) continue;
        if (row[k].error <= c.error) return;
        std::copy(row + k + 1, row + kept, row + k);
        --kept;
        break;
      }
      if (kept == width && row[kept - 1].error <= c.error) return;
      int k = std::min(kept, width - 1);
      for (; k > 0 && row[k - 1].error > c.error; --k) row[k] = row[k - 1];
      row[k] = c;
      kept = std::min(kept + 1, width);
    };
    const std::int32_t target = samples[i];
    for (int p = 0; p < alive; ++p) {
      const Path& from = previous[p];
      const std::int32_t base = (c1 * from.h1 + c2 * from.h2 + 128) >> 8;
      // The two nibbles whose samples lie either side of the target.
      const std::int32_t below = (target - base) >> bits;
      const std::int32_t low = std::clamp(below, -8, 7);
      const std::int32_t high = std::clamp(below + 1, -8, 7);
      for (std::int32_t n = low; n <= high; ++n) {
        const std::int32_t x = Clamp16(n * (1 << bits) + base);
        const std::int64_t d = x - target;
        offer({from.error + d * d, x, from.h1, p,
               static_cast<unsigned char>(static_cast<unsigned>(n) & 0x0F)});
      }
    }
    if (row[0].error >= limit) return false;
    alive = kept;
    previous = row;
  }
  const Path& best = count > 0 ? paths[count - 1][0] : root;
  trial.error = best.error;
  trial.filter = filter;
  trial.shift = shift;
  trial.h1 = best.h1;
  trial.h2 = best.h2;
  for (int i = count - 1, p = 0; i >= 0; --i) {
    trial.nibbles[i] = paths[i][p].nibble;
    p = paths[i][p].parent;
  }
  return true;
}

// The plain choice for one filter and shift: each sample's nearest nibble. With steps of
// at least 256, a nibble n decodes to n·q plus the prediction shifted down, q = 2^(12 − s),
// so the nearest nibble is the rounded quotient. Gives up once the error reaches `limit`.
bool Greedy(const std::int16_t* samples, int count, int filter, int shift, EaXaHistory start,
            std::int64_t limit, Trial& trial) {
  const std::int32_t c1 = kEaXaFilters[filter][0];
  const std::int32_t c2 = kEaXaFilters[filter][1];
  const int bits = 12 - shift;
  const std::int32_t half = (1 << bits) >> 1;
  std::int32_t h1 = start.h1, h2 = start.h2;
  std::int64_t error = 0;
  for (int i = 0; i < count; ++i) {
    const std::int32_t base = (c1 * h1 + c2 * h2 + 128) >> 8;
    const std::int32_t target = samples[i];
    const std::int32_t n = std::clamp((target - base + half) >> bits, -8, 7);
    const std::int32_t x = Clamp16(n * (1 << bits) + base);
    const std::int64_t d = x - target;
    error += d * d;
    if (error >= limit) return false;
    trial.nibbles[i] = static_cast<unsigned char>(n & 0x0F);
    h2 = h1;
    h1 = x;
  }
  trial.error = error;
  trial.filter = filter;
  trial.shift = shift;
  trial.h1 = h1;
  trial.h2 = h2;
  return true;
}

// The shift whose steps just cover the largest difference between each input sample and
// the filter's prediction from the input itself: a good first guess to bound the search.
int GuessShift(const std::int16_t* samples, int count, int filter, EaXaHistory start) {
  const std::int32_t c1 = kEaXaFilters[filter][0];
  const std::int32_t c2 = kEaXaFilters[filter][1];
  std::int32_t h1 = start.h1, h2 = start.h2, largest = 0;
  for (int i = 0; i < count; ++i) {
    const std::int32_t residual = samples[i] - ((c1 * h1 + c2 * h2) >> 8);
    largest = std::max(largest, residual < 0 ? -residual : residual);
    h2 = h1;
    h1 = samples[i];
  }
  int shift = 12;
  while (shift > 0 && (7 << (12 - shift)) < largest) --shift;
  return shift;
}

}  // namespace

void EncodeEaXaFrame(std::span<const std::int16_t> samples, EaXaHistory& history,
                     unsigned char* frame) {
  const int count = static_cast<int>(std::min<std::size_t>(samples.size(), kEaXaFrameSamples));
  // Every filter and shift with the plain choice, the best few kept; each search gives up as
  // soon as it cannot enter the shortlist. The guessed shifts go first to set that bound.
  Trial shortlist[kShortlist];
  Trial trial;
  auto consider = [&](int filter, int shift) {
    if (!Greedy(samples.data(), count, filter, shift, history, shortlist[kShortlist - 1].error,
                trial))
      return;
    int k = kShortlist - 1;
    while (k > 0 && shortlist[k - 1].error > trial.error) {
      shortlist[k] = shortlist[k - 1];
      --k;
    }
    shortlist[k] = trial;
  };
  int guesses[4];
  for (int filter = 0; filter < 4; ++filter) {
    guesses[filter] = GuessShift(samples.data(), count, filter, history);
    consider(filter, guesses[filter]);
  }
  for (int filter = 0; filter < 4; ++filter)
    for (int shift = 0; shift <= 12; ++shift)
      if (shift != guesses[filter]) consider(filter, shift);

  // The best pair again with the beam.
  Trial best = shortlist[0];
  for (const Trial& candidate : shortlist) {
    if (candidate.error == 0 || candidate.error == std::numeric_limits<std::int64_t>::max())
      continue;
    if (Search(samples.data(), count, candidate.filter, candidate.shift, history, kBeam,
               best.error, trial))
      best = trial;
  }
  if (count == 0) best = Trial{0, 0, 0, history.h1, history.h2, {}};

  frame[0] = static_cast<unsigned char>(best.filter << 4 | best.shift);
  for (int i = 0; i < kEaXaFrameSamples / 2; ++i) {
    const unsigned hi = 2 * i < count ? best.nibbles[2 * i] : 0;
    const unsigned lo = 2 * i + 1 < count ? best.nibbles[2 * i + 1] : 0;
    frame[1 + i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  history.h1 = best.h1;
  history.h2 = best.h2;
}

}  // namespace sound
