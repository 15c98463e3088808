// The sound engine judged from outside: FFmpeg decodes the streams our encoder writes (and
// one built from the test's own bytes) and must agree with our decoder; espeak-ng speaks
// commentary lines that must survive encoding. Both programs are required: CI installs them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/memory_stream.h"
#include "sound/new_sound.h"
#include "sound/stream.h"
#include "sound/stream_writer.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/sound_bytes.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

// A missing tool is reported as a failure, not as a skipped test. The function returns void
// because ASSERT_TRUE needs that.
void RequireTools() {
  for (const char* tool : {"ffmpeg", "espeak-ng"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (apt-get install ffmpeg espeak-ng)";
}

// Next refills `block` on each call, so its samples are appended to `all` before the next call;
// the loop ends when Next returns false.
Samples DecodeOurs(const Bytes& stream) {
  platform::MemoryStream file(stream);
  sound::StreamDecoder decoder(file, 0, stream.size());
  Samples all, block;
  while (decoder.Next(block)) all.insert(all.end(), block.begin(), block.end());
  return all;
}

// The two programs meet through files in `folder`: the stream goes out as stream.dat and raw
// signed 16-bit mono samples come back. The input format is forced with "-f ea" instead of being
// guessed. The names are the same on each call, so "-y" is needed to overwrite the last result
// without a prompt.
Samples DecodeFfmpeg(const fs::path& folder, const Bytes& stream) {
  WriteFile(folder / "stream.dat", stream);
  const ToolResult r = RunCommand(folder, {"ffmpeg", "-v", "error", "-y", "-f", "ea", "-i",
                                           "stream.dat", "-f", "s16le", "-ac", "1", "ffmpeg.raw"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const Bytes raw = ReadFile(folder / "ffmpeg.raw");
  Samples out(raw.size() / 2);
  // LE16At returns an unsigned value; the cast restores the sign, so bytes FF FF become -1.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(LE16At(raw, 2 * i));
  return out;
}

Samples Speech(const fs::path& folder, const std::string& line) {
  const ToolResult r = RunCommand(folder, {"espeak-ng", "-w", "speech.wav", line});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const sound::Recording recording = sound::ReadWav(ReadFile(folder / "speech.wav"), "speech.wav");
  // The callers encode at 22050 without resampling, so speech at another rate would be labelled
  // wrongly.
  EXPECT_EQ(recording.rate, 22050u);
  return sound::ToPcm16(sound::MixDown(recording));
}

// RecordProperty puts the figure in the test report, and the print shows it in the log even when
// the test passes.
void Report(const std::string& name, double value) {
  testing::Test::RecordProperty(name, std::to_string(value));
  std::printf("%s: %.2f\n", name.c_str(), value);
}

// Our decode and FFmpeg's of the same stream agree closely and in length.
void ExpectFfmpegAgrees(const fs::path& folder, const std::string& name, const Bytes& stream) {
  const Samples ours = DecodeOurs(stream);
  const Samples theirs = DecodeFfmpeg(folder, stream);
  // The sizes are unsigned, so the smaller one is taken from each, which keeps either difference
  // from wrapping. One term is always zero and the sum is the gap: 100 against 128 gives 0 + 28,
  // which just passes. The 28 allowed is one XA frame.
  EXPECT_LE(ours.size() - std::min(ours.size(), theirs.size()) +
                (theirs.size() - std::min(ours.size(), theirs.size())),
            28u)
      << name << ": " << ours.size() << " samples against FFmpeg's " << theirs.size();
  const double snr = SnrDb(ours, theirs);
  Report("ffmpeg_agreement_db_" + name, snr);
  EXPECT_GE(snr, 35) << name;
}

TEST(SoundQualityFfmpeg, AgreesWithOurDecoderOnOurEncoderStreams) {
  RequireTools();
  TempFolder folder;
  std::vector<std::pair<std::string, Samples>> signals;
  Samples tone(22050 * 2), chord(22050 * 2), noise(22050);
  std::uint32_t x = 1;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const double t = i / 22050.0;
    tone[i] =
        static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * 440 * t)));
    chord[i] = static_cast<std::int16_t>(
        std::lround(6000 * (std::sin(2 * std::numbers::pi * 261.6 * t) +
                            std::sin(2 * std::numbers::pi * 329.6 * t) +
                            std::sin(2 * std::numbers::pi * 1568 * t) / 2)));
  }
  for (auto& v : noise) {
    x = x * 1103515245u + 12345;
    v = static_cast<std::int16_t>(static_cast<int>((x >> 16) & 0x3FFF) - 8192);
  }
  signals = {{"tone", tone},
             {"chord", chord},
             {"noise", noise},
             {"speech", Speech(folder.path(), "He shoots, he scores! What a goal!")}};
  for (const auto& [name, samples] : signals)
    ExpectFfmpegAgrees(folder.path(), name, sound::EncodeEaXaStream(samples, 22050));
}

// `reference` is built frame by frame with the fixture's XaMonoFrame while the stream is written.
// Our decoder must match it sample for sample; FFmpeg is held to the looser limits of
// ExpectFfmpegAgrees.
TEST(SoundQualityFfmpeg, AgreesWithOurDecoderOnAStreamOfTheTestsOwnBytes) {
  RequireTools();
  TempFolder folder;
  // A version-1 mono stream: four blocks of 4 whole frames with gentle shifts, each block's
  // history bytes the last two samples decoded before it (FFmpeg starts from them). FFmpeg
  // looks at the first five blocks before it decodes, so a shorter file is refused.
  Bytes patches{0xFD, 0x80, 1, 1,    0x82, 1,    1, 0xA0, 1,
                0x0A, 0x84, 2, 0x56, 0x22, 0x85, 2, 0x01, 0xC0};
  Bytes stream = HeaderBlock(patches);
  // Declared outside the block loop so that the history carries over from one block to the next.
  XaState state;
  Samples reference;
  for (int block = 0; block < 4; ++block) {
    Bytes payload;
    // 112 is the block's sample count: 4 frames of 28 samples.
    AddLE32(payload, 112), AddLE32(payload, 0);
    // The history has to be written before the frame loop, because XaMonoFrame moves `state` on.
    AddLE16(payload, static_cast<std::uint16_t>(state.h1));
    AddLE16(payload, static_cast<std::uint16_t>(state.h2));
    for (int k = 0; k < 4; ++k) {
      // The high half of the head byte runs through 0 to 3 and the low half stays within 4 to 8:
      // for k = 0 to 3 the heads are 0x04, 0x17, 0x25 and 0x38.
      const unsigned char head = static_cast<unsigned char>((k % 4) << 4 | (4 + (k * 3) % 5));
      // The seeds run from 100 to 115, a different one for each of the 16 frames.
      const Bytes frame = XaFrameBytes(head, 100 + block * 4 + k);
      Add(payload, frame);
      XaMonoFrame(frame, 0, state, false, reference);
    }
    Add(stream, Block("SCDl", payload));
  }
  Add(stream, Bytes{'S', 'C', 'E', 'l', 8, 0, 0, 0});
  EXPECT_EQ(DecodeOurs(stream), reference);
  ExpectFfmpegAgrees(folder.path(), "test_bytes", stream);
}

TEST(SoundQualitySpeech, EspeakCommentarySurvivesEncoding) {
  RequireTools();
  TempFolder folder;
  const sound::GroupHeader model =
      *sound::ReadGroupHeader(Bytes{1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0});
  const std::string lines[] = {"He shoots, he scores!",
                               "A big save by the goaltender, and the crowd is on its feet.",
                               "Two minutes for hooking. The power play begins.",
                               "Left wing, back to the point, one timer, and it's in the net!",
                               "That's the end of the second period."};
  // Each line alone, and all of them as one recording: the goal holds for the whole; a
  // line thick with hissing consonants ("shoots", "scores") comes out a little lower.
  double allSignal = 0, allNoise = 0;
  for (const std::string& line : lines) {
    const Samples speech = Speech(folder.path(), line);
    // The samples become floats without scaling, so they keep their 16-bit range.
    sound::Recording recording{22050, 1, std::vector<float>(speech.begin(), speech.end())};
    const sound::NewSound made = sound::MakeSound(recording, model, 22050);
    const Samples decoded = DecodeOurs(made.data);
    // An ASSERT, because the loop below indexes `decoded` by the length of `speech` and would read
    // past a shorter one.
    ASSERT_EQ(decoded.size(), speech.size());
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < speech.size(); ++i) {
      signal += double(speech[i]) * speech[i];
      noise += (double(speech[i]) - decoded[i]) * (double(speech[i]) - decoded[i]);
    }
    // Energies are summed, not decibels averaged, so a loud line weighs more. Two lines of signal
    // 1000 with noise 1 and 0.1 score 30 and 40 dB alone, but 32.6 dB together.
    allSignal += signal, allNoise += noise;
    const double snr = 10 * std::log10(signal / noise);
    Report("espeak_round_trip_db \"" + line + "\"", snr);
    // At 30 dB the error holds a thousandth of the signal's energy.
    EXPECT_GE(snr, 30) << line;
  }
  const double total = 10 * std::log10(allSignal / allNoise);
  Report("espeak_round_trip_db_all_lines", total);
  EXPECT_GE(total, 32);
}

}  // namespace
