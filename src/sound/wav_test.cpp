/*
 * Builds small WAV files in memory and checks the samples read from them, the messages that refuse
 * bad ones, the sample conversions and the bytes the writer produces. The helpers nest: Fmt or
 * Extensible makes a format body, Chunk gives a body its id and length, Join strings chunks
 * together and Riff adds the outer header. Accepted formats are read twice, whole through ReadWav
 * and frame by frame through WavReader, against the same expected samples.
 */
#include "sound/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "support/bytes.h"

namespace sound {
namespace {

using fixture::Add;
using fixture::AddLE16;
using fixture::AddLE32;
using fixture::Bytes;

// The length written is that of the body alone, without the pad byte: a body of {9} gets length 1
// but takes up two bytes.
Bytes Chunk(const std::string& id, const Bytes& body) {
  Bytes out;
  Add(out, id);
  AddLE32(out, static_cast<std::uint32_t>(body.size()));
  Add(out, body);
  if (body.size() % 2) out.push_back(0);
  return out;
}

// Takes any values, so that tests can ask for ones the reader refuses, such as 0 channels or 12
// bits. The byte rate and frame size are derived (22050 Hz 16-bit stereo gives 88200 and 4),
// though the reader does not look at them.
Bytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes f;
  AddLE16(f, tag), AddLE16(f, channels), AddLE32(f, rate);
  AddLE32(f, rate * channels * bits / 8),
      AddLE16(f, static_cast<std::uint16_t>(channels * bits / 8));
  AddLE16(f, bits);
  return f;
}

// Adds 24 bytes to the 16 of Fmt, making the 40 the reader requires for this tag. The sub-format
// lands at offset 16 + 2 + 2 + 4 = 24, where the reader takes it from.
Bytes Extensible(std::uint16_t subFormat, std::uint16_t channels, std::uint16_t bits) {
  Bytes f = Fmt(0xFFFE, channels, 48000, bits);
  AddLE16(f, 22), AddLE16(f, bits), AddLE32(f, 3);
  AddLE16(f, subFormat);
  Add(f, Bytes{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  return f;
}

Bytes Riff(const Bytes& chunks) {
  Bytes out;
  Add(out, std::string("RIFF"));
  // Counts 'WAVE' as well as the chunks, hence the 4. The reader goes by the stream's own length
  // and ignores this field.
  AddLE32(out, static_cast<std::uint32_t>(4 + chunks.size()));
  Add(out, std::string("WAVE"));
  Add(out, chunks);
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Add(out, p);
  return out;
}

Bytes Floats32(std::initializer_list<float> values) {
  Bytes out;
  for (float v : values) {
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    AddLE32(out, w);
  }
  return out;
}

TEST(ReadWav, ReadsEveryFormat) {
  Bytes f64;
  for (double v : {0.5, -1.0}) {
    std::uint64_t w;
    std::memcpy(&w, &v, 8);
    // Low word first, the order in which Convert joins the two halves.
    AddLE32(f64, static_cast<std::uint32_t>(w)), AddLE32(f64, static_cast<std::uint32_t>(w >> 32));
  }
  struct Case {
    std::string name;
    Bytes file;
    std::uint32_t rate;
    int channels;
    std::vector<float> samples;
  };
  // Expected samples are on the 16-bit scale and exact in a float, so they can be compared with
  // ==. The 24-bit bytes 80 00 01 are 0x010080, and 65664 / 256 = 256.5; the 32-bit 0x40008000 /
  // 65536 is 16384.5. The three-channel data has 7 bytes for a 6-byte frame, so its last byte must
  // be dropped.
  const Case cases[] = {
      {"8-bit unsigned", Riff(Join({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {0x80, 0xFF, 0x00})})),
       8000, 1, {0, 127 * 256, -32768}},
      {"16-bit stereo", Riff(Join({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0x80})})),
       22050, 2, {1, -1, 32767, -32768}},
      {"24-bit", Riff(Join({Chunk("fmt ", Fmt(1, 1, 44100, 24)), Chunk("data", {0x80, 0x00, 0x01, 0x00, 0x00, 0x80})})),
       44100, 1, {0x010080 / 256.0f, -32768}},
      {"32-bit", Riff(Join({Chunk("fmt ", Fmt(1, 1, 44100, 32)), Chunk("data", {0x00, 0x80, 0x00, 0x40, 0, 0, 0, 0x80})})),
       44100, 1, {16384.5f, -32768}},
      {"float 32", Riff(Join({Chunk("fmt ", Fmt(3, 1, 48000, 32)), Chunk("data", Floats32({0.25f, -1.0f}))})),
       48000, 1, {8192, -32768}},
      {"float 32, not a number and infinity as silence",
       Riff(Join({Chunk("fmt ", Fmt(3, 1, 48000, 32)), Chunk("data", Floats32({NAN, -INFINITY}))})), 48000,
       1, {0, 0}},
      {"float 64", Riff(Join({Chunk("fmt ", Fmt(3, 1, 96000, 64)), Chunk("data", f64)})), 96000, 1,
       {16384, -32768}},
      {"extensible PCM, three channels",
       Riff(Join({Chunk("fmt ", Extensible(1, 3, 16)), Chunk("data", {1, 0, 2, 0, 3, 0, 4})})), 48000, 3,
       {1, 2, 3}},
      {"extensible float", Riff(Join({Chunk("fmt ", Extensible(3, 1, 32)), Chunk("data", Floats32({0.5f}))})),
       48000, 1, {16384}},
      {"odd and unknown chunks around the format",
       Riff(Join({Chunk("LIST", {1, 2, 3}), Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("fact", {9}),
                  Chunk("data", {5, 0, 6, 0})})),
       8000, 1, {5, 6}},
      {"a last odd data chunk without its pad byte",
       [] {
         Bytes b = Riff(Join({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {0x81})}));
         // Removes the pad byte Chunk added, so the walk steps one byte past the end and must stop
         // there without an error. The sample 0x81 gives (129 - 128) * 256 = 256.
         b.pop_back();
         return b;
       }(),
       8000, 1, {256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording r = ReadWav(c.file, "x.wav");
    EXPECT_EQ(r.rate, c.rate);
    EXPECT_EQ(r.channels, c.channels);
    EXPECT_EQ(r.samples, c.samples);
    // Read from a stream one frame at a time: the same frames, then nothing.
    platform::MemoryStream file(c.file);
    WavReader reader(file, "x.wav");
    EXPECT_EQ(reader.Rate(), c.rate);
    EXPECT_EQ(reader.Channels(), c.channels);
    EXPECT_EQ(reader.Frames(), c.samples.size() / c.channels);
    std::vector<float> all, piece;
    // Ends on the empty piece that Read gives when the frames run out. Single frames make each
    // call depend on the position kept from the one before.
    for (reader.Read(piece, 1); !piece.empty(); reader.Read(piece, 1)) {
      EXPECT_EQ(piece.size(), static_cast<std::size_t>(c.channels));
      all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(all, c.samples);
  }
}

TEST(ReadWav, RefusalsNameTheFileAndTheFault) {
  const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 8000, 16));
  const Bytes data = Chunk("data", {1, 0});
  Bytes truncated = Riff(Join({Chunk("LIST", Bytes(20, 1)), fmt, data}));
  // Keeps the RIFF header, the 'LIST' header and 10 of its 20 bytes. A 'data' chunk would not do
  // here, as one cut short is read and not refused.
  truncated.resize(12 + 8 + 10);
  struct Case {
    Bytes file;
    std::string phrase;
  };
  // 'RIFX' alone is under 12 bytes and fails on length. The empty 'data' chunk has size 0, so it
  // runs to the end of the file, where nothing follows. The extensible case shows that the
  // sub-format, not the outer tag, names the compression. The rates lie one step outside the
  // limits.
  const Case cases[] = {
      {Bytes{'R', 'I', 'F', 'X'}, "not a WAV file"},
      {Join({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, Bytes{'A', 'V', 'I', ' '}, fmt, data}),
       "not a WAV file"},
      {truncated, "'LIST' chunk is truncated"},
      {Riff(fmt), "no 'data' chunk"},
      {Riff(data), "no 'fmt ' chunk"},
      {Riff(Join({fmt, Chunk("data", {})})), "no samples"},
      {Riff(Join({Chunk("fmt ", Fmt(2, 1, 8000, 4)), data})), "compressed (Microsoft ADPCM)"},
      {Riff(Join({Chunk("fmt ", Extensible(0x55, 1, 16)), data})), "compressed (MP3)"},
      {Riff(Join({Chunk("fmt ", Fmt(1, 1, 8000, 12)), data})), "12 bits"},
      {Riff(Join({Chunk("fmt ", Fmt(1, 1, 7999, 16)), data})), "7999 Hz"},
      {Riff(Join({Chunk("fmt ", Fmt(1, 1, 192001, 16)), data})), "192001 Hz"},
      {Riff(Join({Chunk("fmt ", Fmt(1, 0, 8000, 16)), data})), "no channels"},
      {Riff(Join({Chunk("fmt ", Bytes(10, 0)), data})), "too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    try {
      ReadWav(c.file, "calls/goal.wav");
      // Reached only if nothing was thrown; the remaining cases still run.
      ADD_FAILURE() << "no refusal";
    } catch (const BadWav& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("calls/goal.wav"), std::string::npos) << what;
      EXPECT_NE(what.find(c.phrase), std::string::npos) << what;
    }
  }
}

TEST(ReadWav, AnUnfilledOrTooLargeDataSizeReadsToTheEndOfTheFile) {
  // Three 16-bit samples follow the 'data' chunk's size, then half a sample.
  const Bytes samples = {0x10, 0x00, 0x20, 0x00, 0xF0, 0xFF, 0x7F};
  struct Case {
    const char* what;
    std::uint32_t riffSize, dataSize;
    bool noted;
  };
  // Only the last case gets a note, since 0 and 0xFFFFFFFF count as sizes never filled in. The
  // RIFF sizes are wrong too and must make no difference.
  const Case cases[] = {
      {"sizes of a pipe: 0xFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, false},
      {"sizes of a pipe: 0", 0, 0, false},
      {"a size larger than the file", 100, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file;
    Add(file, std::string("RIFF"));
    AddLE32(file, c.riffSize);
    Add(file, std::string("WAVE"));
    Add(file, Chunk("fmt ", Fmt(1, 1, 8000, 16)));
    // Written by hand because Chunk would put in the true length. The 7 bytes make 3 whole
    // samples, the last of them 0xFFF0 = -16.
    Add(file, std::string("data"));
    AddLE32(file, c.dataSize);
    Add(file, samples);
    const Recording r = ReadWav(file, "piped.wav");
    EXPECT_EQ(r.samples, (std::vector<float>{16, 32, -16}));
    EXPECT_EQ(r.note, c.noted ? "piped.wav: its 'data' chunk says 5000 bytes, but 7 follow; read "
                                "to the end of the file"
                              : "");
  }
}

TEST(WavSamples, MixDownAveragesAndToPcm16RoundsAndClamps) {
  Recording r;
  r.channels = 2;
  r.samples = {100, 300, -1, -2, 32767, 32767};
  // The mean of -1 and -2 stays -1.5, as rounding is left to ToPcm16.
  EXPECT_EQ(MixDown(r), (std::vector<float>{200, -1.5f, 32767}));
  // Covers halves on both sides of zero, values beyond each limit, one that rounds down to the
  // upper limit, and NaN, which becomes 0.
  const std::vector<float> values{0.4f, 0.5f, -0.5f, -1.6f, 40000, -40000, 32767.4f, NAN};
  EXPECT_EQ(ToPcm16(values), (std::vector<std::int16_t>{0, 1, -1, -2, 32767, -32768, 32767, 0}));
}

TEST(WavWriter, WritesTheHeaderAndSamplesInLargeWrites) {
  platform::MemoryStream file;
  WavWriter writer(file, 22050, 2);
  // 400000 bytes, more than the writer's buffer of 262144, so one flush falls inside Append and
  // the rest waits for Finish.
  std::vector<std::int16_t> samples(200000);
  // The cast wraps, so the values run through both signs and vary in both bytes.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7);
  for (std::size_t at = 0; at < samples.size(); at += 1000)
    writer.Append(std::span(samples.data() + at, 1000));
  writer.Finish();
  EXPECT_EQ(writer.Frames(), 100000u);
  // With the header, two flushes and two length fields, the writer calls Write five times for 200
  // Appends.
  EXPECT_LT(file.writes, 20);

  Bytes expected;
  Add(expected, std::string("RIFF"));
  AddLE32(expected, 36 + 400000);
  Add(expected, std::string("WAVEfmt "));
  AddLE32(expected, 16), AddLE16(expected, 1), AddLE16(expected, 2), AddLE32(expected, 22050);
  AddLE32(expected, 88200), AddLE16(expected, 4), AddLE16(expected, 16);
  Add(expected, std::string("data"));
  AddLE32(expected, 400000);
  const Bytes& bytes = file.Bytes();
  ASSERT_EQ(bytes.size(), 44u + 400000);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 44), expected);
  // A header made directly for the known count must equal the one whose lengths Finish filled in.
  EXPECT_EQ(Pcm16WavHeader(22050, 2, 100000), expected);
  // The stride reaches samples on both sides of the flush at sample 131072, where an error in
  // carrying the buffer over would show.
  for (std::size_t i = 0; i < samples.size(); i += 9999)
    EXPECT_EQ(static_cast<std::int16_t>(fixture::LE16At(bytes, 44 + 2 * i)), samples[i]);
}

}  // namespace
}  // namespace sound
