/*
 * Checks stream reading, decoding and encoding on byte buffers built in memory, with expected
 * samples either listed outright or worked out by the fixtures' reference decode. Tests join
 * header, data and end blocks into one buffer; `DecodeAll` runs a `StreamDecoder` over it until
 * `Next` returns false, while `SummarizeStream` walks the same kind of bytes without decoding. The
 * reference decode keeps its history in an `XaState`, which has to pass through a channel's frames
 * in stream order. The damage cases run both readers on the same bytes to fix which faults the
 * summary finds and which only decoding finds.
 */
#include "sound/stream.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream_writer.h"
#include "support/sound_bytes.h"

namespace sound {
namespace {

using fixture::Add;
using fixture::AddLE16;
using fixture::AddLE32;
using fixture::Block;
using fixture::Bytes;
using fixture::HeaderBlock;
using fixture::XaFrameBytes;
using fixture::XaMonoFrame;
using fixture::XaState;

void Append(std::vector<std::int16_t>& to, const std::vector<std::int16_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The size field counts the tag and the size themselves, so an end block with no content says 8,
// not 0.
Bytes EndBlock() { return {'S', 'C', 'E', 'l', 8, 0, 0, 0}; }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Add(out, p);
  return out;
}

// Starts a new decoder at offset 0 with the buffer's end as the limit. `Next` replaces `block`
// each time, so the samples are gathered in `all`. Whatever the decoder raises passes through to
// the caller, which the damage test relies on.
std::vector<std::int16_t> DecodeAll(const Bytes& stream) {
  platform::MemoryStream file(stream);
  StreamDecoder decoder(file, 0, stream.size());
  std::vector<std::int16_t> all, block;
  while (decoder.Next(block)) all.insert(all.end(), block.begin(), block.end());
  return all;
}

// Frames of one channel for one block, and their reference decode.
struct Frames {
  // Whole 15-byte frames, even when the sample count ends inside the last one; `samples` then
  // stops at the count.
  Bytes bytes;
  std::vector<std::int16_t> samples;
};

// Builds as many frames as `count` samples need, 28 to a frame, and decodes them as it goes. A
// count of 30 gives two frames, of which the second yields only 2 samples. `state` is left at the
// end of the run, so a later call with the same state continues the channel.
Frames MonoFrames(int count, XaState& state, bool version2, std::uint32_t seed) {
  Frames f;
  for (int k = 0; k * 28 < count; ++k) {
    // The first byte varies by frame: 0x00, 0x15, 0x2A, 0x32 for k = 0 to 3. Its high half is the
    // filter and stays within 0 to 3, as a higher one counts as damage; that also keeps it from
    // being 0xEE, the mark of a raw frame in version 2.
    const Bytes frame =
        XaFrameBytes(static_cast<unsigned char>((k % 4) << 4 | (k * 5 % 13)), seed + k);
    Add(f.bytes, frame);
    XaMonoFrame(frame, 0, state, version2, f.samples, std::min(28, count - k * 28));
  }
  return f;
}

// Runs over the length of `a`, so `b` must hold at least as many samples.
std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& a,
                                     const std::vector<std::int16_t>& b) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < a.size(); ++i) {
    out.push_back(a[i]);
    out.push_back(b[i]);
  }
  return out;
}

TEST(SoundStream, DecodesVersionOneSplitMonoAndIgnoresHistoryBytes) {
  // Two blocks; the second's history bytes disagree with the decode, and its count ends
  // inside a frame, so the history carried on is the last sample decoded.
  XaState state;
  // Both calls share `state` and must stay in this order. The first block's 30 samples are one
  // whole frame and 2 samples of the next; the second's 60 are two frames and 4 samples. Together
  // they make the 90 that patch 0x85 gives.
  const Frames first = MonoFrames(30, state, false, 1);
  const Frames second = MonoFrames(60, state, false, 50);
  const Bytes patches{0xFD, 0x80, 1, 1, 0xA0, 1, 0x0A, 0x85, 1, 90};
  Bytes b1, b2;
  AddLE32(b1, 30), AddLE32(b1, 0), AddLE16(b1, 0), AddLE16(b1, 0), Add(b1, first.bytes);
  AddLE32(b2, 60), AddLE32(b2, 0), AddLE16(b2, 0x1234), AddLE16(b2, 0x8765), Add(b2, second.bytes);
  const Bytes stream =
      Join({HeaderBlock(patches), Block("SCDl", b1), Block("SCDl", b2), EndBlock()});
  std::vector<std::int16_t> expected = first.samples;
  Append(expected, second.samples);
  EXPECT_EQ(DecodeAll(stream), expected);
}

TEST(SoundStream, DecodesEachLayout) {
  struct Case {
    std::string name;
    // Fills three empty vectors: the header's patches, the data block's content after its tag and
    // size, and the interleaved samples that must come out.
    std::function<void(Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected)> make;
  };
  const Case cases[] = {
      {"version 0, first-generation EA-XA mono: 8 history bytes then frames",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x83, 1, 7};  // version absent: 0
         XaState s;
         const Frames f = MonoFrames(56, s, false, 3);
         AddLE32(payload, 56), Add(payload, fixture::Pattern(8, 9)), Add(payload, f.bytes);
         expected = f.samples;
       }},
      {"version 0, interleaved stereo EA-XA: 30-byte frames",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x82, 1, 2, 0x83, 1, 7};
         // The 8 history bytes are filled with 0x55 while the expected samples start from fresh
         // states, so the decoder has to step over these bytes without loading them.
         AddLE32(payload, 50), Add(payload, Bytes(8, 0x55));
         XaState left, right;
         std::vector<std::int16_t> l, r;
         for (int k = 0; k < 2; ++k) {
           // The two head bytes and the 28 data bytes serve both channels: the high half of each
           // byte belongs to the left, the low half to the right. 0x21 thus gives the left filter
           // 2 and the right filter 1.
           Bytes frame{static_cast<unsigned char>(k == 0 ? 0x21 : 0x32),
                       static_cast<unsigned char>(k == 0 ? 0x4C : 0x07)};
           Add(frame, fixture::Pattern(28, 20 + k));
           // 50 samples per channel are 28 from the first frame and 22 from the second, which is
           // still stored whole.
           const int n = k == 0 ? 28 : 22;
           for (int i = 0; i < n; ++i) {
             l.push_back(
                 fixture::XaSample(frame[2 + i] >> 4, frame[0] >> 4, frame[1] >> 4, left, false));
             r.push_back(
                 fixture::XaSample(frame[2 + i] & 15, frame[0] & 15, frame[1] & 15, right, false));
           }
           Add(payload, frame);
         }
         expected = Interleave(l, r);
       }},
      {"version 0, split stereo EA-XA: each channel's frames in turn",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x82, 1, 2, 0xA0, 1, 0x0A};
         XaState a, b;
         const Frames l = MonoFrames(40, a, false, 4), r = MonoFrames(40, b, false, 8);
         // Version 0 has no channel offsets: 40 samples take two frames, so the right channel
         // starts right after the left's 30 bytes.
         AddLE32(payload, 40), Add(payload, Bytes(8, 0)), Add(payload, l.bytes);
         Add(payload, r.bytes);
         expected = Interleave(l.samples, r.samples);
       }},
      {"version 1, split stereo EA-XA: channel offsets, right channel first in the block",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x80, 1, 1, 0x82, 1, 2, 0xA0, 1, 0x0A};
         XaState a, b;
         const Frames l = MonoFrames(28, a, false, 5), r = MonoFrames(28, b, false, 6);
         // Offsets count from the end of the offset fields, left channel first. The right channel
         // stands at 0 with 4 history bytes and a 15-byte frame; 3 bytes of padding follow, so the
         // left one begins at 4 + 15 + 3 = 22.
         AddLE32(payload, 28), AddLE32(payload, 4 + 15 + 3), AddLE32(payload, 0);
         Add(payload, Bytes(4, 0xAA)), Add(payload, r.bytes), Add(payload, Bytes(3, 0));
         Add(payload, Bytes(4, 0xBB)), Add(payload, l.bytes);
         expected = Interleave(l.samples, r.samples);
       }},
      {"version 2: no history bytes, no rounding, a raw 0xEE frame between coded ones",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x80, 1, 2};  // codec absent, version 2: split EA-XA
         XaState s;
         const Frames before = MonoFrames(28, s, true, 11);
         Bytes raw{0xEE, 0x7F, 0x00, 0x80, 0x00};  // history that must not be loaded
         std::vector<std::int16_t> rawSamples;
         for (int i = 0; i < 28; ++i) {
           const std::int16_t v = static_cast<std::int16_t>(i * 1000 - 14000);
           // A raw frame stores its samples high byte first, unlike the PCM blocks below. With the
           // marker and 4 history bytes it takes 1 + 4 + 28 * 2 = 61 bytes.
           raw.push_back(static_cast<unsigned char>(static_cast<std::uint16_t>(v) >> 8));
           raw.push_back(static_cast<unsigned char>(v & 0xFF));
           rawSamples.push_back(v);
         }
         // The reference decode does not see the raw frame, so its history is set by hand: `h1` is
         // the last sample, 13000, and `h2` the one before it, 12000. This has to happen before
         // `after` is built.
         s.h1 = rawSamples[27];
         s.h2 = rawSamples[26];
         const Frames after = MonoFrames(28, s, true, 12);
         AddLE32(payload, 84), AddLE32(payload, 0);
         Add(payload, before.bytes), Add(payload, raw), Add(payload, after.bytes);
         expected = before.samples;
         Append(expected, rawSamples);
         Append(expected, after.samples);
       }},
      {"version 0 without a codec: interleaved 16-bit PCM",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x82, 1, 2};
         // The count is per channel: 2 samples in stereo are four 16-bit values, with no offsets
         // before them in version 0.
         AddLE32(payload, 2);
         for (std::int16_t v : {1, -2, 32767, -32768})
           AddLE16(payload, static_cast<std::uint16_t>(v));
         expected = {1, -2, 32767, -32768};
       }},
      {"0xA0 = 0x08: split 16-bit PCM at the channel offsets",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x80, 1, 1, 0x82, 1, 2, 0xA0, 1, 0x08};
         // Offsets are in bytes: the left channel's two 16-bit samples take 4, so the right one
         // starts at 4.
         AddLE32(payload, 2), AddLE32(payload, 0), AddLE32(payload, 4);
         for (std::int16_t v : {10, 11, -20, -21}) AddLE16(payload, static_cast<std::uint16_t>(v));
         expected = {10, -20, 11, -21};
       }},
      {"0xA0 = 0x02: interleaved 8-bit PCM, signed",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x80, 1, 1, 0x82, 1, 2, 0xA0, 1, 0x02};
         // Version 1 stores an offset for each channel even when the channels are interleaved, so
         // two fields stand before the samples.
         AddLE32(payload, 2), AddLE32(payload, 0), AddLE32(payload, 0);
         Add(payload, Bytes{0x01, 0xFF, 0x7F, 0x80});
         // Each signed byte is multiplied by 256: 0xFF is -1 and gives -256, 0x7F is 127 and gives
         // 32512.
         expected = {256, -256, 32512, -32768};
       }},
      {"first-generation 8-bit PCM, split with 0xA0 = 0x09 in version 0",
       [](Bytes& patches, Bytes& payload, std::vector<std::int16_t>& expected) {
         patches = {0x82, 1, 2, 0xA0, 1, 0x09};
         // With no offsets the channels follow one another: 0x02, 0x03 are the left's samples and
         // 0xFE, 0xFD (-2, -3) the right's.
         AddLE32(payload, 2), Add(payload, Bytes{0x02, 0x03, 0xFE, 0xFD});
         expected = {512, -512, 768, -768};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes patches, payload;
    std::vector<std::int16_t> expected;
    c.make(patches, payload, expected);
    Add(payload, Bytes(5, 0));  // padding after the data: the sample count is the truth
    // None of these headers carries patch 0x85, so only the block's own count says how many
    // samples to give.
    const Bytes stream = Join({HeaderBlock(patches), Block("SCDl", payload), EndBlock()});
    EXPECT_EQ(DecodeAll(stream), expected);
  }
}

// Patch values are stored high byte first: 00 AC 44 is 44100 and 00 01 00 00 is 65536. 0xFC and
// 0xFD stand alone, without length or value. A length byte of 0xFF means that a 32-bit length
// follows, here 2 for the two 9s; misreading any length would shift all the patches after it.
TEST(SoundStream, ReadsThePatchesAndTheirDefaults) {
  // Loop points, a long patch (L > 4), a 32-bit length patch, padding and an empty value.
  const Bytes patches{0xFC, 0xFD, 0x80, 1,    1,    0x82, 1, 2,    0x86, 0, 0x87, 2,    1, 0, 0x90,
                      6,    1,    2,    3,    4,    5,    6, 0x91, 0xFF, 0, 0,    0,    2, 9, 9,
                      0x84, 3,    0,    0xAC, 0x44, 0x85, 4, 0,    1,    0, 0,    0xA0, 1, 3};
  platform::MemoryStream file(Join({HeaderBlock(patches), EndBlock()}));
  const StreamSummary s = SummarizeStream(file, 0, file.Size());
  // No data block holds the samples the header promises.
  ASSERT_TRUE(s.damage);
  EXPECT_NE(s.damage->find("65536"), std::string::npos) << *s.damage;
  EXPECT_EQ(s.format.version, 1);
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.format.rate, 44100u);
  EXPECT_EQ(s.format.samples, 65536u);
  EXPECT_EQ(s.format.codec, Codec::EaXa);
  EXPECT_FALSE(s.format.split);
  EXPECT_TRUE(s.format.secondGeneration);

  // With no patches at all, the codec follows from the version: version 0 means 16-bit PCM,
  // whereas version 2 without a codec means split EA-XA.
  platform::MemoryStream bare(Join({HeaderBlock({}), EndBlock()}));
  const StreamSummary d = SummarizeStream(bare, 0, bare.Size());
  EXPECT_EQ(d.format.version, 0);
  EXPECT_EQ(d.format.channels, 1);
  EXPECT_EQ(d.format.rate, 22050u);
  EXPECT_FALSE(d.format.samples);
  EXPECT_EQ(d.format.codec, Codec::Pcm16);
}

// Counts the bytes read, to show that a summary reads block heads only.
class CountingStream : public platform::MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  std::size_t ReadSome(void* buffer, std::size_t count) override {
    const std::size_t got = MemoryStream::ReadSome(buffer, count);
    // Adds the bytes delivered rather than those asked for, so a short read at the end is not
    // overcounted.
    bytesRead += got;
    return got;
  }
  std::size_t bytesRead = 0;
};

TEST(SoundStream, SummaryWalksTheBlocksWithoutReadingTheirData) {
  Bytes stream = HeaderBlock({0xFD, 0x80, 1, 1, 0xA0, 1, 0x0A, 0x85, 2, 0x4F, 0xDC});  // 20444
  Add(stream, Block("SCCl", Bytes{10, 0, 0, 0}));
  for (int k = 0; k < 10; ++k) {
    Bytes payload;
    // The counts add up to the header's 9 * 2044 + 2048 = 20444. The last one needs 74 frames (73
    // * 28 = 2044, and 4 more), which is why the payload below has room for 74.
    AddLE32(payload, k < 9 ? 2044 : 2048), AddLE32(payload, 0), AddLE32(payload, 0);
    Add(payload, Bytes(74 * 15, 0));
    Add(stream, Block("SCDl", payload));
  }
  Add(stream, Block("SCLl", Bytes(4, 0)));
  // Taken before the end block is added, hence the 8 for its size. The padding after it lies
  // within the limit but must not count towards `streamBytes`.
  const std::size_t end = stream.size() + 8;
  Add(stream, EndBlock());
  Add(stream, Bytes(100, 0));  // zero padding up to the next unit
  CountingStream file(stream);
  const StreamSummary s = SummarizeStream(file, 0, stream.size());
  ASSERT_FALSE(s.damage) << *s.damage;
  EXPECT_EQ(s.samples, 9u * 2044 + 2048);
  EXPECT_EQ(s.streamBytes, end);
  // The ten data blocks alone take 11,300 bytes, so reading even one block's frames would break
  // this bound.
  EXPECT_LT(file.bytesRead, 300u);
  EXPECT_EQ(CodecName(s.format), "ea-xa");
}

TEST(SoundStream, DamageIsReportedAndNeverCrashes) {
  XaState s;
  const Frames frames = MonoFrames(56, s, false, 1);
  const Bytes header = HeaderBlock({0xFD, 0x80, 1, 1, 0xA0, 1, 0x0A, 0x85, 1, 56});
  // Lays out a version 1 mono block: sample count, channel offset 0, then one 32-bit zero that
  // serves as the two 16-bit history values.
  auto dataBlock = [&](std::uint32_t count, const Bytes& data) {
    Bytes payload;
    AddLE32(payload, count), AddLE32(payload, 0), AddLE32(payload, 0), Add(payload, data);
    return Block("SCDl", payload);
  };
  const Bytes good = dataBlock(56, frames.bytes);
  Bytes badFilter = frames.bytes;
  // Byte 15 is the first byte of the second frame; 0x52 asks for filter 5. The block's size and
  // count stay right, so the summary has nothing to notice.
  badFilter[15] = 0x52;
  // A size below the 8 bytes of tag and size is damage: a walk that stepped by 0 would never leave
  // this block.
  Bytes zeroSize = {'S', 'C', 'D', 'l', 0, 0, 0, 0};
  Bytes pastEnd = good;
  // Raises the block's size from 50 to 90 without adding bytes. It comes last in its stream, so it
  // runs 40 bytes past the limit.
  pastEnd[4] += 40;
  Bytes farOffset;
  // The 40 bytes are enough for the 4 history bytes and two frames, so the block's size looks
  // right; only following the offset of 1000 shows the fault.
  AddLE32(farOffset, 56), AddLE32(farOffset, 1000), Add(farOffset, Bytes(40, 0));
  Bytes rawCut;
  // 20 bytes would hold a coded frame of 15, which satisfies the summary, but the 0xEE marker
  // calls for a raw frame of 61.
  AddLE32(rawCut, 28), AddLE32(rawCut, 0), Add(rawCut, Bytes{0xEE, 1, 2, 3}),
      Add(rawCut, Bytes(16, 0));

  struct Case {
    std::string name;
    Bytes stream;
    bool summaryFinds;  // the summary sees it; otherwise only decoding does
  };
  const Case cases[] = {
      {"no stream header", Join({good, EndBlock()}), true},
      {"empty input", {}, true},
      {"header without PT", Join({Block("SCHl", Bytes{'X', 'T', 0, 0, 0xFF, 0, 0, 0}), good}),
       true},
      {"header size past the end", Join({Bytes{'S', 'C', 'H', 'l', 0xFF, 0, 0, 0}, good}), true},
      {"patch past the header's end",
       Join({Block("SCHl", Bytes{'P', 'T', 0, 0, 0x84, 4, 0, 0}), good}), true},
      {"zero-size block", Join({header, zeroSize, good, EndBlock()}), true},
      {"block past the limit", Join({header, pastEnd}), true},
      {"block too small for its samples", Join({header, dataBlock(56, Bytes(20, 0)), EndBlock()}),
       true},
      {"fewer samples than the header says",
       Join({header, dataBlock(28, Bytes(15, 0)), EndBlock()}), true},
      {"unknown block", Join({header, Block("XYZl", Bytes(4, 0)), good, EndBlock()}), true},
      {"zero channels", Join({HeaderBlock({0x82, 1, 0}), good, EndBlock()}), true},
      {"filter above 3", Join({header, dataBlock(56, badFilter), EndBlock()}), false},
      {"channel offset past the block", Join({header, Block("SCDl", farOffset), EndBlock()}),
       false},
      {"raw frame cut short", Join({HeaderBlock({0x80, 1, 2}), Block("SCDl", rawCut), EndBlock()}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryStream file(c.stream);
    const StreamSummary summary = SummarizeStream(file, 0, c.stream.size());
    EXPECT_EQ(summary.damage.has_value(), c.summaryFinds);
    // Decoding must raise `DamagedSound` in every case, also where the summary has found the
    // damage. An exception of another type is not caught here.
    try {
      DecodeAll(c.stream);
      ADD_FAILURE() << "decoded without complaint";
    } catch (const DamagedSound& e) {
      EXPECT_GT(std::string(e.what()).size(), 20u);
    }
  }
  // The good stream decodes: the cases above fail for their own fault only.
  EXPECT_EQ(DecodeAll(Join({header, good, EndBlock()})), frames.samples);
}

TEST(SoundStream, UndecodableCodecsAreNamed) {
  struct Case {
    Bytes patches;
    std::string name;
  };
  // The value shown comes from 0xA0 or 0x83. Patch 0x81 sets neither, so the name ends in 0x00,
  // yet its presence keeps the stream from passing as the 16-bit PCM of a bare version 0 header.
  const Case cases[] = {{{0xA0, 1, 0x05}, "unknown 0x05"},
                        {{0x83, 1, 0x0C}, "unknown 0x0C"},
                        {{0x81, 1, 12}, "unknown 0x00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = Join({HeaderBlock(c.patches), EndBlock()});
    platform::MemoryStream file(stream);
    const StreamSummary summary = SummarizeStream(file, 0, stream.size());
    // A codec that cannot be decoded is not damage: the summary still succeeds, and only the
    // decoder's constructor refuses.
    EXPECT_FALSE(summary.damage);
    EXPECT_EQ(CodecName(summary.format), c.name);
    try {
      StreamDecoder decoder(file, 0, stream.size());
      ADD_FAILURE() << "no refusal";
    } catch (const UnsupportedSound& e) {
      const std::string what = e.what();
      // Skips the 8 characters of "unknown ", so the message needs to contain only the value, such
      // as 0x05.
      EXPECT_NE(what.find(c.name.substr(8)), std::string::npos) << what;
    }
  }
}

TEST(SoundStream, EncodedStreamHasTheExpectedBytes) {
  std::vector<std::int16_t> input(5000);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<std::int16_t>((i * 37 % 2000) * 8 - 8000);
  const Bytes stream = EncodeEaXaStream(input, 22050);

  // The size of 32 covers the whole block. 0x5622 is the rate 22050 and 0x1388 the 5000 samples;
  // 0xFF ends the patches and one zero byte fills up to 32.
  const Bytes header{'S',  'C',  'H',  'l',  32,   0,    0,    0,    'P',  'T', 0,
                     0,    0xFD, 0x80, 1,    1,    0x82, 1,    1,    0xA0, 1,   0x0A,
                     0x84, 2,    0x56, 0x22, 0x85, 2,    0x13, 0x88, 0xFF, 0};
  ASSERT_GE(stream.size(), header.size());
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 32), header);

  // Blocks of 2,044 samples (73 whole frames), then the rest; each block's history bytes
  // are the last two samples decoded before it.
  std::size_t at = 32;
  XaState state;
  std::vector<std::int16_t> decoded;
  for (std::uint32_t count : {2044u, 2044u, 912u}) {
    SCOPED_TRACE(count);
    // Rounds up: 912 samples need 33 frames, the last giving 16 samples.
    const std::uint32_t frames = (count + 27) / 28;
    ASSERT_EQ(Bytes(stream.begin() + at, stream.begin() + at + 4), (Bytes{'S', 'C', 'D', 'l'}));
    // The 20 bytes before the frames are tag, size, count, offset and the two history values; a
    // block of 73 frames is 1115 bytes long.
    EXPECT_EQ(fixture::LE32At(stream, at + 4), 20 + frames * 15);
    EXPECT_EQ(fixture::LE32At(stream, at + 8), count);
    EXPECT_EQ(fixture::LE32At(stream, at + 12), 0u);
    // These two checks must come before the loop below, which moves `state` on to the end of this
    // block.
    EXPECT_EQ(static_cast<std::int16_t>(fixture::LE16At(stream, at + 16)), state.h1);
    EXPECT_EQ(static_cast<std::int16_t>(fixture::LE16At(stream, at + 18)), state.h2);
    for (std::uint32_t k = 0; k < frames; ++k)
      XaMonoFrame(stream, at + 20 + k * 15, state, false, decoded,
                  static_cast<int>(std::min<std::uint32_t>(28, count - k * 28)));
    at += 20 + frames * 15;
  }
  EXPECT_EQ(Bytes(stream.begin() + at, stream.end()), (Bytes{'S', 'C', 'E', 'l', 8, 0, 0, 0}));
  EXPECT_EQ(DecodeAll(stream), decoded);
  // The codec is lossy, so the input is compared by signal-to-noise ratio instead of sample by
  // sample.
  EXPECT_GE(fixture::SnrDb(input, decoded), 25);
}

TEST(SoundStream, EncodesEmptyAndShortSounds) {
  // The edges of the layout: no samples, one, one short of a frame, exactly one full block of 73
  // frames, and one sample more, which needs a second block.
  for (std::size_t n : {0u, 1u, 27u, 2044u, 2045u}) {
    SCOPED_TRACE(n);
    std::vector<std::int16_t> input(n, 1000);
    const Bytes stream = EncodeEaXaStream(input, 8000);
    platform::MemoryStream file(stream);
    const StreamSummary s = SummarizeStream(file, 0, stream.size());
    EXPECT_FALSE(s.damage);
    EXPECT_EQ(s.samples, n);
    EXPECT_EQ(s.streamBytes, stream.size());
    EXPECT_EQ(DecodeAll(stream).size(), n);
  }
}

}  // namespace
}  // namespace sound
