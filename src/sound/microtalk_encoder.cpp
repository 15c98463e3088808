#include "sound/microtalk_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "sound/microtalk_rate_control.h"
#include "sound/portable_math.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

constexpr int kSub = kMicroTalkSubframeSamples;
constexpr int kOrder = 12;
constexpr int kMaxLag = 216;   // lags whose whole vector lies in the history
constexpr int kMaxValue = 40;  // the largest excitation value the search writes
// The pitch lags of least error each coded with its fixed excitation, the cheaper kept: the lag
// of least error alone is not always the one that leaves the excitation least to pay for. Two
// against one, chosen on the training half: segSNR and fwSegSNR 0.07 dB up at 10:1, 0.1 dB at
// 5:1, for about half the speed; three gave 0.03 dB more at a third of it.
constexpr int kPitchCandidates = 2;
// The perceptual weighting A(z/g1) / A(z/g2) · S(z) (· T(z) at full band), g1 near 1 in both
// variants so that the noise follows the formants (of a high voice above all). At half band g2
// is a little nearer 1: a flatter weighting, which spends less of the innovation on the
// waveform's details and more on the band levels (on the corpus, fwSegSNR 0.1 dB up for
// segSNR 0.1 dB down).
constexpr double kGammaHalf[2] = {0.96, 0.65};
constexpr double kGammaFull[2] = {0.96, 0.6};
// S(z) = (1 - b z^-1) / (1 - a z^-1), {a, b}: a shelf that weighs the error below about
// 150 Hz up to 10 dB (half band) or 14 dB (full band) more. The LPC envelope does not fall
// below a voice's fundamental, so without it the coding noise gathers there, where the
// speech has almost nothing.
constexpr double kShelfHalf[2] = {0.99, 0.97};
constexpr double kShelfFull[2] = {0.99, 0.95};
// T(z) = (1 + b z^-1) / (1 + a z^-1), {a, b}, at full band only: the error weighs 7 dB less
// near 11 kHz than at the lowest frequencies, so that less of the noise goes to the formants
// between 1 and 3 kHz of a high voice and more to the top band, where the per-band measures
// forgive it.
constexpr double kTiltFull[2] = {0.3, 0.6};
constexpr int kMemory = kOrder + 2;  // the weighting's memory: A(z/g1), A(z/g2), S(z), T(z)
// White noise added under the spectrum before the LPC: a little for the weighting, which
// follows the spectrum closely; more for the synthesis filter, which is made smoother (about
// 40 dB of dynamic range) so that a loud, sharply resonant frame keeps a gain small enough
// for the excitation's coarsest steps, and rings less into the next frame.
constexpr double kWeightingNoise = 1.0001;
constexpr double kSynthesisNoise = 1.01;
// The search's first guess at the fixed gain: the unquantised excitation's RMS over this.
constexpr double kKappa = 1.2;
// The interpolation of the uncoded phase (the decoder's constants, as doubles).
constexpr double kC1 = 0.597385943;
constexpr double kC3 = 0.114591561;
constexpr double kC5 = 0.0180326793;

// Bits of each value's code in each model (|value| 0 ... 6), and of the escape code.
constexpr int kValueBits[2][7] = {{2, 2, 4, 5, 6, 7, 8}, {2, 3, 3, 4, 5, 6, 7}};
constexpr int kEscapeBits[2] = {8, 7};

int ValueBits(int model, int value) {
  const int size = value < 0 ? -value : value;
  if (size <= 6) return kValueBits[model][size];
  return kEscapeBits[model] + (size - 7) + 2;
}
int NextModel(int value) { return value >= 2 || value <= -2 ? 1 : 0; }

// Writes (when `out` is given) and counts the bits of one subframe's coded values.
int PutPulses(const int* values, int n, bool multipulse, MicroTalkBitWriter* out) {
  int bits = 0;
  auto put = [&](std::uint32_t v, int count) {
    bits += count;
    if (out) out->Put(v, count);
  };
  if (!multipulse) {
    for (int i = 0; i < n; ++i) {
      if (values[i] == 0)
        put(0, 1);
      else
        put(values[i] > 0 ? 3u : 1u, 2);  // "11" +2, "10" -2 (first bit lowest)
    }
    return bits;
  }
  int model = 0;
  for (int i = 0; i < n;) {
    const int v = values[i];
    if (v == 0) {
      int run = 0;
      while (i + run < n && values[i + run] == 0) ++run;
      // A zero run costs its code and 6 bits; single zeros 2 bits each.
      if (run >= (model == 0 ? 8 : 7)) {
        const int length = std::min(run, 70);
        const MicroTalkCode code = MicroTalkPulseCode(model, kMicroTalkZeroRun);
        put(code.bits, code.length);
        put(static_cast<std::uint32_t>(length - 7), 6);
        i += length;
        model = 0;
        continue;
      }
    }
    const int size = v < 0 ? -v : v;
    int next = 0;
    if (size <= 6) {
      const MicroTalkCode code = MicroTalkPulseCode(model, v, &next);
      put(code.bits, code.length);
    } else {
      const MicroTalkCode code = MicroTalkPulseCode(model, kMicroTalkEscape, &next);
      put(code.bits, code.length);
      for (int k = 7; k < size; ++k) put(1, 1);
      put(0, 1);
      put(v > 0 ? 1u : 0u, 1);
    }
    model = next;
    ++i;
  }
  return bits;
}

// The nearest table index to a reflection coefficient among indices `low` ... `high`.
int NearestIndex(double r, int low, int high) {
  int best = low;
  double bestDistance = 1e300;
  for (int i = low; i <= high; ++i) {
    const double distance = std::fabs(r - static_cast<double>(MicroTalkReflection(i)));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// A dot product in four interleaved partial sums (a fixed order, so the same on every build),
// which the processor can run in parallel.
double Dot(const double* a, const double* b, int n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// Φ = R^T R with R lower triangular (a Cholesky factorisation from the last index up), so
// that the values can be chosen first to last, each knowing those before it. `r` is n × n
// row-major; returns false when Φ is not positive definite.
void FactorFromEnd(const double* phi, int n, double* r) {
  // Worked in columns (c[i * n + k] = R[k][i]) so that the inner sums run over memory in
  // order; R is then written row by row.
  static thread_local double c[kSub * kSub];
  double ridge = 0;
  for (int i = 0; i < n; ++i) ridge += phi[i * n + i];
  ridge = ridge / n * 1e-9 + 1e-12;
  for (int j = n - 1; j >= 0; --j) {
    const double* cj = c + j * n;
    double diag = phi[j * n + j] + ridge;
    diag -= Dot(cj + j + 1, cj + j + 1, n - j - 1);
    const double root = std::sqrt(std::max(diag, ridge));
    c[j * n + j] = root;
    for (int i = 0; i < j; ++i) {
      const double* ci = c + i * n;
      c[i * n + j] = (phi[i * n + j] - Dot(ci + j + 1, cj + j + 1, n - j - 1)) / root;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) r[i * n + j] = c[j * n + i];
}

}  // namespace

MicroTalkBitRange MicroTalkFrameBitRange(MicroTalkVariant variant) {
  // Low: the fields and a frame of zero runs fit with room; high: beyond it the search
  // gains nothing the decoder can show.
  return variant == MicroTalkVariant::TenToOne ? MicroTalkBitRange{240, 1600}
                                               : MicroTalkBitRange{290, 3200};
}

int MicroTalkSilentFrameBits(MicroTalkVariant variant) {
  const bool halfBand = variant == MicroTalkVariant::TenToOne;
  const int values[kSub] = {};
  const int fields = 8 + 4 + 6 + (halfBand ? 2 : 0);
  return 4 * 6 + 8 * 5 +
         4 * (fields + PutPulses(values, halfBand ? kSub / 2 : kSub, true, nullptr));
}

double MicroTalkKbitsOf(int frameBits, std::uint32_t rate) {
  return frameBits * (rate / static_cast<double>(kMicroTalkFrameSamples) / 1000.0);
}

MicroTalkBitRange MicroTalkKeptBitRange(MicroTalkVariant variant) {
  // 548 and 901 bits a frame: 28.0 and 46.0 kbit/s at 22050 Hz (scripts/microtalk_low_rates.py;
  // at 27 and 44 kbit/s a clip's level falls by more than 1 dB).
  const MicroTalkBitRange frame = MicroTalkFrameBitRange(variant);
  return {variant == MicroTalkVariant::TenToOne ? 548 : 901, frame.high};
}

MicroTalkRateOutOfRange::MicroTalkRateOutOfRange(MicroTalkVariant variant, std::uint32_t rate,
                                                 double asked, double low, double high)
    : ToolError(platform::ErrorKind::Refused, "MicroTalk rate out of range"),
      variant(variant),
      rate(rate),
      asked(asked),
      low(low),
      high(high) {}

int MicroTalkFrameBitsWithin(MicroTalkVariant variant, double kbits, std::uint32_t rate) {
  const MicroTalkBitRange range = MicroTalkKeptBitRange(variant);
  const double bits = kbits / MicroTalkKbitsOf(1, rate);
  if (!(bits >= range.low)) return range.low;  // NaN too
  if (bits > range.high) return range.high;
  return static_cast<int>(std::lround(bits));
}

int MicroTalkFrameBits(MicroTalkVariant variant, double kbits, std::uint32_t rate) {
  const MicroTalkBitRange range = MicroTalkKeptBitRange(variant);
  const double perBit = MicroTalkKbitsOf(1, rate);
  const double bits = kbits / perBit;
  if (!(bits >= range.low && bits <= range.high)) {
    throw MicroTalkRateOutOfRange(variant, rate, kbits, std::ceil(range.low * perBit * 10) / 10,
                                  std::floor(range.high * perBit * 10) / 10);
  }
  return MicroTalkFrameBitsWithin(variant, kbits, rate);
}

MicroTalkHeader MicroTalkHeaderFor(MicroTalkVariant variant) {
  MicroTalkHeader header;
  header.halfBand = variant == MicroTalkVariant::TenToOne;
  header.t = 8;
  // The fixed gains run from 16 up by 9.2 % a step to about 4,900. Real banks' streams use
  // 64 up by 6.8 % (G = 7, M = 28) to about the same top; the lower start lets a loud but
  // strongly resonant frame, whose excitation is small, be coded with pulses rather than
  // none, and lets a recording's quiet noise floor take the bits the rate control gives it.
  header.g = 1;
  header.m = 52;
  return header;
}

void MicroTalkBitWriter::Put(std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i, ++bits_) {
    if ((bits_ & 7) == 0) bytes_.push_back(0);
    if (value >> i & 1u) bytes_.back() |= static_cast<unsigned char>(1u << (bits_ & 7));
  }
}

struct MicroTalkEncoder::State {
  explicit State(MicroTalkRateControl control) : rate(std::move(control)) {}

  MicroTalkHeader header;
  MicroTalkSynthesis synthesis;
  MicroTalkRateControl rate;
  double window[kBefore + kMicroTalkFrameSamples + kAfter];
  double lagWindow[kOrder + 1];
  // The weighting filter's memory over the coding error, newest first.
  double errorIn[kMemory] = {};
  double errorOut[kMemory] = {};

  // Per frame.
  double weightNum[kOrder + 1];
  double weightDen[kOrder + 1];
  double h[kSub];  // impulse response of the weighted synthesis filter
  double lambda = 0;

  void Analyse(const float* signal, double* predictor, int* index) const;
  void Weight(const double* in, double* out, double* memIn, double* memOut) const;
  double EncodeSubframe(const float* signal, int s, bool multipulse, MicroTalkSubframe& sub,
                        std::vector<int>& values);
  void Target(const float* signal, int first, double* target) const;
  struct PitchCandidate {
    int lag = 0;
    int gain = 0;  // the step, 0 ... 15
    double error = 0;
    double filtered[kSub] = {};
  };
  int SearchPitch(const double* target, int first, PitchCandidate* candidates) const;
  int NearestGain(double wanted, double halve) const;
  double SearchInnovation(const double* rest, double restEnergy, double scale, double highShare,
                          bool multipulse, MicroTalkSubframe& sub, std::vector<int>& values) const;
  double CodeFrame(const float* signal, const int* index, MicroTalkBitWriter& frame,
                   std::int16_t* decoded);
};

MicroTalkEncoder::MicroTalkEncoder(MicroTalkVariant variant, MicroTalkRateControl rate)
    : state_(std::make_unique<State>(std::move(rate))) {
  State& st = *state_;
  st.header = MicroTalkHeaderFor(variant);
  st.synthesis.SetHeader(st.header);
  constexpr int n = kBefore + kMicroTalkFrameSamples + kAfter;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; ++i) st.window[i] = 0.54 - 0.46 * PortableCos(2 * pi * i / (n - 1));
  for (int k = 0; k <= kOrder; ++k) {
    const double x = 2 * pi * 40.0 * k / 22050.0;
    st.lagWindow[k] = PortableExp(-0.5 * x * x);
  }
}

MicroTalkEncoder::~MicroTalkEncoder() = default;

void MicroTalkEncoder::WriteHeader(MicroTalkBitWriter& out) const {
  const MicroTalkHeader& h = state_->header;
  out.Put(h.halfBand ? 1 : 0, 1);
  out.Put(static_cast<std::uint32_t>(h.t), 4);
  out.Put(static_cast<std::uint32_t>(h.g), 4);
  out.Put(static_cast<std::uint32_t>(h.m), 6);
}

// The frame's LPC: autocorrelation of the windowed signal, lag-windowed, Levinson-Durbin.
// `predictor[1 ... 12]` (y[n] ≈ Σ predictor[k] y[n-k]) and the quantised table indices.
void MicroTalkEncoder::State::Analyse(const float* signal, double* predictor, int* index) const {
  constexpr int n = kBefore + kMicroTalkFrameSamples + kAfter;
  double w[n];
  const float* from = signal - kBefore;
  for (int i = 0; i < n; ++i) w[i] = from[i] * window[i];
  double r[kOrder + 1];
  for (int k = 0; k <= kOrder; ++k) {
    double sum = 0;
    for (int i = k; i < n; ++i) sum += w[i] * w[i - k];
    r[k] = sum * lagWindow[k];
  }
  // Levinson-Durbin with r[0] raised by `correction` (white noise under the spectrum): the
  // predictor coefficients (y[n] ≈ Σ a[k] y[n-k]) and the reflection coefficients.
  auto levinson = [&](double correction, double* a, double* reflection) {
    double alpha[kOrder + 1] = {1.0};
    if (r[0] > n * 1e-2) {
      double error = r[0] * correction;
      for (int i = 1; i <= kOrder; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += alpha[j] * r[i - j];
        const double k = std::clamp(-acc / error, -0.995, 0.995);
        double next[kOrder + 1];
        for (int j = 1; j < i; ++j) next[j] = alpha[j] + k * alpha[i - j];
        for (int j = 1; j < i; ++j) alpha[j] = next[j];
        alpha[i] = k;
        if (reflection) reflection[i - 1] = k;
        error *= 1 - k * k;
      }
    }
    for (int k = 1; k <= kOrder; ++k) a[k] = -alpha[k];
  };
  double reflection[kOrder] = {};
  double synthesis[kOrder + 1];
  levinson(kWeightingNoise, predictor, nullptr);
  levinson(kSynthesisNoise, synthesis, reflection);
  for (int k = 0; k < kOrder; ++k)
    index[k] = k < 4 ? NearestIndex(reflection[k], 0, 63) : NearestIndex(reflection[k], 16, 47);
}

// The weighting filter A(z/g1) / A(z/g2) · S(z) (· T(z) at full band) over 108 samples with
// its memory.
void MicroTalkEncoder::State::Weight(const double* in, double* out, double* memIn,
                                     double* memOut) const {
  const double* shelf = header.halfBand ? kShelfHalf : kShelfFull;
  for (int n = 0; n < kSub; ++n) {
    double v = in[n];
    for (int k = 1; k <= kOrder; ++k) v -= weightNum[k] * memIn[k - 1];
    for (int k = 1; k <= kOrder; ++k) v += weightDen[k] * memOut[k - 1];
    for (int k = kOrder - 1; k > 0; --k) {
      memIn[k] = memIn[k - 1];
      memOut[k] = memOut[k - 1];
    }
    memIn[0] = in[n];
    memOut[0] = v;
    const double shelved = v - shelf[1] * memIn[kOrder] + shelf[0] * memOut[kOrder];
    memIn[kOrder] = v;
    memOut[kOrder] = shelved;
    const double high = header.halfBand ? shelved
                                        : shelved + kTiltFull[1] * memIn[kOrder + 1] -
                                              kTiltFull[0] * memOut[kOrder + 1];
    memIn[kOrder + 1] = shelved;
    memOut[kOrder + 1] = high;
    out[n] = high;
  }
}

// Codes the frame with reflection indices `index` into `frame` and `decoded`, advancing the
// synthesis and the weighting memory; returns the frame's cost (distortion + lambda bits).
double MicroTalkEncoder::State::CodeFrame(const float* signal, const int* index,
                                          MicroTalkBitWriter& frame, std::int16_t* decoded) {
  const bool multipulse = index[0] < synthesis.Threshold();
  synthesis.BeginFrame(index);
  // The weighted synthesis filter's impulse response, with the frame's last stage filter.
  {
    const float* a = synthesis.StageFilter(3);
    double y[kSub];
    for (int n = 0; n < kSub; ++n) {
      double v = n == 0 ? 1.0 : 0.0;
      for (int k = 0; k < kOrder && k < n; ++k) v += a[k] * y[n - 1 - k];
      y[n] = v;
    }
    double memIn[kMemory] = {};
    double memOut[kMemory] = {};
    Weight(y, h, memIn, memOut);
  }
  for (int k = 0; k < 4; ++k) frame.Put(static_cast<std::uint32_t>(index[k]), 6);
  for (int k = 4; k < kOrder; ++k) frame.Put(static_cast<std::uint32_t>(index[k] - 16), 5);
  MicroTalkSubframe sub;
  std::vector<int> values;
  const int stride = header.halfBand ? 2 : 1;
  double cost = 0;
  for (int s = 0; s < 4; ++s) {
    cost += EncodeSubframe(signal, s, multipulse, sub, values);
    frame.Put(static_cast<std::uint32_t>(sub.lag), 8);
    frame.Put(static_cast<std::uint32_t>(sub.pitchGain), 4);
    frame.Put(static_cast<std::uint32_t>(sub.gainIndex), 6);
    if (header.halfBand) {
      frame.Put(static_cast<std::uint32_t>(sub.phase), 1);
      frame.Put(sub.otherPhaseZero ? 1 : 0, 1);
    }
    PutPulses(values.data(), kSub / stride, multipulse, &frame);
    synthesis.Excite(s, sub);
    std::int16_t* y = decoded + kSub * s;
    synthesis.Synthesize(kSub * s, kSub * (s + 1), y);
    double error[kSub];
    double weighted[kSub];
    for (int n = 0; n < kSub; ++n) error[n] = static_cast<double>(signal[kSub * s + n]) - y[n];
    Weight(error, weighted, errorIn, errorOut);
  }
  synthesis.EndFrame();
  return cost;
}

void MicroTalkEncoder::EncodeFrame(const float* signal, MicroTalkBitWriter& out,
                                   std::int16_t* decoded) {
  State& st = *state_;
  double predictor[kOrder + 1];
  int index[kOrder];
  st.Analyse(signal, predictor, index);
  const double* gamma = st.header.halfBand ? kGammaHalf : kGammaFull;
  double g1 = 1, g2 = 1;
  for (int k = 1; k <= kOrder; ++k) {
    g1 *= gamma[0];
    g2 *= gamma[1];
    st.weightNum[k] = predictor[k] * g1;
    st.weightDen[k] = predictor[k] * g2;
  }
  st.lambda = st.rate.Lambda();

  // The first coefficient's index also chooses the excitation: multipulse below the
  // threshold, coarse residual (values 0 and +-2 only) above. A frame whose coefficient
  // asks for the coarse residual is coded both ways, the second with the nearest index that
  // gives multipulse (index 0, value 0, for a coefficient near 0), and the cheaper kept.
  const MicroTalkSynthesis synthesis = st.synthesis;
  double errorIn[kMemory];
  double errorOut[kMemory];
  std::memcpy(errorIn, st.errorIn, sizeof errorIn);
  std::memcpy(errorOut, st.errorOut, sizeof errorOut);
  MicroTalkBitWriter frame;
  const double cost = st.CodeFrame(signal, index, frame, decoded);
  if (index[0] >= st.synthesis.Threshold()) {
    const double r0 = MicroTalkReflection(index[0]);
    int other[kOrder];
    std::copy(index, index + kOrder, other);
    other[0] = r0 > -0.2 ? 0 : st.synthesis.Threshold() - 1;
    const MicroTalkSynthesis coarse = st.synthesis;
    double coarseIn[kMemory];
    double coarseOut[kMemory];
    std::memcpy(coarseIn, st.errorIn, sizeof coarseIn);
    std::memcpy(coarseOut, st.errorOut, sizeof coarseOut);
    std::int16_t coarseDecoded[kMicroTalkFrameSamples];
    std::copy(decoded, decoded + kMicroTalkFrameSamples, coarseDecoded);
    st.synthesis = synthesis;
    std::memcpy(st.errorIn, errorIn, sizeof errorIn);
    std::memcpy(st.errorOut, errorOut, sizeof errorOut);
    MicroTalkBitWriter pulses;
    if (st.CodeFrame(signal, other, pulses, decoded) < cost) {
      frame = pulses;
    } else {
      st.synthesis = coarse;
      std::memcpy(st.errorIn, coarseIn, sizeof coarseIn);
      std::memcpy(st.errorOut, coarseOut, sizeof coarseOut);
      std::copy(coarseDecoded, coarseDecoded + kMicroTalkFrameSamples, decoded);
    }
  }

  st.rate.Spent(frame.Bits());
  for (std::uint64_t i = 0; i < frame.Bits(); ++i)
    out.Put(frame.Bytes()[i >> 3] >> (i & 7) & 1u, 1);
}

// The subframe's target: the signal less the synthesis filter's ringing, weighted with the
// memory of the coding error so far.
void MicroTalkEncoder::State::Target(const float* signal, int first, double* target) const {
  double y[kOrder];
  const float* past = synthesis.PastOutput();
  for (int k = 0; k < kOrder; ++k) y[k] = past[kOrder - 1 - k];
  double diff[kSub];
  for (int n = 0; n < kSub; ++n) {
    const int at = first + n;
    const float* a = synthesis.StageFilter(at < 12 ? 0 : at < 24 ? 1 : at < 36 ? 2 : 3);
    double v = 0;
    for (int k = 0; k < kOrder; ++k) v += a[k] * y[k];
    for (int k = kOrder - 1; k > 0; --k) y[k] = y[k - 1];
    y[0] = v;
    diff[n] = static_cast<double>(signal[at]) - v;
  }
  double memIn[kMemory];
  double memOut[kMemory];
  std::memcpy(memIn, errorIn, sizeof memIn);
  std::memcpy(memOut, errorOut, sizeof memOut);
  Weight(diff, target, memIn, memOut);
}

namespace {

// The share of the subframe's signal in the high band (5.5 to 11 kHz): what is left when each
// sample is interpolated from its neighbours with the decoder's half-band filter.
double HighBandShare(const float* signal, int first) {
  double all = 0, high = 0;
  for (int n = 0; n < kSub; ++n) {
    const float* x = signal + first + n;
    const double low = kC1 * (x[-1] + x[1]) - kC3 * (x[-3] + x[3]) + kC5 * (x[-5] + x[5]);
    all += static_cast<double>(x[0]) * x[0];
    high += (x[0] - low) * (x[0] - low);
  }
  return all > 0 ? std::min(1.0, high / all) : 0.0;
}

// Φ and d over all 108 positions: the correlations of the filtered unit pulses (`h` shifted)
// with each other and with `rest`.
void PulseCorrelations(const double* h, const double* rest, double* phi, double* d) {
  for (int delta = 0; delta < kSub; ++delta) {
    double sum = 0;
    for (int i = kSub - 1 - delta; i >= 0; --i) {
      sum += h[kSub - 1 - i] * h[kSub - 1 - i - delta];
      phi[i * kSub + i + delta] = sum;
      phi[(i + delta) * kSub + i] = sum;
    }
  }
  for (int i = 0; i < kSub; ++i) {
    double sum = 0;
    for (int n = i; n < kSub; ++n) sum += rest[n] * h[n - i];
    d[i] = sum;
  }
}

// The coded values' Φ (count × count) and d in one phase: Bᵀ Φ B and Bᵀ d, B the sparse map
// from values to pulses (each value's pulse, and with `interpolated` its share of the other
// phase's positions). Worked as T = Φ B, then Bᵀ T.
void CodedCorrelations(const double* phi, const double* d, int phase, int stride, int count,
                       bool interpolated, double* phiC, double* dC) {
  static thread_local double spreadPhi[kSub * kSub];
  int spread = 1;
  int offsets[11] = {0};
  double weights[11] = {1.0};
  if (interpolated) {
    const int o[] = {-5, -3, -1, 1, 3, 5};
    const double c[] = {kC5, -kC3, kC1, kC1, -kC3, kC5};
    for (int k = 0; k < 6; ++k) {
      offsets[spread] = o[k];
      weights[spread++] = c[k];
    }
  }
  for (int l = 0; l < count; ++l) {
    const int pl = phase + stride * l;
    double* row = spreadPhi + l * kSub;
    std::fill(row, row + kSub, 0.0);
    for (int b = 0; b < spread; ++b) {
      const int qb = pl + offsets[b];
      if (qb < 0 || qb >= kSub) continue;
      const double* column = phi + qb * kSub;  // Φ is symmetric
      for (int q = 0; q < kSub; ++q) row[q] += weights[b] * column[q];
    }
  }
  for (int k = 0; k < count; ++k) {
    const int pk = phase + stride * k;
    double sum = 0;
    for (int a = 0; a < spread; ++a) {
      const int q = pk + offsets[a];
      if (q >= 0 && q < kSub) sum += weights[a] * d[q];
    }
    dC[k] = sum;
    for (int l = k; l < count; ++l) {
      double acc = 0;
      for (int a = 0; a < spread; ++a) {
        const int q = pk + offsets[a];
        if (q >= 0 && q < kSub) acc += weights[a] * spreadPhi[l * kSub + q];
      }
      phiC[k * count + l] = acc;
      phiC[l * count + k] = acc;
    }
  }
}

// The unquantised solution of R^T R u = d, R from `FactorFromEnd`: w = R^-T d (returned in
// `w`), and the RMS of u over the `count` values. `reach` gets |w|², the part of the target
// the excitation reaches.
double Solve(const double* r, const double* dC, int count, double* w, double& reach) {
  reach = 0;
  for (int i = count - 1; i >= 0; --i) {
    double sum = dC[i];
    for (int k = i + 1; k < count; ++k) sum -= r[k * count + i] * w[k];
    w[i] = sum / r[i * count + i];
    reach += w[i] * w[i];
  }
  double u[kSub];
  double size = 0;
  for (int i = 0; i < count; ++i) {
    double sum = w[i];
    for (int j = 0; j < i; ++j) sum -= r[i * count + j] * u[j];
    u[i] = sum / r[i * count + i];
    size += u[i] * u[i];
  }
  return std::sqrt(size / count);
}

// One fixed gain `f`'s values, chosen first to last, each knowing those before it (the
// sequential nearest-point search against R), each value priced at `lambda` a bit of its code
// after the values before it. `f2`: f² times the distortion's scale. Returns the distortion.
double ChooseValues(const double* w, const double* r, int count, double f, double f2,
                    bool multipulse, double lambda, int* chosen) {
  double trial[kSub];
  double distortion = 0;
  int model = 0;
  for (int i = 0; i < count; ++i) {
    const double acc = w[i] / f - Dot(r + i * count, trial, i);
    const double rii = r[i * count + i];
    const double c = acc / rii;
    int choice = 0;
    double choiceCost = 1e300;
    auto consider = [&](int value) {
      const double res = acc - rii * value;
      const int b = multipulse ? ValueBits(model, value) : (value == 0 ? 1 : 2);
      const double cost = res * res * f2 + lambda * b;
      if (cost < choiceCost) {
        choiceCost = cost;
        choice = value;
      }
    };
    consider(0);
    if (multipulse) {
      // The value below c within the search's range, bounded before the conversion (a value
      // beyond an int's range has none); a NaN counts as the least.
      const int low = !(c > -kMaxValue) ? -kMaxValue
                      : c >= kMaxValue  ? kMaxValue
                                        : static_cast<int>(std::floor(c));
      if (low != 0) consider(low);
      if (low + 1 != 0 && low + 1 <= kMaxValue) consider(low + 1);
    } else {
      consider(2);
      consider(-2);
    }
    trial[i] = choice;
    chosen[i] = choice;
    const double res = acc - rii * choice;
    distortion += res * res * f2;
    if (multipulse) model = NextModel(choice);
  }
  return distortion;
}

}  // namespace

// Pitch: every lag 0 ... 216 with its best pitch gain, by the filtered past excitation (lag
// L + 1's vector is lag L's shifted by one sample). Keeps the `kPitchCandidates` lags of
// least error, least first (an earlier lag first among equals), with their filtered vectors;
// no pitch (lag 0, gain 0, a vector of 0s) when no lag lowers the error. Returns how many.
int MicroTalkEncoder::State::SearchPitch(const double* target, int first,
                                         PitchCandidate* candidates) const {
  const float* v = synthesis.Excitation();
  const int base = first + 216;
  double filtered[kSub];
  for (int n = 0; n < kSub; ++n) {
    double sum = 0;
    for (int j = 0; j <= n; ++j) sum += h[n - j] * v[base + j];
    filtered[n] = sum;
  }
  int kept = 0;
  for (int lag = 0; lag <= kMaxLag; ++lag) {
    if (lag > 0) {
      const double v0 = v[base - lag];
      for (int n = kSub - 1; n > 0; --n) filtered[n] = filtered[n - 1] + h[n] * v0;
      filtered[0] = h[0] * v0;
    }
    const double c = Dot(target, filtered, kSub);
    const double e = Dot(filtered, filtered, kSub);
    if (e <= 0 || c <= 0) continue;
    // The pitch gain's step, 0 ... 15. A correlation at least the vector's energy is the top
    // step; below it 15 c / e < 15, so the rounding never meets a ratio beyond a long's range
    // (a vector of almost no energy, after silence, gives ratios near infinity, whose
    // rounding C leaves unspecified and glibc and MinGW answer differently).
    const int p = c >= e ? 15 : static_cast<int>(std::lround(15 * c / e));
    const double gain = p / 15.0;
    const double error = gain * gain * e - 2 * gain * c;
    if (!(error < 0) || (kept == kPitchCandidates && !(error < candidates[kept - 1].error)))
      continue;
    int at = kept < kPitchCandidates ? kept++ : kept - 1;
    for (; at > 0 && error < candidates[at - 1].error; --at) candidates[at] = candidates[at - 1];
    candidates[at].lag = lag;
    candidates[at].gain = p;
    candidates[at].error = error;
    std::memcpy(candidates[at].filtered, filtered, sizeof filtered);
  }
  if (kept == 0) {
    candidates[0] = PitchCandidate{};
    kept = 1;
  }
  return kept;
}

// The fixed gain nearest `wanted` on a log scale (each gain times `halve`).
int MicroTalkEncoder::State::NearestGain(double wanted, double halve) const {
  auto distance = [&](int i) {
    return std::fabs(PortableLog(synthesis.Gain(i) * halve / std::max(wanted, 1e-9)));
  };
  int center = 0;
  double nearest = distance(0);
  for (int i = 1; i < 64; ++i) {
    const double d = distance(i);
    if (d < nearest) {
      center = i;
      nearest = d;
    }
  }
  return center;
}

// The fixed excitation of what the pitch left (`rest`, of energy `restEnergy`): at half band
// both phases, each with the other phase interpolated and then zero, the phase the target
// correlates with more first; for each, the fixed gains around the unquantised excitation's
// size, each with its values. Keeps in `sub` and `values` the choice of least cost
// (distortion + lambda bits, scaled by `scale`) and returns that cost.
double MicroTalkEncoder::State::SearchInnovation(const double* rest, double restEnergy,
                                                 double scale, double highShare, bool multipulse,
                                                 MicroTalkSubframe& sub,
                                                 std::vector<int>& values) const {
  static thread_local double phi[kSub * kSub];
  double d[kSub];
  PulseCorrelations(h, rest, phi, d);

  const bool halfBand = synthesis.HalfBand();
  const int count = halfBand ? kSub / 2 : kSub;
  const int stride = halfBand ? 2 : 1;
  static thread_local double phiC[kSub * kSub];
  static thread_local double r[kSub * kSub];
  double dC[kSub];
  double w[kSub];
  int chosen[kSub];
  double bestCost = 1e300;
  values.assign(static_cast<std::size_t>(count), 0);
  int bestPhase = 0;
  if (halfBand) {
    double even = 0, odd = 0;
    for (int i = 0; i < kSub; i += 2) {
      even += d[i] * d[i];
      odd += d[i + 1] * d[i + 1];
    }
    bestPhase = odd > even ? 1 : 0;
  }
  const int combos = halfBand ? 4 : 1;
  for (int combo = 0; combo < combos; ++combo) {
    const int phase = combo < 2 ? bestPhase : 1 - bestPhase;
    const bool zeroOther = !halfBand || (combo & 1) == 1;
    // A zero other phase leaves the low band's mirror image in the high band, whose level is
    // nearer the speech's high band than the interpolated phase's near silence; the waveform
    // error cannot see that, so it costs less (up to 30 %) the more of the subframe's signal
    // lies in the high band.
    const double preference = halfBand && zeroOther ? 1.0 - 0.3 * highShare : 1.0;
    CodedCorrelations(phi, d, phase, stride, count, !zeroOther, phiC, dC);
    FactorFromEnd(phiC, count, r);
    double reach = 0;
    const double size = Solve(r, dC, count, w, reach);
    const double halve = zeroOther ? 1.0 : 0.5;
    const int center = NearestGain(size / (multipulse ? kKappa : 1.5), halve);
    const double unreached = (restEnergy - reach) * scale;
    // Every second gain from below the centre to above it, on down while a smaller gain still
    // pays, then the neighbours of the best.
    double comboCost = 1e300;
    int comboBest = center;
    std::vector<bool> done(64, false);
    auto evaluate = [&](int gi) {
      if (gi < 0 || gi > 63 || done[static_cast<std::size_t>(gi)]) return;
      done[static_cast<std::size_t>(gi)] = true;
      const double f = synthesis.Gain(gi) * halve;
      const double distortion =
          ChooseValues(w, r, count, f, f * f * scale, multipulse, lambda, chosen);
      const int exact = PutPulses(chosen, count, multipulse, nullptr);
      const double cost = (distortion + unreached + lambda * exact) * preference;
      if (cost < comboCost) {
        comboCost = cost;
        comboBest = gi;
      }
      if (cost < bestCost) {
        bestCost = cost;
        sub.gainIndex = gi;
        sub.phase = halfBand ? phase : 0;
        sub.otherPhaseZero = zeroOther;
        std::copy(chosen, chosen + count, values.begin());
      }
    };
    int lowest = center - 12;
    for (int gi = center + 6; gi >= lowest; gi -= 2) evaluate(gi);
    while (comboBest <= lowest + 2 && lowest > 0) {
      lowest -= 2;
      evaluate(lowest);
    }
    const int around = comboBest;
    evaluate(around - 1);
    evaluate(around + 1);
  }
  return bestCost;
}

// Codes subframe `s`: its target, pitch, then the fixed excitation of what the pitch leaves.
// Sets `sub` (with its pulses) and the coded `values`; returns the subframe's cost.
double MicroTalkEncoder::State::EncodeSubframe(const float* signal, int s, bool multipulse,
                                               MicroTalkSubframe& sub, std::vector<int>& values) {
  const int first = kSub * s;
  double target[kSub];
  Target(signal, first, target);
  const double highShare = HighBandShare(signal, first);
  double energy = 0;
  for (double t : target) energy += t * t;
  const double scale = 1.0 / std::max(energy, kSub * 4.0);

  // Each pitch candidate with the fixed excitation of what it leaves; the least cost kept.
  PitchCandidate candidates[kPitchCandidates];
  const int found = SearchPitch(target, first, candidates);
  double cost = 1e300;
  MicroTalkSubframe trial;
  std::vector<int> trialValues;
  for (int k = 0; k < found; ++k) {
    const PitchCandidate& pitch = candidates[k];
    const double pitchGain = static_cast<float>(pitch.gain) / 15.0f;
    double rest[kSub];
    double restEnergy = 0;
    for (int n = 0; n < kSub; ++n) {
      rest[n] = target[n] - pitchGain * pitch.filtered[n];
      restEnergy += rest[n] * rest[n];
    }
    const double tried =
        SearchInnovation(rest, restEnergy, scale, highShare, multipulse, trial, trialValues);
    if (tried < cost) {
      cost = tried;
      sub.lag = pitch.lag;
      sub.pitchGain = pitch.gain;
      sub.gainIndex = trial.gainIndex;
      sub.phase = trial.phase;
      sub.otherPhaseZero = trial.otherPhaseZero;
      values.swap(trialValues);
    }
  }
  std::fill(std::begin(sub.pulses), std::end(sub.pulses), 0.0f);
  const int stride = synthesis.HalfBand() ? 2 : 1;
  for (std::size_t k = 0; k < values.size(); ++k)
    sub.pulses[sub.phase + stride * static_cast<int>(k)] = static_cast<float>(values[k]);
  return cost;
}

}  // namespace sound
