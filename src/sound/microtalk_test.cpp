#include "sound/microtalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream.h"
#include "support/sound_bytes.h"

namespace sound {
namespace {

using fixture::Add;
using fixture::AddLE32;
using fixture::Block;
using fixture::Bytes;
using fixture::HeaderBlock;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(DREVMARK_FIXTURES) + "/microtalk/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The samples of a 16-bit PCM WAV, read with the test's own parsing.
std::vector<std::int16_t> WavSamples(const Bytes& wav) {
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                               static_cast<std::uint32_t>(wav[at + 7]) << 24;
    if (std::equal(wav.begin() + at, wav.begin() + at + 4, "data")) {
      std::vector<std::int16_t> samples(size / 2);
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(wav[at + 8 + 2 * i] | wav[at + 9 + 2 * i] << 8);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk";
  return {};
}

std::vector<std::int16_t> DecodeAll(const Bytes& bytes, std::uint64_t begin, std::uint64_t limit) {
  platform::MemoryStream file(bytes);
  StreamDecoder decoder(file, begin, limit);
  std::vector<std::int16_t> all, block;
  while (decoder.Next(block)) all.insert(all.end(), block.begin(), block.end());
  return all;
}

struct Vector {
  const char* name;
  const char* codecs;  // of each variation, as `info` names them
};

// Every vector, every variation, sample for sample against the reference decode (the
// EA-XA variation of the mixed sound too).
TEST(MicroTalkVectors, EveryVariationEqualsItsReferenceDecode) {
  const Vector vectors[] = {
      {"speech-v0-c9", "microtalk"},          {"speech-v1-mt10", "microtalk"},
      {"speech-v1-mt5", "microtalk-5"},       {"speech-v1-oneblock", "microtalk"},
      {"speech-v2-pcmframes", "microtalk-5"}, {"group-mt-xa-mt", "microtalk ea-xa microtalk-5"},
      {"random-v1-mt10", "microtalk"},        {"random-v1-mt5", "microtalk-5"},
      {"random-bytes-v0", "microtalk"},       {"random-v2-pcmframes", "microtalk-5"},
      {"random-v2-platform5", "microtalk"}};
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    const Bytes header = ReadFixture(std::string(v.name) + ".hdr");
    const Bytes data = ReadFixture(std::string(v.name) + ".dat");
    ASSERT_GE(header.size(), 12u);
    const int variations = header[5];
    const int parameters = header[4] & 0x7F;
    std::string names;
    const std::uint64_t unit = (header[7] + 1u) * 256u;
    for (int k = 0; k < variations; ++k) {
      SCOPED_TRACE(k + 1);
      const std::size_t field = 12 + static_cast<std::size_t>(k) * (2 + parameters);
      const std::uint64_t begin = (header[field] << 8 | header[field + 1]) * unit;
      std::uint64_t limit = data.size();
      if (k + 1 < variations) {
        const std::size_t next = field + 2 + parameters;
        limit = (header[next] << 8 | header[next + 1]) * unit;
      }
      const std::string wav = variations == 1
                                  ? std::string(v.name) + ".wav"
                                  : std::string(v.name) + "-" + std::to_string(k + 1) + ".wav";
      const std::vector<std::int16_t> expected = WavSamples(ReadFixture(wav));
      const std::vector<std::int16_t> got = DecodeAll(data, begin, limit);
      ASSERT_EQ(got.size(), expected.size());
      std::size_t firstDiff = 0;
      while (firstDiff < got.size() && got[firstDiff] == expected[firstDiff]) ++firstDiff;
      EXPECT_EQ(firstDiff, got.size()) << "first different sample";

      platform::MemoryStream file(data);
      const StreamSummary summary = SummarizeStream(file, begin, limit);
      EXPECT_FALSE(summary.damage) << *summary.damage;
      EXPECT_EQ(summary.samples, expected.size());
      names += (k ? " " : "") + CodecName(summary.format);
    }
    EXPECT_EQ(names, v.codecs);
  }
}

TEST(MicroTalkSample, RoundsHalfAwayTruncatesClampsAndTestsTheRange) {
  struct Case {
    float y;
    std::int16_t sample;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.0f, 0},
      {0.49999997f, 1},  // the binary32 addition rounds 0.99999997 up to 1
      {0.4f, 0},
      {-0.4f, 0},
      {-0.5f, -1},
      {1.5f, 2},
      {-1.5f, -2},
      {32767.4f, 32767},
      {40000.0f, 32767},
      {-40000.0f, -32768},
      {2147483520.0f, 32767},   // the largest float below 2^31: still in range
      {2147483648.0f, -32768},  // out of range: the lowest 32-bit value, then clamped
      {3.0e9f, -32768},
      {-3.0e9f, -32768},
      {inf, -32768},
      {-inf, -32768},
      {std::numeric_limits<float>::quiet_NaN(), -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(MicroTalkSample(c.y), c.sample) << c.y;
}

// A stream of one channel with the given header patches and data blocks (each a sample
// count and the channel's bytes after the offset list).
Bytes MicroTalkStream(const Bytes& patches,
                      const std::vector<std::pair<std::uint32_t, Bytes>>& blocks,
                      bool withOffsets = true) {
  Bytes out = HeaderBlock(patches);
  for (const auto& [count, bytes] : blocks) {
    Bytes payload;
    AddLE32(payload, count);
    if (withOffsets) AddLE32(payload, 0);
    Add(payload, bytes);
    Add(out, Block("SCDl", payload));
  }
  Add(out, Bytes{'S', 'C', 'E', 'l', 8, 0, 0, 0});
  return out;
}

std::string DamageOf(const Bytes& stream) {
  try {
    DecodeAll(stream, 0, stream.size());
  } catch (const DamagedSound& damage) {
    return damage.what();
  }
  return "";
}

// All-zero bits make a full-band stream with threshold 32, and frames whose k0 = 0 choose
// multipulse: 64 coefficient bits, then per subframe 18 field bits and 108 codes "00".
Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

TEST(MicroTalkDamage, IsRefusedWithWhatAndWhere) {
  const Bytes v1 = {0x80, 1, 1, 0xA0, 1, 0x04, 0x85, 2, 0x03, 0x60};  // 864 samples
  // The stream header and an all-zero frame take 15 + 64 + 4 * (18 + 2 * 108) = 1015 bits.
  const Bytes frame = Zeros(127);
  Bytes start = {1};
  Add(start, frame);
  Bytes next = {0};
  Add(next, frame);
  Bytes shortNext = {0};
  Add(shortNext, Zeros(100));
  struct Case {
    const char* what;
    Bytes stream;
    std::string damage;
  };
  const Case cases[] = {
      {"bits run out in the second block", MicroTalkStream(v1, {{432, start}, {432, shortNext}}),
       "its bits run out in block 2"},
      {"more samples than the block's bytes could hold",
       MicroTalkStream(v1, {{432 * 100000, start}}), "its bits run out in block 1"},
      {"no start byte", MicroTalkStream(v1, {{432, {}}, {432, next}}),
       "its bits run out in block 1"},
      {"fewer samples than the header", MicroTalkStream(v1, {{432, start}}),
       "The sound holds 432 samples where its header says 864."},
      {"version 0 with two channels",
       MicroTalkStream({0x82, 1, 2, 0x83, 1, 9, 0x85, 2, 0x01, 0xB0}, {{432, start}}, false),
       "The stream header gives MicroTalk version 0 with 2 channels, whose data cannot be told "
       "apart."},
  };
  for (const Case& c : cases) EXPECT_EQ(DamageOf(c.stream), c.damage) << c.what;
}

TEST(MicroTalkDamage, RawSampleRunsOutsideTheFrameAreRefusedEdgeRunsAreNot) {
  // Version 2 on PC: a marker byte, the frame's bytes (the first with the header bits), then
  // after 0xEE a run: offset, count (big-endian) and the samples.
  const Bytes v2 = {0x80, 1, 2, 0xA0, 1, 0x04, 0x85, 2, 0x01, 0xB0};
  auto stream = [&](int first, int count, std::size_t samples) {
    Bytes bytes = {1, 0xEE};
    Add(bytes, Zeros(127));
    bytes.push_back(static_cast<unsigned char>(first >> 8 & 0xFF));
    bytes.push_back(static_cast<unsigned char>(first & 0xFF));
    bytes.push_back(static_cast<unsigned char>(count >> 8 & 0xFF));
    bytes.push_back(static_cast<unsigned char>(count & 0xFF));
    for (std::size_t i = 0; i < samples; ++i) Add(bytes, Bytes{0x12, 0x34});
    return MicroTalkStream(v2, {{432, bytes}});
  };
  EXPECT_EQ(DamageOf(stream(0, 432, 432)), "");
  EXPECT_EQ(DamageOf(stream(432, 0, 0)), "");
  EXPECT_EQ(DamageOf(stream(431, 2, 2)),
            "a raw-sample run in it lies outside its frame (offset 431, 2 samples) in block 1");
  EXPECT_EQ(DamageOf(stream(-1, 1, 1)),
            "a raw-sample run in it lies outside its frame (offset -1, 1 samples) in block 1");
  EXPECT_EQ(DamageOf(stream(10, 20, 19)), "its bits run out in block 1");
  const Bytes s = stream(5, 3, 3);
  const std::vector<std::int16_t> samples = DecodeAll(s, 0, s.size());
  ASSERT_EQ(samples.size(), 432u);
  EXPECT_EQ(samples[4], 0);
  EXPECT_EQ(samples[5], 0x1234);
  EXPECT_EQ(samples[7], 0x1234);
  EXPECT_EQ(samples[8], 0);
}

TEST(MicroTalkBlocks, EachChannelReadsItsOwnBytesUpToTheNextChannels) {
  // Two channels, version 1: offsets after the offset list, each channel a start byte and
  // one frame. Channel 2's bytes differ (k0 = 1), so the interleaving shows.
  auto stream = [](std::uint32_t second) {
    Bytes payload;
    AddLE32(payload, 432), AddLE32(payload, 0), AddLE32(payload, second);
    Bytes one = {1};
    Add(one, Bytes(127, 0x00));
    Bytes two = {1};
    Add(two, Bytes(127, 0x55));
    one.resize(second, 0);  // channel 1 ends where channel 2 begins
    Add(payload, one);
    Add(payload, two);
    Bytes out = HeaderBlock({0x80, 1, 1, 0x82, 1, 2, 0xA0, 1, 0x04, 0x85, 2, 0x01, 0xB0});
    Add(out, Block("SCDl", payload));
    Add(out, Bytes{'S', 'C', 'E', 'l', 8, 0, 0, 0});
    return out;
  };
  const Bytes both = stream(128);
  const std::vector<std::int16_t> samples = DecodeAll(both, 0, both.size());
  ASSERT_EQ(samples.size(), 864u);
  Bytes alone = {1};
  Add(alone, Bytes(127, 0x55));
  const Bytes second =
      MicroTalkStream({0x80, 1, 1, 0xA0, 1, 0x04, 0x85, 2, 0x01, 0xB0}, {{432, alone}});
  const std::vector<std::int16_t> expected = DecodeAll(second, 0, second.size());
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 432);  // not silence too
  for (std::size_t i = 0; i < 432; ++i) {
    ASSERT_EQ(samples[2 * i], 0) << i;  // all-zero bits: silence
    ASSERT_EQ(samples[2 * i + 1], expected[i]) << i;
  }
  EXPECT_EQ(DamageOf(stream(100)), "its bits run out in block 1");
}

TEST(MicroTalkBlocks, EmptyBlocksAreSkippedAndTheStreamEndsAtItsHeadersCount) {
  const Bytes v1 = {0x80, 1, 1, 0xA0, 1, 0x04, 0x85, 2, 0x01, 0xF4};  // 500 samples
  Bytes start = {1};
  Add(start, Zeros(127));
  Bytes next = {0};
  Add(next, Zeros(127));
  // An empty block (its bytes are never read), then blocks of 432 + 432 samples of which
  // the header keeps 500; a last block past the count is not decoded at all.
  const Bytes s = MicroTalkStream(v1, {{0, {}}, {432, start}, {432, next}, {432, {}}});
  EXPECT_EQ(DecodeAll(s, 0, s.size()).size(), 500u);
  // A block past the count is not decoded, but a block there that runs past the end of the
  // sound is damage, to the decoder as to the summary.
  Bytes cut = MicroTalkStream(v1, {{432, start}, {432, next}});
  cut.resize(cut.size() - 8);  // no end block
  Add(cut, Bytes{'S', 'C', 'D', 'l', 0xFF, 0x38, 0, 0, 0, 0, 0, 0});
  platform::MemoryStream file(cut);
  const StreamSummary summary = SummarizeStream(file, 0, cut.size());
  ASSERT_TRUE(summary.damage);
  EXPECT_EQ(DamageOf(cut), *summary.damage);
}

}  // namespace
}  // namespace sound
