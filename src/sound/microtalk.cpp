/*
 * Decodes one channel of MicroTalk speech, block by block, into 16-bit samples. `DecodeBlock`
 * finds each frame's bits; `DecodeFrame` reads the filter indices and four subframes of pulses,
 * which `MicroTalkSynthesis` turns into an excitation signal and then passes through a 12th-order
 * recursive filter. The excitation, reflection coefficients and past outputs carry over between
 * frames and blocks, so a channel's blocks must be decoded in order. The stream header is read
 * once per channel, before its first frame. Bits that run out raise `DamagedSound`.
 */
#include "sound/microtalk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "sound/sound_error.h"

namespace sound {

namespace {

constexpr int kSubframe = kMicroTalkSubframeSamples;
constexpr int kHistory = kMicroTalkHistory;

// Constants are given as bit patterns so that each is one exact binary32 value, with no decimal
// conversion in between.
float Bits(std::uint32_t hex) { return std::bit_cast<float>(hex); }

// The reflection coefficient table: index 32 + i holds the negative of index 32 - i.
const std::array<float, 64> kReflection = [] {
  static constexpr std::uint32_t kUpper[31] = {
      0x3D534CE4, 0x3DD34D6A, 0x3E1E79EE, 0x3E534D27, 0x3E841052, 0x3E9E79EE, 0x3EB8E38A,
      0x3ED34D27, 0x3EEDB6E5, 0x3F041041, 0x3F11450F, 0x3F1E79EE, 0x3F2BAEBC, 0x3F32D82C,
      0x3F39729B, 0x3F400CFA, 0x3F46A769, 0x3F4D41D9, 0x3F53DC38, 0x3F5A76A7, 0x3F611117,
      0x3F67AB75, 0x3F6E45E5, 0x3F739E7C, 0x3F75450F, 0x3F76EBB3, 0x3F789247, 0x3F7A38EB,
      0x3F7BDF7F, 0x3F7D8612, 0x3F7F2CB6};
  std::array<float, 64> table{};
  // Entries 0 and 32 are not set here and stay 0; setting the top bit gives the negative value.
  for (int i = 1; i <= 31; ++i) {
    table[32 + i] = Bits(kUpper[i - 1]);
    table[32 - i] = Bits(kUpper[i - 1] | 0x80000000u);
  }
  return table;
}();

// One entry of a multipulse prefix-code table, looked up by the next 8 bits.
enum class Pulse : unsigned char { Value, Escape, ZeroRun };
// `value` counts only for the kind `Value`; for the other two, further bits tell the size or the
// run length.
struct Code {
  unsigned char length = 0;
  Pulse kind = Pulse::Value;
  signed char value = 0;
  unsigned char next = 0;  // the model for the next code
};
using CodeTable = std::array<Code, 256>;

struct CodeText {
  const char* bits;  // in the order they are read
  Pulse kind;
  int value;
  int next;
};

constexpr Pulse V = Pulse::Value;
// The first index is the model. A magnitude of 2 or more, or an escape, leads to model 1, where
// large values have shorter codes; 0, ±1 and a zero run lead back to model 0. In each model the
// codes leave no bit pattern unused, and none is longer than 8 bits.
constexpr CodeText kCodeTexts[2][15] = {{{"00", V, 0, 0},
                                         {"10", V, 1, 0},
                                         {"01", V, -1, 0},
                                         {"1100", V, -2, 1},
                                         {"1101", V, 2, 1},
                                         {"11100", V, -3, 1},
                                         {"11101", V, 3, 1},
                                         {"111100", V, -4, 1},
                                         {"111101", V, 4, 1},
                                         {"1111100", V, -5, 1},
                                         {"1111101", V, 5, 1},
                                         {"11111100", V, -6, 1},
                                         {"11111101", V, 6, 1},
                                         {"11111110", Pulse::Escape, 0, 1},
                                         {"11111111", Pulse::ZeroRun, 0, 0}},
                                        {{"00", V, 0, 0},
                                         {"010", V, -1, 0},
                                         {"011", V, 1, 0},
                                         {"100", V, -2, 1},
                                         {"101", V, 2, 1},
                                         {"1100", V, -3, 1},
                                         {"1101", V, 3, 1},
                                         {"11100", V, -4, 1},
                                         {"11101", V, 4, 1},
                                         {"111100", V, -5, 1},
                                         {"111101", V, 5, 1},
                                         {"1111100", V, -6, 1},
                                         {"1111101", V, 6, 1},
                                         {"1111110", Pulse::Escape, 0, 1},
                                         {"1111111", Pulse::ZeroRun, 0, 0}}};

// The code's bits, the first read in bit 0.
unsigned PatternOf(const char* bits, unsigned length) {
  // The text "1100" gives 3, because its first two characters land in bits 0 and 1.
  unsigned pattern = 0;
  for (unsigned i = 0; i < length; ++i) pattern |= (bits[i] == '1' ? 1u : 0u) << i;
  return pattern;
}

CodeTable MakeTable(const CodeText (&codes)[15]) {
  CodeTable table{};
  for (const CodeText& c : codes) {
    const unsigned length = static_cast<unsigned>(std::strlen(c.bits));
    const unsigned pattern = PatternOf(c.bits, length);
    // A code shorter than 8 bits fills each slot whose low bits match it, whatever follows: "1100"
    // has the pattern 3 and takes the 16 slots 3, 19, 35 and so on.
    for (unsigned rest = 0; rest < (256u >> length); ++rest) {
      table[pattern | rest << length] = {static_cast<unsigned char>(length), c.kind,
                                         static_cast<signed char>(c.value),
                                         static_cast<unsigned char>(c.next)};
    }
  }
  return table;
}

const CodeTable kModels[2] = {MakeTable(kCodeTexts[0]), MakeTable(kCodeTexts[1])};

[[noreturn]] void BitsRunOut() { throw DamagedSound("its bits run out"); }

// The filter coefficients a[0..11] from the reflection coefficients r, in the exact order
// of the reference arithmetic (every line one binary32 rounding).
void FilterOf(const float* r, float* a) {
  float u[12];
  float h[12];
  u[0] = 1.0f;
  // The lattice filter's state just after a unit impulse has entered it from rest.
  for (int k = 0; k < 11; ++k) u[k + 1] = r[k];
  for (int i = 0; i < 12; ++i) {
    float y = -(r[11] * u[11]);
    // Runs downwards so that u[k] is read before the next pass overwrites it.
    for (int k = 10; k >= 0; --k) {
      const float ru = r[k] * u[k];
      y = y - ru;
      const float yr = y * r[k];
      u[k + 1] = yr + u[k];
    }
    u[0] = y;
    h[i] = y;
    // h is now the impulse response of the lattice. Taking away what the earlier coefficients
    // already account for leaves a[i], so that the direct form used in `Synthesize` has the same
    // response. This needs a[0..i-1] to be finished.
    for (int k = 0; k < i; ++k) {
      const float ha = h[i - 1 - k] * a[k];
      y = y - ha;
    }
    a[i] = y;
  }
}

}  // namespace

// Looks a symbol up in the same texts the decoding tables are built from, so both directions
// agree. In model 0 the symbol -2 gives the pattern 3, 4 bits long, and sets `next` to 1. A value
// beyond ±6 has no code of its own: the result is then value-initialised and `next` is left
// untouched.
MicroTalkCode MicroTalkPulseCode(int model, int symbol, int* next) {
  for (const CodeText& c : kCodeTexts[model]) {
    const bool match = symbol == kMicroTalkEscape    ? c.kind == Pulse::Escape
                       : symbol == kMicroTalkZeroRun ? c.kind == Pulse::ZeroRun
                                                     : c.kind == Pulse::Value && c.value == symbol;
    if (!match) continue;
    if (next) *next = c.next;
    const unsigned length = static_cast<unsigned>(std::strlen(c.bits));
    return {PatternOf(c.bits, length), static_cast<int>(length)};
  }
  return {};
}

// The index must be 0 to 63; it is not checked here.
float MicroTalkReflection(int index) { return kReflection[static_cast<std::size_t>(index)]; }

/// Bits from the least significant of each byte up, over one channel's bytes of a block;
/// a read past the end raises damage (bits looked at but not used do not count).
class MicroTalkChannel::BitReader {
 public:
  BitReader(const unsigned char* data, std::size_t size, std::size_t startByte)
      : data_(data),
        size_(size),
        end_(std::uint64_t{size} * 8),
        at_(std::uint64_t{startByte} * 8) {}

  /// The next 32 bits, first bit lowest; zeros past the end.
  std::uint32_t Peek() const {
    const std::uint64_t byte = at_ >> 3;
    std::uint64_t v = 0;
    // Eight bytes are loaded because up to 7 bits are shifted out at the end, which still leaves
    // more than the 32 needed. Near the end the bytes are gathered singly, so nothing past the
    // data is read.
    if (byte + 8 <= size_) {
      const unsigned char* p = data_ + byte;
      for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    } else {
      for (std::uint64_t i = 0; byte + i < size_ && i < 8; ++i)
        v |= std::uint64_t{data_[byte + i]} << (8 * i);
    }
    return static_cast<std::uint32_t>(v >> (at_ & 7));
  }
  void Skip(unsigned count) {
    // The position moves before the check, so a reader that has thrown must not be used further.
    at_ += count;
    if (at_ > end_) BitsRunOut();
  }
  unsigned Read(unsigned count) {
    // `count` must be below 32 for the shift to be defined. Zeros peeked past the end never reach
    // the caller, since `Skip` throws first.
    const unsigned value = Peek() & ((1u << count) - 1);
    Skip(count);
    return value;
  }
  /// The byte after the last bit read.
  std::uint64_t NextByte() const { return (at_ + 7) >> 3; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::uint64_t end_;
  std::uint64_t at_;
};

MicroTalkChannel::MicroTalkChannel(bool pcmFrames) : pcmFrames_(pcmFrames) {}

std::int16_t MicroTalkSample(float y) {
  // The conversion below cuts towards zero, so adding half with the sign of y rounds halves away
  // from zero: 2.5 gives 3 and -2.5 gives -3.
  const float v = y >= 0.0f ? y + 0.5f : y - 0.5f;
  // A conversion of a value outside the 32-bit range is undefined in C++; the reference's
  // conversion gives the lowest 32-bit value there (and for not-a-number), clamped below.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return -32768;
  const std::int32_t i = static_cast<std::int32_t>(v);
  return static_cast<std::int16_t>(i > 32767 ? 32767 : i < -32768 ? -32768 : i);
}

void MicroTalkSynthesis::SetHeader(const MicroTalkHeader& header) {
  halfBand_ = header.halfBand;
  // t comes from 4 bits, so the threshold lies between 17 and 32. `DecodeFrame` compares the first
  // filter index with it to choose the pulse coding.
  threshold_ = 32 - header.t;
  const float mThousandths = static_cast<float>(header.m) * Bits(0x3A83126F);  // 0.001f
  const float ratio = Bits(0x3F851EB8) + mThousandths;                         // 1.04f + ...
  gains_[0] = static_cast<float>(8 * (header.g + 1));
  // The gains form a geometric series of 64 steps, one for each 6-bit gain index. Repeated
  // multiplication rounds at every step, so computing a power directly could give different bits.
  for (int i = 1; i < 64; ++i) gains_[i] = gains_[i - 1] * ratio;
}

// Moves the reflection coefficients from the last frame's values to this frame's in four equal
// steps and makes one filter for each. From 0 to 0.8 the stages use about 0.2, 0.4, 0.6 and 0.8.
// The end values stay as the next frame's start, so this must run once per frame, before
// `Synthesize`.
void MicroTalkSynthesis::BeginFrame(const int* index) {
  float step[12];
  for (int k = 0; k < 12; ++k) {
    const float diff = kReflection[static_cast<std::size_t>(index[k])] - reflection_[k];
    step[k] = diff * 0.25f;
  }
  for (int stage = 0; stage < 4; ++stage) {
    for (int k = 0; k < 12; ++k) reflection_[k] = reflection_[k] + step[k];
    FilterOf(reflection_, filters_[stage]);
  }
}

void MicroTalkSynthesis::Excite(int s, MicroTalkSubframe& sub) {
  float* e = sub.pulses;
  float gain = gains_[sub.gainIndex];
  const float pitchGain = static_cast<float>(sub.pitchGain) / Bits(0x41700000);  // / 15.0f
  // In half-band mode only every second position is coded. Unless the stream says the others are
  // zero, they are interpolated here from coded neighbours 1, 3 and 5 places away, with 0 beyond
  // the subframe's ends.
  if (halfBand_ && !sub.otherPhaseZero) {
    const float c1 = Bits(0x3F18EE49);
    const float c3 = Bits(0x3DEAAEFB);
    const float c5 = Bits(0x3C93B945);
    auto at = [&](int q) { return q >= 0 && q < kSubframe ? e[q] : 0.0f; };
    // Starts on the parity that was not coded. The neighbours are an odd distance away and so are
    // coded positions, which is why writing in place does not disturb later sums.
    for (int q = 1 - sub.phase; q < kSubframe; q += 2) {
      const float s5 = at(q - 5) + at(q + 5);
      const float s3 = at(q - 3) + at(q + 3);
      const float s1 = at(q - 1) + at(q + 1);
      const float t5 = s5 * c5;
      const float t3 = s3 * c3;
      const float t1 = s1 * c1;
      const float d = t5 - t3;
      e[q] = d + t1;
    }
    gain = gain * 0.5f;
  }
  // The adaptive codebook: V = the past excitation followed by this frame's.
  float* v = excitation_;
  for (int j = 0; j < kSubframe; ++j) {
    // The index counts from the start of the past excitation. A long lag in the first subframe
    // would point before it: lag 250 gives 216 - 250 = -34 for j = 0, so the first 34 samples all
    // use entry 0.
    int idx = kSubframe * s + 216 - sub.lag + j;
    if (idx < 0) idx = 0;
    const float fixed = gain * e[j];
    const float pitch = pitchGain * v[idx];
    v[kHistory + kSubframe * s + j] = fixed + pitch;
  }
}

// Makes the samples from `from` up to but not including `to`, with the first at out[0]. A frame
// can be made in consecutive pieces, because the past outputs are saved at the end and the stage
// is found from the position: starting at 20, stage 0 does nothing and stage 1 begins at once.
void MicroTalkSynthesis::Synthesize(int from, int to, std::int16_t* out) {
  // The 12 past outputs in registers, y[0] the newest: the chain of additions that makes each
  // output is the decoder's critical path, so no store and reload lies on it.
  float y[12];
  for (int k = 0; k < 12; ++k) y[k] = pastOutput_[11 - k];
  const float* x = excitation_ + kHistory;
  // The first three filters serve 12 samples each, the fourth all the rest of the frame.
  static constexpr int kStageEnd[4] = {12, 24, 36, kMicroTalkFrameSamples};
  int n = from;
  for (int stage = 0; stage < 4; ++stage) {
    const float* a = filters_[stage];
    for (; n < kStageEnd[stage] && n < to; ++n) {
      float acc = x[n];
      for (int k = 0; k < 12; ++k) {
        const float term = a[k] * y[k];
        acc = acc + term;
      }
      for (int k = 11; k > 0; --k) y[k] = y[k - 1];
      // The unrounded, unclamped value is fed back; rounding and clamping affect only the sample
      // written out.
      y[0] = acc;
      out[n - from] = MicroTalkSample(acc);
    }
  }
  for (int k = 0; k < 12; ++k) pastOutput_[11 - k] = y[k];
}

void MicroTalkSynthesis::EndFrame() {
  // Keeps the newest `kHistory` excitation values as the next frame's past. It must follow
  // `Synthesize`, which still reads this frame's excitation from its old place; `memmove` allows
  // the two ranges to overlap.
  std::memmove(excitation_, excitation_ + kMicroTalkFrameSamples, kHistory * sizeof(float));
}

void MicroTalkChannel::ReadStreamHeader(BitReader& bits) {
  MicroTalkHeader header;
  // The fields take 1 + 4 + 4 + 6 = 15 bits in this order, and the first frame follows directly
  // with no alignment.
  header.halfBand = bits.Read(1) == 1;
  header.t = static_cast<int>(bits.Read(4));
  header.g = static_cast<int>(bits.Read(4));
  header.m = static_cast<int>(bits.Read(6));
  synthesis_.SetHeader(header);
  headerRead_ = true;
}

void MicroTalkChannel::DecodeSubframe(BitReader& bits, bool multipulse, MicroTalkSubframe& sub) {
  sub.lag = static_cast<int>(bits.Read(8));
  sub.pitchGain = static_cast<int>(bits.Read(4));
  sub.gainIndex = static_cast<int>(bits.Read(6));
  sub.phase = 0;
  sub.otherPhaseZero = true;
  const bool halfBand = synthesis_.HalfBand();
  if (halfBand) {
    sub.phase = static_cast<int>(bits.Read(1));
    sub.otherPhaseZero = bits.Read(1) == 1;
  }
  const int stride = halfBand ? 2 : 1;
  std::fill(std::begin(sub.pulses), std::end(sub.pulses), 0.0f);
  // In half-band mode the phase picks even or odd positions; `i` then steps by 2 from there.
  float* coded = sub.pulses + sub.phase;
  if (multipulse) {
    // Each subframe starts again with model 0.
    int model = 0;
    int i = 0;
    while (i < kSubframe) {
      const Code& code = kModels[model][bits.Peek() & 0xFF];
      // Eight bits were looked at but only the code's own length is used up, so a short code at
      // the very end of the data is no error.
      bits.Skip(code.length);
      model = code.next;
      if (code.kind == Pulse::Value) {
        coded[i] = static_cast<float>(code.value);
        i += stride;
      } else if (code.kind == Pulse::Escape) {
        // The tables end at ±6, so escapes start at 7. Each 1 bit adds one, a 0 ends the count,
        // and the sign bit follows: 1, 1, 0, 1 gives +9. The loop ends even on damaged data,
        // because reading past the end throws.
        std::uint64_t size = 7;
        while (bits.Read(1) == 1) ++size;
        const float magnitude = static_cast<float>(size);
        coded[i] = bits.Read(1) == 1 ? magnitude : -magnitude;
        i += stride;
      } else {
        // A run covers 7 to 70 coded positions, which are every second sample in half-band mode.
        // It is cut at the subframe's end so that `i` does not pass it.
        int run = 7 + static_cast<int>(bits.Read(6));
        if (i + run * stride > kSubframe) run = (kSubframe - i) / stride;
        i += run * stride;  // the positions are already 0
      }
    }
  } else {
    for (int i = 0; i < kSubframe; i += stride) {
      // The simpler coding: a 0 bit is no pulse, 1 then 1 is +2, and 1 then 0 is -2.
      if (bits.Read(1) == 0) continue;
      coded[i] = bits.Read(1) == 1 ? 2.0f : -2.0f;
    }
  }
}

void MicroTalkChannel::DecodeFrame(BitReader& bits, std::int16_t* frame) {
  int index[12];
  for (int k = 0; k < 4; ++k) index[k] = static_cast<int>(bits.Read(6));
  // Five bits plus 16 give indices 16 to 47, the middle of the table around the zero at 32; the
  // first four coefficients use its whole range.
  for (int k = 4; k < 12; ++k) index[k] = 16 + static_cast<int>(bits.Read(5));
  const bool multipulse = index[0] < synthesis_.Threshold();
  MicroTalkSubframe sub;
  for (int s = 0; s < 4; ++s) {
    DecodeSubframe(bits, multipulse, sub);
    synthesis_.Excite(s, sub);
  }
  // The new filters must be ready before `Synthesize`. The excitation above does not depend on
  // them.
  synthesis_.BeginFrame(index);
  synthesis_.Synthesize(0, kMicroTalkFrameSamples, frame);
  synthesis_.EndFrame();
}

void MicroTalkChannel::DecodeBlock(const unsigned char* data, std::size_t size, std::uint32_t count,
                                   std::int16_t* out, std::ptrdiff_t stride) {
  if (size < 1) BitsRunOut();  // not even the start byte
  // Rounds up, so a partly used last frame is still decoded whole. A count of 0 decodes nothing
  // but still needs the start byte.
  const std::uint32_t frames = (count + kMicroTalkFrameSamples - 1) / kMicroTalkFrameSamples;
  std::int16_t frame[kMicroTalkFrameSamples];
  // Without PCM frames a single reader serves the whole block, since frames follow each other bit
  // by bit.
  BitReader plain(data, size, 1);
  std::uint64_t at = 1;  // the PCM-frame variant's byte position
  for (std::uint32_t f = 0; f < frames; ++f) {
    if (!pcmFrames_) {
      if (!headerRead_) ReadStreamHeader(plain);
      DecodeFrame(plain, frame);
    } else {
      if (at >= size) BitsRunOut();
      const unsigned char marker = data[at];
      BitReader bits(data, size, static_cast<std::size_t>(at + 1));
      if (!headerRead_) ReadStreamHeader(bits);
      DecodeFrame(bits, frame);
      // In this variant each frame starts on a whole byte, so the unused bits of the last one are
      // skipped.
      at = bits.NextByte();
      if (marker == 0xEE) {
        // `at` cannot exceed `size` here, because the reader throws before passing the end, so the
        // subtraction does not wrap.
        if (size - at < 4) BitsRunOut();
        const int first = static_cast<std::int16_t>(data[at] << 8 | data[at + 1]);
        const int length = static_cast<std::int16_t>(data[at + 2] << 8 | data[at + 3]);
        at += 4;
        // Comparing the length with the room left after `first` keeps the copy below inside
        // `frame`; an empty run is allowed.
        if (first < 0 || first > kMicroTalkFrameSamples || length < 0 ||
            length > kMicroTalkFrameSamples - first)
          throw DamagedSound("a raw-sample run in it lies outside its frame (offset " +
                             std::to_string(first) + ", " + std::to_string(length) + " samples)");
        if (size - at < 2 * static_cast<std::uint64_t>(length)) BitsRunOut();
        // The raw big-endian samples replace decoded ones in the output only. The filter's past
        // outputs keep the decoded values.
        for (int i = 0; i < length; ++i, at += 2)
          frame[first + i] = static_cast<std::int16_t>(data[at] << 8 | data[at + 1]);
      }
    }
    const std::uint32_t done = f * kMicroTalkFrameSamples;
    const std::uint32_t n = std::min<std::uint32_t>(kMicroTalkFrameSamples, count - done);
    // `stride` lets channels share an interleaved buffer; the surplus samples of the last frame
    // are dropped.
    for (std::uint32_t i = 0; i < n; ++i) out[(done + i) * stride] = frame[i];
  }
}

}  // namespace sound
