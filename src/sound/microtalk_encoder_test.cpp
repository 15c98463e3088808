#include "sound/microtalk_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream.h"
#include "sound/stream_writer.h"

namespace sound {
namespace {

constexpr std::uint32_t kRate = 22050;

// A voiced, speech-like signal: a pitch pulse train (rising pitch) through two resonances,
// with a syllable envelope and a little noise; deterministic.
std::vector<std::int16_t> Voiced(std::size_t n) {
  std::vector<std::int16_t> out(n);
  double y1 = 0, y2 = 0, z1 = 0, z2 = 0, phase = 0;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    // The glide runs from 110 to 170 Hz over whatever length is asked for, so a shorter signal
    // rises faster and is not a prefix of a longer one.
    const double f0 = 110 + 60 * static_cast<double>(i) / static_cast<double>(n);
    phase += f0 / kRate;
    double x = 0;
    if (phase >= 1) {
      // Keeping the fraction past 1, instead of restarting at 0, stops rounding to whole samples
      // from pulling the average pitch off.
      phase -= 1;
      x = 1;
    }
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits of the seed scale to [0, 1), so the noise lies in [-0.01, 0.01) against a
    // pulse of 1.
    x += (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.02;
    const double y = x + 1.85 * y1 - 0.92 * y2;  // a resonance near 600 Hz
    y2 = y1;
    y1 = y;
    const double z = y + 1.2 * z1 - 0.8 * z2;  // and one near 2 kHz
    z2 = z1;
    z1 = z;
    // One syllable is 8820 samples, 0.4 s at `kRate`. The squared sine is 0 at its start and
    // nearly 0 at its end, so the wrap of the modulo makes no click.
    const double envelope =
        std::pow(std::sin(3.14159265 * static_cast<double>(i % 8820) / 8820), 2);
    // The clamp must precede the cast: converting an out-of-range double to a 16-bit integer is
    // undefined.
    out[i] = static_cast<std::int16_t>(std::clamp(z * 300 * envelope, -32768.0, 32767.0));
  }
  return out;
}

struct Decoded {
  std::vector<std::int16_t> samples;
  StreamFormat format;
};

Decoded DecodeAll(const std::vector<unsigned char>& stream) {
  platform::MemoryStream file(stream);
  StreamDecoder decoder(file, 0, stream.size());
  Decoded out;
  out.format = decoder.Format();
  std::vector<std::int16_t> block;
  while (decoder.Next(block)) out.samples.insert(out.samples.end(), block.begin(), block.end());
  return out;
}

// The top byte is widened to unsigned before its shift, since as an `int` a value of 0x80 or more
// would reach the sign bit. Bytes 10 01 00 00 (hex) give 272.
std::uint32_t LE32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Input {
  const char* name;
  std::vector<std::int16_t> samples;
};

// Every non-empty input ends in a partial frame: 5000 samples, for example, are 11 frames of 432
// and 248 more. That exercises the trimming of the last frame along with the extremes of level.
std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  inputs.push_back({"voiced speech", Voiced(3 * kRate)});
  inputs.push_back({"empty", {}});
  inputs.push_back({"one sample", {1234}});
  inputs.push_back({"shorter than a frame", std::vector<std::int16_t>(Voiced(300))});
  inputs.push_back({"silence", std::vector<std::int16_t>(5000, 0)});
  inputs.push_back({"DC offset", std::vector<std::int16_t>(5000, 20000)});
  std::vector<std::int16_t> square(6000), clipped(6000);
  for (std::size_t i = 0; i < square.size(); ++i) {
    square[i] = (i / 50) % 2 ? 32767 : -32768;
    clipped[i] = static_cast<std::int16_t>(
        std::clamp(60000 * std::sin(static_cast<double>(i) * 0.05), -32768.0, 32767.0));
  }
  inputs.push_back({"full-scale square", square});
  inputs.push_back({"clipped sine", clipped});
  return inputs;
}

// Every stream the encoder writes decodes, without damage, to exactly the input's length and
// to the samples the encoder tracked; its blocks are laid out as in real banks.
TEST(MicroTalkEncoder, StreamsDecodeToWhatTheEncoderTracked) {
  for (const MicroTalkVariant variant : {MicroTalkVariant::TenToOne, MicroTalkVariant::FiveToOne}) {
    const bool ten = variant == MicroTalkVariant::TenToOne;
    const int frameBits = ten ? 674 : 1215;
    for (const Input& input : Inputs()) {
      SCOPED_TRACE(std::string(input.name) + (ten ? " 10:1" : " 5:1"));
      MicroTalkTrack tracked;
      const std::vector<unsigned char> stream = EncodeMicroTalkStream(
          input.samples, kRate, variant, frameBits, platform::NoProgress(), &tracked);
      Decoded decoded;
      // Damage is reported by an exception, so this is the check that the stream is undamaged; the
      // later ones need its result.
      ASSERT_NO_THROW(decoded = DecodeAll(stream));
      EXPECT_EQ(decoded.samples.size(), input.samples.size());
      EXPECT_TRUE(decoded.samples == tracked.decoded);
      EXPECT_EQ(decoded.format.codec, Codec::MicroTalk);
      EXPECT_EQ(decoded.format.version, 1);
      EXPECT_EQ(decoded.format.codecValue, ten ? 0x04u : 0x16u);
      EXPECT_EQ(CodecName(decoded.format), ten ? "microtalk" : "microtalk-5");

      // The blocks: start byte 1 then 0, whole frames but in the last, sizes a multiple of 4.
      std::size_t at = LE32(stream.data() + 4);
      int blocks = 0;
      std::uint64_t samples = 0;
      while (std::memcmp(stream.data() + at, "SCEl", 4) != 0) {
        // Stops at an unknown tag before its size is used to move on.
        ASSERT_EQ(std::memcmp(stream.data() + at, "SCDl", 4), 0);
        const std::uint32_t size = LE32(stream.data() + at + 4);
        const std::uint32_t count = LE32(stream.data() + at + 8);
        EXPECT_EQ(size % 4, 0u);
        // The start byte follows tag, size, count and one channel offset, 4 bytes each, hence 16.
        EXPECT_EQ(stream[at + 16], blocks == 0 ? 1 : 0);
        samples += count;
        // `samples` already includes this block, so a total still short of the input means another
        // block must follow and this one may not end in mid-frame.
        if (samples < input.samples.size()) {
          EXPECT_EQ(count % kMicroTalkFrameSamples, 0u);
        }
        ++blocks;
        at += size;
      }
      EXPECT_EQ(samples, input.samples.size());
      // The end block is just a tag and a size, 8 bytes, with nothing after it.
      EXPECT_EQ(at + 8, stream.size());
    }
  }
}

// The encoder is deterministic, keeps to its frame-bit budget on speech, and sounds like the
// input (a fault in the analysis or the search shows as a low SNR).
TEST(MicroTalkEncoder, MeetsTheBudgetWithAUsefulSnr) {
  const std::vector<std::int16_t> input = Voiced(4 * kRate);
  for (const MicroTalkVariant variant : {MicroTalkVariant::TenToOne, MicroTalkVariant::FiveToOne}) {
    const int frameBits = variant == MicroTalkVariant::TenToOne ? 674 : 1215;
    SCOPED_TRACE(frameBits);
    MicroTalkTrack track;
    const std::vector<unsigned char> stream =
        EncodeMicroTalkStream(input, kRate, variant, frameBits, platform::NoProgress(), &track);
    // The second run passes no tracker, so equality also shows that tracking leaves the bytes
    // unchanged.
    EXPECT_EQ(stream, EncodeMicroTalkStream(input, kRate, variant, frameBits));
    const double frames = std::ceil(static_cast<double>(input.size()) / kMicroTalkFrameSamples);
    // The budget binds the total, not each frame: 88200 samples make 205 frames, so at 674 bits
    // the limit with 2% slack is about 140933 bits.
    EXPECT_LE(static_cast<double>(track.frameBits), frames * frameBits * 1.02);
    // The bits are in the blocks: each block's payload holds its count, offset, start byte,
    // its bytes of bits and 1-4 bytes of padding.
    std::size_t at = LE32(stream.data() + 4);
    std::uint64_t bytes = 0;
    while (std::memcmp(stream.data() + at, "SCDl", 4) == 0) {
      // Takes off 8 bytes of tag and size, then 9 of count, offset and start byte.
      bytes += LE32(stream.data() + at + 4) - 8 - 9;
      at += LE32(stream.data() + at + 4);
    }
    // The 15 are the stream header's bits, written once and not counted in `frameBits`; padding
    // makes this a lower bound.
    EXPECT_GE(bytes * 8, track.frameBits + 15);
    // What `info` and the default --bitrate read back from the blocks.
    platform::MemoryStream file(stream);
    const std::optional<double> kbits = MicroTalkKbits(file, 0, stream.size());
    ASSERT_TRUE(kbits.has_value());
    EXPECT_NEAR(
        *kbits,
        static_cast<double>(track.frameBits) / frames * kRate / kMicroTalkFrameSamples / 1000, 0.3);

    const std::vector<std::int16_t> output = DecodeAll(stream).samples;
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
      signal += static_cast<double>(input[i]) * input[i];
      noise +=
          (static_cast<double>(input[i]) - output[i]) * (static_cast<double>(input[i]) - output[i]);
    }
    // 12 dB means noise energy below about 1/16 of the signal's. Samples are compared index by
    // index, so a delay in the output would count as noise too.
    EXPECT_GT(10 * std::log10(signal / noise), 12.0);
  }
}

// The rates accepted are those the encoder keeps: from 28.0 kbit/s at 10:1 and 46.0 at 5:1
// (at 22050 Hz), where the decoded speech still has its level; each end accepted, a tenth
// beyond it refused with the range, which is stated within what is accepted.
TEST(MicroTalkEncoder, AcceptsTheRatesItKeepsAndRefusesOthersWithTheRange) {
  EXPECT_EQ(MicroTalkFrameBits(MicroTalkVariant::TenToOne, 34.4, 22050), 674);
  EXPECT_EQ(MicroTalkFrameBits(MicroTalkVariant::FiveToOne, 62.0, 22050), 1215);
  EXPECT_NEAR(MicroTalkKbitsOf(674, 22050), 34.4, 0.005);
  struct Case {
    MicroTalkVariant variant;
    double kbits;
    std::uint32_t rate;
    int bits;          // a frame, when accepted (or brought into the range)
    double low, high;  // the range stated, when refused; 0 when accepted
  };
  const MicroTalkVariant ten = MicroTalkVariant::TenToOne, five = MicroTalkVariant::FiveToOne;
  const Case cases[] = {
      {ten, 28.0, 22050, 549, 0, 0},         {ten, 27.9, 22050, 548, 28.0, 81.6},
      {ten, 12.3, 22050, 548, 28.0, 81.6},   {ten, 81.6, 22050, 1599, 0, 0},
      {ten, 81.7, 22050, 1600, 28.0, 81.6},  {five, 46.0, 22050, 901, 0, 0},
      {five, 45.9, 22050, 901, 46.0, 163.3}, {five, 14.9, 22050, 901, 46.0, 163.3},
      {five, 62, 8000, 3200, 16.7, 59.2},    {five, 16.7, 8000, 902, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kbits) + " kbit/s at " + std::to_string(c.rate));
    // A rate nobody asked for is brought into the range instead.
    EXPECT_EQ(MicroTalkFrameBitsWithin(c.variant, c.kbits, c.rate), c.bits);
    try {
      EXPECT_EQ(MicroTalkFrameBits(c.variant, c.kbits, c.rate), c.bits);
      EXPECT_EQ(c.low, 0) << "accepted";
    } catch (const MicroTalkRateOutOfRange& refusal) {
      EXPECT_EQ(refusal.low, c.low);
      EXPECT_EQ(refusal.high, c.high);
      EXPECT_EQ(refusal.asked, c.kbits);
      EXPECT_EQ(refusal.rate, c.rate);
      EXPECT_EQ(refusal.variant, c.variant);
      // The range stated is accepted at both ends.
      EXPECT_NO_THROW(MicroTalkFrameBits(c.variant, refusal.low, c.rate));
      EXPECT_NO_THROW(MicroTalkFrameBits(c.variant, refusal.high, c.rate));
    }
  }
}

}  // namespace
}  // namespace sound
