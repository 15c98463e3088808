/*
 * Runs `MakeSound` on recordings synthesized in memory and checks its result from two sides. The
 * figures it reports (rate, sample count, gain, trimmed frames, loudness) are compared with values
 * worked out by hand, and the bytes in `data` are read back by the stream reader and decoder
 * through a `MemoryStream`. Samples are floats on the 16-bit scale, where full scale is 32768 and
 * not 1. The model headers are written as raw bytes and parsed first, since `MakeSound` takes its
 * layout from a model.
 */
#include "sound/new_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream.h"
#include "support/bytes.h"

namespace sound {
namespace {

using fixture::Bytes;

TEST(SoundNew, MakesAHeaderAndAPaddedStreamFromAStereoRecording) {
  // Group tag 0x0111, P = 1 (high bit set), three variations, pick count 3, B = 1 (U = 512).
  const Bytes modelBytes{0x11, 0x01, 0x09, 0x00, 0x81, 3, 3,    1, 9, 0,   0,
                         0,    0,    0,    0x44, 0,    2, 0x45, 0, 5, 0x46};
  const GroupHeader model = *ReadGroupHeader(modelBytes);
  Recording recording;
  recording.rate = 44100;
  recording.channels = 2;
  // Both channels carry the same sine, so the mono mix keeps the peak of 10000 that the comparison
  // with the decoded samples relies on. One second at 44100 Hz halves to exactly 22050 samples.
  for (int i = 0; i < 44100; ++i) {
    const float v = static_cast<float>(10000 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0));
    recording.samples.push_back(v);
    recording.samples.push_back(v);
  }
  const NewSound sound = MakeSound(recording, model, 22050);
  EXPECT_EQ(sound.rate, 22050u);
  EXPECT_EQ(sound.samples, 22050u);
  ASSERT_EQ(sound.data.size() % 512, 0u);
  const std::uint16_t units = static_cast<std::uint16_t>(sound.data.size() / 512);
  // One variation is left of the model's three: both counts drop from 3 to 1, 0x44 stays, and 0x45
  // and 0x46 are gone. The model's 9 gives way to the new length in 512-byte units, low byte
  // first.
  const Bytes expected{0x11,
                       0x01,
                       0,
                       0,
                       0x81,
                       1,
                       1,
                       1,
                       static_cast<unsigned char>(units),
                       static_cast<unsigned char>(units >> 8),
                       0,
                       0,
                       0,
                       0,
                       0x44};
  EXPECT_EQ(sound.header, expected);

  platform::MemoryStream file(sound.data);
  // `SummarizeStream` puts damage in `summary.damage` instead of throwing, and reads only block
  // heads. The payloads are put to the test by the decoder below.
  const StreamSummary summary = SummarizeStream(file, 0, file.Size());
  ASSERT_FALSE(summary.damage) << *summary.damage;
  EXPECT_EQ(summary.samples, 22050u);
  EXPECT_EQ(summary.format.rate, 22050u);
  for (std::size_t i = summary.streamBytes; i < sound.data.size(); ++i)
    ASSERT_EQ(sound.data[i], 0) << i;

  StreamDecoder decoder(file, 0, file.Size());
  std::vector<std::int16_t> decoded, block;
  while (decoder.Next(block)) decoded.insert(decoded.end(), block.begin(), block.end());
  ASSERT_EQ(decoded.size(), 22050u);
  double signal = 0, noise = 0;
  // The resampler's kernel reaches 64 input samples, or 32 output samples, to each side, so near
  // the ends part of it falls outside the recording. Leaving out 100 samples at each end keeps
  // that out of the noise.
  for (std::size_t i = 100; i < decoded.size() - 100; ++i) {
    const double v = 10000 * std::sin(2 * std::numbers::pi * 440 * i / 22050.0);
    signal += v * v;
    noise += (decoded[i] - v) * (decoded[i] - v);
  }
  // At 35 dB the error's power is at most about 1/3162 of the tone's.
  EXPECT_GE(10 * std::log10(signal / noise), 35);
}

TEST(SoundNew, AMicroTalkSoundSaysTheRateItsFramesTake) {
  // One second (not a whole number of frames): a tone, then silence. The rate said is the
  // frame bits over that second, which the stream's blocks hold to within their last byte.
  const GroupHeader model = *ReadGroupHeader(Bytes{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0});
  Recording recording;
  recording.rate = 22050;
  recording.channels = 1;
  for (int i = 0; i < 22050; ++i)
    recording.samples.push_back(
        i < 11025 ? static_cast<float>(8000 * std::sin(2 * std::numbers::pi * 300 * i / 22050.0))
                  : 0.0f);
  Encoding encoding;
  encoding.codec = NewCodec::MicroTalk;
  const NewSound sound = MakeSound(recording, model, 22050, encoding);
  ASSERT_EQ(sound.samples, 22050u);
  platform::MemoryStream file(sound.data);
  // `MicroTalkKbits` divides the bits by the frames and scales by 22050 / 432 / 1000; the next
  // step undoes this to get the bits back. 22050 / 432 is 51.04, so the last, partial frame makes
  // 52.
  const std::optional<double> perFrame = MicroTalkKbits(file, 0, file.Size());
  ASSERT_TRUE(perFrame);
  // The blocks' bits (to their last byte that is not 0): the rate per frame over 52 frames.
  const double blockBits = *perFrame * 1000 * 52 * 432 / 22050;
  const double blocks = static_cast<double>(sound.data.size()) / 288 + 1;
  const double said = sound.kbits * 1000;  // one second
  EXPECT_LE(said, blockBits + 0.5);
  // The reported rate may fall short by up to 8 bits a block, for the unused bits of its last
  // byte.
  EXPECT_GE(said, blockBits - 8 * blocks);
}

TEST(SoundNew, RefusesARateOutsideTheRange) {
  const GroupHeader model = *ReadGroupHeader(Bytes{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0});
  Recording recording{22050, 1, std::vector<float>(100, 0)};
  EXPECT_THROW(MakeSound(recording, model, 7999), BadWav);
  EXPECT_THROW(MakeSound(recording, model, 48001), BadWav);
  // The lowest rate is itself allowed. 8000 / 22050 reduces to 160 / 441, and 100 * 160 / 441 =
  // 36.28 rounds up to 37 samples.
  EXPECT_EQ(MakeSound(recording, model, 8000).samples, 37u);
}

TEST(SoundNew, LevelsTheSamplesAsAskedAndMeasuresWhatItMade) {
  // A 1 kHz tone at 44100 Hz between silences, made at 22050 Hz: trimmed, a gain, a target.
  const GroupHeader model = *ReadGroupHeader(Bytes{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    double dbfs;  // the tone's peak; below −200: no tone
    double before, seconds, after;
    Leveling leveling;
    std::optional<double> lufs;
    double gainDb;
    bool clamps;
    Trim trimmed;  // to within 4 frames: the resampler's ringing around the tone
  };
  // A sine's loudness here is its peak less 3.01 dB: -30 gives -33.01, so a target of -23 takes a
  // gain of 10.01. The trims leave 441 frames (20 ms) of silence beside the tone: 0.3 s is 6615
  // frames, less 441 is 6174; 0.5 s is 11025, less 441 is 10584.
  const Case cases[] = {
      {"as recorded", -30, 0, 3, 0, {}, -33.01, 0, false, {}},
      {"a gain", -30, 0, 3, 0, {false, 6.0, std::nullopt}, -27.01, 6, false, {}},
      {"a target", -30, 0, 3, 0, {false, std::nullopt, -23.0}, -23.0, 10.01, false, {}},
      {"a gain that clips", -3, 0, 3, 0, {false, 10.0, std::nullopt}, std::nullopt, 10, true, {}},
      {"a target for silence",
       -300,
       0,
       2,
       0,
       {false, std::nullopt, -23.0},
       std::nullopt,
       0,
       false,
       {}},
      {"trimmed",
       -20,
       0.3,
       1,
       0.5,
       {true, std::nullopt, std::nullopt},
       std::nullopt,
       0,
       false,
       {6174, 10584}},
      // The target is the trimmed sound's: its loudness as made is the target.
      {"trimmed to a target",
       -20,
       0.3,
       1,
       0.5,
       {true, std::nullopt, -23.0},
       -23.0,
       0,
       false,
       {6174, 10584}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording recording{44100, 1, {}};
    recording.samples.resize(static_cast<std::size_t>(c.before * 44100), 0.0f);
    const double amplitude = 32768 * std::pow(10.0, c.dbfs / 20);
    for (int i = 0; i < static_cast<int>(c.seconds * 44100); ++i)
      recording.samples.push_back(
          static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0)));
    recording.samples.resize(recording.samples.size() + static_cast<std::size_t>(c.after * 44100));
    Encoding encoding;
    encoding.leveling = c.leveling;
    const NewSound sound = MakeSound(recording, model, 22050, encoding);
    // Halving is exact because every case has an even number of frames; the resampler rounds an
    // odd count up, which would give one more.
    const std::uint64_t made = recording.Frames() / 2;
    EXPECT_NEAR(static_cast<double>(sound.trimmed.leading), c.trimmed.leading, 4);
    EXPECT_NEAR(static_cast<double>(sound.trimmed.trailing), c.trimmed.trailing, 4);
    EXPECT_EQ(sound.samples, made - sound.trimmed.leading - sound.trimmed.trailing);
    EXPECT_EQ(sound.loudness.frames, sound.samples);
    if (c.lufs) {
      ASSERT_TRUE(sound.loudness.lufs);
      EXPECT_NEAR(*sound.loudness.lufs, *c.lufs, 0.05);
    }
    // With a target, an expected gain of 0 means the gain is not compared.
    if (c.gainDb != 0 || !c.leveling.targetLufs) {
      EXPECT_NEAR(sound.gainDb, c.gainDb, 0.05);
    }
    EXPECT_EQ(sound.clamped > 0, c.clamps);
    EXPECT_EQ(JudgeLevel(sound.loudness, std::nullopt).clipped.has_value(), c.clamps);
    EXPECT_EQ(!sound.loudness.lufs, c.dbfs < -200);

    // What was made is what was measured: the stream decodes to samples of that loudness.
    platform::MemoryStream file(sound.data);
    StreamDecoder decoder(file, 0, file.Size());
    std::vector<std::int16_t> decoded, block;
    while (decoder.Next(block)) decoded.insert(decoded.end(), block.begin(), block.end());
    ASSERT_EQ(decoded.size(), sound.samples);
    const Loudness heard = MeasureLoudness(decoded, 22050);
    // This has to stop the test on a mismatch, because both optionals are dereferenced below once
    // `heard.lufs` is set.
    ASSERT_EQ(heard.lufs.has_value(), sound.loudness.lufs.has_value());
    if (heard.lufs) {
      EXPECT_NEAR(*heard.lufs, *sound.loudness.lufs, 0.1);
    }
  }
}

}  // namespace
}  // namespace sound
