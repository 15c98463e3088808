// drevbank on a bank that holds MicroTalk sounds beside EA-XA ones, as a user runs it: a
// sample folder whose last play-by-play category holds the reference vectors' streams.
// info names the codecs, list gives each sound's variations and seconds, export --all --wav
// gives the reference decodes sample for sample, verify is clean; a stream damaged inside a
// block fails alone, naming the block and the variation, and leaves no WAV; a new sound
// modelled on a MicroTalk sound is MicroTalk and equals encode followed by the raw import
// (add and replace, and a script's lines), whatever the recording's sample format and rate;
// a model's own rate out of the variant's reach is brought into it; a long encode shows the
// progress line on a terminal; the program encodes the bytes the engine gives in this test
// (under Wine: the Windows build against the native one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "drevbank/run.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "sound/stream.h"
#include "support/fake_platform.h"
#include "support/game_folder.h"
#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/sample_sounds.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

const fs::path kVectors = fs::path(DREVMARK_FIXTURES) / "microtalk";

/// NHL 2003, 40 play-by-play sounds: categories 1 and 3 EA-XA (and one PCM), category 11
/// the vectors in turn as numbers 1, 4, 7, ... (16: the sound of three variations).
void Sample(const fs::path& folder) { WriteSampleFolder(folder, 2003, true, {40, 4}, kVectors); }

/// The samples of a WAV's data chunk.
std::vector<std::int16_t> Samples(const Bytes& wav) {
  std::size_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::uint32_t size = LE32At(wav, at + 4);
    if (std::string(wav.begin() + at, wav.begin() + at + 4) == "data") {
      std::vector<std::int16_t> samples;
      for (std::size_t i = 0; i + 1 < size && at + 9 + i < wav.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(LE16At(wav, at + 8 + i)));
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk";
  return {};
}

std::vector<Bytes> BankFiles(const fs::path& folder) {
  return {ReadFile(folder / PbpContainerOf(2003)), ReadFile(folder / kPbpBank),
          ReadFile(folder / RinkContainerOf(2003)), ReadFile(folder / kRinkBank)};
}

TEST(MicroTalkBank, InfoListExportAndVerifyHearEveryCodec) {
  TempFolder folder;
  Sample(folder.path());
  ToolResult r = RunBank(folder.path(), {"info", "pbp", "16", "--category", "11"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* row : {"microtalk           1         1  22050      24020    1.089",
                          "ea-xa               1         1  22050      24020    1.089",
                          "microtalk-5         1         1  22050      19144    0.868"})
    EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
  // The JSON names each MicroTalk stream's frame rate as the text does; null for EA-XA.
  const std::string marker = "variation 1: MicroTalk frames at ";
  const std::size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string kbits =
      r.out.substr(at + marker.size(), r.out.find(' ', at + marker.size()) - at - marker.size());
  r = RunBank(folder.path(), {"info", "pbp", "16", "--category", "11", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"codec\":\"microtalk\",\"version\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",\"kbits\":" + kbits + ","), std::string::npos) << kbits << " " << r.out;
  EXPECT_NE(r.out.find(",\"kbits\":null,"), std::string::npos) << r.out;

  r = RunBank(folder.path(), {"list", "pbp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Number 4 (67,015 samples) and 16 (three variations, the longest 24,020 samples).
  EXPECT_NE(r.out.find("           1    3.039"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("           3    1.089"), std::string::npos) << r.out;

  r = RunBank(folder.path(), {"export", "pbp", "--all", "--wav", "--out", "wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("skipped 0"), std::string::npos) << r.out;
  struct Expect {
    const char* exported;
    const char* reference;
  };
  const Expect expects[] = {
      {"c11-1.wav", "speech-v0-c9.wav"},         {"c11-4.wav", "speech-v1-mt10.wav"},
      {"c11-7.wav", "speech-v1-mt5.wav"},        {"c11-10.wav", "speech-v1-oneblock.wav"},
      {"c11-13.wav", "speech-v2-pcmframes.wav"}, {"c11-16-1.wav", "group-mt-xa-mt-1.wav"},
      {"c11-16-2.wav", "group-mt-xa-mt-2.wav"},  {"c11-16-3.wav", "group-mt-xa-mt-3.wav"},
      {"c11-19.wav", "random-v1-mt10.wav"},      {"c11-22.wav", "random-v1-mt5.wav"},
      {"c11-25.wav", "random-bytes-v0.wav"},     {"c11-28.wav", "random-v2-pcmframes.wav"},
      {"c11-31.wav", "random-v2-platform5.wav"}, {"c11-34.wav", "speech-v0-c9.wav"}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.exported);
    EXPECT_TRUE(Samples(ReadFile(folder.path() / "wav" / e.exported)) ==
                Samples(ReadFile(kVectors / e.reference)));
  }

  r = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(": 0 errors, 0 warnings"), std::string::npos) << r.out;
}

TEST(MicroTalkBank, AStreamWhoseBitsRunOutFailsAloneNamingBlockAndVariation) {
  TempFolder folder;
  Sample(folder.path());
  // Sound 16's third variation (5:1, blocks of two frames): its third data block claims
  // 5,000 samples, more than its bytes hold.
  Bytes bank = ReadFile(folder.path() / kPbpBank);
  const Bytes vector = ReadFile(kVectors / "group-mt-xa-mt.dat");
  const Bytes head(vector.begin() + 17408, vector.begin() + 17408 + 64);
  const auto found = std::search(bank.begin(), bank.end(), head.begin(), head.end());
  ASSERT_NE(found, bank.end());
  std::size_t block = static_cast<std::size_t>(found - bank.begin());
  for (int data = 0; data < 3;) {
    const std::string tag(bank.begin() + block, bank.begin() + block + 4);
    if (tag == "SCDl" && ++data == 3) break;
    block += LE32At(bank, block + 4);
  }
  bank[block + 8] = 0x88, bank[block + 9] = 0x13;  // 5,000
  WriteFile(folder.path() / kPbpBank, bank);

  ToolResult r =
      RunBank(folder.path(), {"export", "pbp", "16", "--category", "11", "--wav", "--out", "w"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("sound 16 (category 11) cannot be decoded: its bits run out in block 3 of "
                       "variation 3"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(folder.path() / "w" / "16-1.wav"));  // no part of the sound
  EXPECT_FALSE(fs::exists(folder.path() / "w" / "16-3.wav"));

  r = RunBank(folder.path(), {"export", "pbp", "--all", "--wav", "--out", "all"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("skipped sound 16 (category 11) cannot be decoded: its bits run out in "
                       "block 3 of variation 3"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(folder.path() / "all" / "c11-16-1.wav"));
  EXPECT_TRUE(fs::exists(folder.path() / "all" / "c11-19.wav"));

  r = RunBank(folder.path(), {"verify"});
  EXPECT_NE(r.out.find("sound 16 (category 11), variation 3: its bits run out in block 3"),
            std::string::npos)
      << r.out;
}

// A new sound like a MicroTalk sound is MicroTalk of the model's variant at the model's
// rate, or the codec and rate asked for; in each, add --wav equals encode then the raw
// import, replace --wav of the MicroTalk sound itself equals encode then the raw replace,
// info names the codec, and undo gives the folder back step by step.
TEST(MicroTalkBank, ANewSoundLikeAMicroTalkSoundKeepsItsCodecAndEqualsEncodeThenImport) {
  struct Case {
    std::vector<std::string> options;
    const char* codec;   // as info shows it
    const char* notice;  // said by encode and add, or empty
    const char* rate;    // what encode's line says of the codec, or empty
    double asked;        // the rate asked for, or 0
  };
  // Sound 4 is 10:1.
  for (const Case& c : {Case{{}, "microtalk ", "", "in microtalk (", 0},
                        Case{{"--codec", "ea-xa"},
                             "ea-xa ",
                             "the model is MicroTalk; the new sound is EA-XA",
                             "",
                             0},
                        Case{{"--codec", "microtalk-5", "--bitrate", "50"},
                             "microtalk-5 ",
                             "",
                             "in microtalk-5 (",
                             50}}) {
    SCOPED_TRACE(c.codec);
    TempFolder a, b;
    Sample(a.path());
    Sample(b.path());
    const std::vector<Bytes> before = BankFiles(b.path());
    std::vector<std::string> encode = {"encode", "sounds/whistle.wav", "w", "--like", "pbp", "4"};
    encode.insert(encode.end(), c.options.begin(), c.options.end());
    ToolResult r = RunBank(a.path(), encode);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (*c.notice) {
      EXPECT_EQ(r.out.rfind(std::string(c.notice) + BankLineEnd(), 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.out.find("the model is MicroTalk"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(c.rate), std::string::npos) << r.out;
    }
    // The rate obtained, "in CODEC (X kbit/s)", near the rate asked; add and replace say it
    // as encode does.
    std::string rate;
    if (*c.rate) {
      const std::size_t at = r.out.find(c.rate);
      ASSERT_NE(at, std::string::npos) << r.out;
      rate = r.out.substr(at, r.out.find(')', at) + 1 - at);
      if (c.asked > 0) {
        const double obtained = std::stod(rate.substr(std::strlen(c.rate)));
        EXPECT_GE(obtained, c.asked * 0.97) << rate;
        EXPECT_LE(obtained, c.asked * 1.01) << rate;
      }
    }
    // The line from the WAV in b leaves the bank as a holds it; info names the codec.
    auto likeThePair = [&](std::vector<std::string> line, const char* number) {
      line.insert(line.end(), c.options.begin(), c.options.end());
      ToolResult made = RunBank(b.path(), line);
      ASSERT_EQ(made.exitCode, 0) << made.err;
      EXPECT_EQ(made.out.find("the model is MicroTalk") != std::string::npos, *c.notice != 0)
          << made.out;
      if (rate.empty()) {
        EXPECT_EQ(made.out.find("kbit/s"), std::string::npos) << made.out;
      } else {
        EXPECT_NE(made.out.find(rate), std::string::npos) << made.out << " without " << rate;
      }
      EXPECT_TRUE(BankFiles(a.path()) == BankFiles(b.path()));
      made = RunBank(b.path(), {"info", "pbp", number});
      EXPECT_NE(made.out.find(c.codec), std::string::npos) << made.out;
      EXPECT_EQ(made.out.find("MicroTalk frames at ") != std::string::npos, *c.notice == 0)
          << made.out;
    };
    ASSERT_EQ(RunTool(a.path(), {"-pbp", "-add", "w.wav", "990"}).exitCode, 0);
    likeThePair({"add", "pbp", "990", "sounds/whistle.wav", "--wav", "--like", "4"}, "990");

    // replace --wav of sound 4 itself == encode like it, then the raw replace.
    const std::vector<Bytes> added = BankFiles(b.path());
    encode[2] = "r";
    ASSERT_EQ(RunBank(a.path(), encode).exitCode, 0);
    ASSERT_EQ(RunBank(a.path(), {"replace", "pbp", "4", "r.wav"}).exitCode, 0);
    likeThePair({"replace", "pbp", "4", "sounds/whistle.wav", "--wav"}, "4");

    // Undo takes back the replace, then the add.
    ASSERT_EQ(RunBank(b.path(), {"undo"}).exitCode, 0);
    EXPECT_TRUE(BankFiles(b.path()) == added);
    r = RunBank(b.path(), {"undo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(BankFiles(b.path()) == before);
  }
}

// A script's lines that make sounds like MicroTalk sounds, with and without --codec and
// --bitrate, and one whose model the same batch adds, give the bank their lines give one by
// one.
TEST(MicroTalkBank, AScriptOfMicroTalkLinesEqualsItsLinesOneByOne) {
  // Category 11's sounds 4 and 10 are 10:1, 7 is 5:1.
  const std::vector<std::vector<std::string>> lines = {
      {"add", "pbp", "990", "sounds/whistle.wav", "--wav", "--like", "4", "--category", "11"},
      {"add", "pbp", "991", "sounds/whistle.wav", "--wav", "--like", "7", "--category", "11",
       "--codec", "microtalk", "--bitrate", "28"},
      {"replace", "pbp", "10", "sounds/whistle.wav", "--wav", "--category", "11", "--codec",
       "microtalk-5"},
      {"add", "pbp", "992", "speech.wav", "--wav", "--like", "991", "--category", "11"},
      {"add", "pbp", "993", "speech.wav", "--wav", "--like", "7", "--category", "11", "--bitrate",
       "70"},
      {"add", "pbp", "994", "sounds/whistle.wav", "--wav", "--like", "4", "--category", "11",
       "--codec", "ea-xa"},
  };
  TempFolder atOnce, oneByOne;
  for (const TempFolder* folder : {&atOnce, &oneByOne}) {
    Sample(folder->path());
    WriteFile(folder->path() / "speech.wav", ReadFile(kVectors / "speech-v1-oneblock.wav"));
  }
  std::string script;
  for (const std::vector<std::string>& words : lines) {
    for (const std::string& w : words) script += w + " ";
    script += "\n";
    const ToolResult r = RunBank(oneByOne.path(), words);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  WriteFile(atOnce.path() / "roster.txt", Bytes(script.begin(), script.end()));
  const ToolResult r = RunBank(atOnce.path(), {"apply", "roster.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(BankFiles(atOnce.path()) == BankFiles(oneByOne.path()));
  const ToolResult info = RunBank(atOnce.path(), {"info", "pbp", "993", "--category", "11"});
  EXPECT_NE(info.out.find("microtalk-5 "), std::string::npos) << info.out;
}

/// The samples our decoder gives for the stream of an encoded `.dat`, after checking that
/// neither the walk of its blocks nor the decoding finds damage.
std::vector<std::int16_t> DecodedData(const Bytes& data) {
  platform::MemoryStream file(data);
  const sound::StreamSummary summary = sound::SummarizeStream(file, 0, data.size());
  EXPECT_FALSE(summary.damage.has_value()) << *summary.damage;
  EXPECT_FALSE(sound::DecodingDamage(file, 0, data.size()).has_value());
  std::vector<std::int16_t> samples, block;
  sound::StreamDecoder decoder(file, 0, data.size());
  while (decoder.Next(block)) samples.insert(samples.end(), block.begin(), block.end());
  return samples;
}

/// 10 log10 of the energy of `a` over that of `a - b`, over their common length.
double SnrDb(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    signal += static_cast<double>(a[i]) * a[i];
    noise += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// Recordings in every sample format and at rates other than the model's: each becomes, in
// both variants, a stream our decoder reads without damage, of exactly the length the EA-XA
// path gives the same recording (the input's own at the model's 22050 Hz), and sounding like
// it. The WAVs are written byte by byte here.
TEST(MicroTalkBank, EverySampleFormatAndRateMakesAStreamOfTheInputsLength) {
  const std::uint32_t frames = 5000;
  auto tone = [](std::uint32_t rate) { return Tone(440, 5000.0 / rate, rate, 0.6); };
  Bytes pcm8, pcm24, floats, stereo;
  for (std::int16_t v : tone(22050)) {
    pcm8.push_back(static_cast<unsigned char>((v >> 8) + 128));  // unsigned, 128 the middle
    pcm24.push_back(0);                                          // v · 256, little-endian
    pcm24.push_back(static_cast<unsigned char>(v));
    pcm24.push_back(static_cast<unsigned char>(v >> 8));
    float f = static_cast<float>(v) / 32768.0f;
    unsigned char bytes[4];
    std::memcpy(bytes, &f, 4);  // IEEE single, little-endian on every build we make
    floats.insert(floats.end(), bytes, bytes + 4);
    AddLE16(stereo, static_cast<std::uint16_t>(v));
    AddLE16(stereo, static_cast<std::uint16_t>(v / 2));
  }
  auto pcm16 = [](const std::vector<std::int16_t>& samples) {
    Bytes out;
    for (std::int16_t v : samples) AddLE16(out, static_cast<std::uint16_t>(v));
    return out;
  };
  struct Case {
    const char* what;
    Bytes wav;
    std::uint32_t rate;
  };
  const Case cases[] = {
      {"8-bit", WavOf(1, 1, 22050, 8, pcm8), 22050},
      {"24-bit", WavOf(1, 1, 22050, 24, pcm24), 22050},
      {"float", WavOf(3, 1, 22050, 32, floats), 22050},
      {"stereo", WavOf(1, 2, 22050, 16, stereo), 22050},
      {"8000 Hz", WavOf(1, 1, 8000, 16, pcm16(tone(8000))), 8000},
      {"48000 Hz", WavOf(1, 1, 48000, 16, pcm16(tone(48000))), 48000},
  };
  TempFolder folder;
  Sample(folder.path());
  for (const Case& c : cases) {
    WriteFile(folder.path() / "in.wav", c.wav);
    std::map<std::string, std::vector<std::int16_t>> decoded;
    for (const char* codec : {"ea-xa", "microtalk", "microtalk-5"}) {
      SCOPED_TRACE(std::string(c.what) + " " + codec);
      const ToolResult r = RunBank(folder.path(), {"encode", "in.wav", "out", "--like", "pbp", "4",
                                                   "--codec", codec, "--force"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      decoded[codec] = DecodedData(ReadFile(folder.path() / "out.dat"));
    }
    SCOPED_TRACE(c.what);
    const std::vector<std::int16_t>& xa = decoded["ea-xa"];
    if (c.rate == 22050) {
      EXPECT_EQ(xa.size(), frames);
    }
    EXPECT_NEAR(static_cast<double>(xa.size()), frames * 22050.0 / c.rate, 2.0);
    for (const char* codec : {"microtalk", "microtalk-5"}) {
      EXPECT_EQ(decoded[codec].size(), xa.size()) << codec;
      EXPECT_GT(SnrDb(xa, decoded[codec]), 10.0) << codec;
    }
  }
}

// Ten minutes of a recording (a chirp under noise) make one stream of exactly its length that
// our decoder reads without damage: the block and sample counts of a long stream, not only of
// a few blocks. Native only: the sanitizers and Wine make it minutes long.
TEST(MicroTalkBank, TenMinutesMakeOneWholeStream) {
#ifdef DREVMARK_SANITIZED
  GTEST_SKIP() << "ten minutes of encoding under the sanitizers";
#endif
  if (UnderWine()) GTEST_SKIP() << "ten minutes of encoding under Wine";
  const std::uint32_t rate = 22050;
  std::vector<std::int16_t> samples = Chirp(100, 4000, 600, rate);
  const std::vector<std::int16_t> noise = NoiseBurst(600, rate, 3);
  for (std::size_t i = 0; i < samples.size() && i < noise.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(samples[i] / 2 + noise[i] / 8);
  }
  ASSERT_EQ(samples.size(), 600u * rate);
  TempFolder folder;
  Sample(folder.path());
  WriteFile(folder.path() / "long.wav", WavBytes(samples, rate, 1));
  const ToolResult r = RunBank(folder.path(), {"encode", "long.wav", "out", "--like", "pbp", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("in microtalk ("), std::string::npos) << r.out;
  const std::vector<std::int16_t> decoded = DecodedData(ReadFile(folder.path() / "out.dat"));
  EXPECT_EQ(decoded.size(), samples.size());
  EXPECT_GT(SnrDb(samples, decoded), 5.0);
}

// A rate nobody asked for that the variant cannot reach is brought into its range: the rate
// measured from a model that is nearly all silence, whose frames cost less than the variant's
// least. The same rate asked for with --bitrate is refused with the range.
TEST(MicroTalkBank, AModelsRateOutOfReachIsBroughtIntoItAndAnAskedOneRefused) {
  TempFolder folder;
  Sample(folder.path());
  WriteFile(folder.path() / "silence.wav", WavBytes(std::vector<std::int16_t>(22050, 0), 22050, 1));
  ToolResult r = RunBank(folder.path(), {"add", "pbp", "990", "silence.wav", "--wav", "--like", "4",
                                         "--bitrate", "28"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunBank(folder.path(), {"info", "pbp", "990"});
  const std::string marker = "MicroTalk frames at ";
  const std::size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const double modelKbits = std::stod(r.out.substr(at + marker.size()));
  EXPECT_LT(modelKbits, 28) << r.out;
  // A model's rate below the range gets the least the encoder keeps, said in one line.
  char raised[120];
  std::snprintf(raised, sizeof raised,
                "%.1f kbit/s is below the least MicroTalk keeps: the new sound takes 28.0 kbit/s",
                modelKbits);

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string said;  // on standard output, or standard error when refused
    bool raised;       // the model's rate was raised, and the line says so
  };
  const Case cases[] = {
      // 548 bits a frame, the least: 28.0 kbit/s asked; the line says the rate obtained.
      {{"encode", "sounds/whistle.wav", "w", "--like", "pbp", "990"}, 0, "in microtalk (", true},
      {{"encode", "sounds/whistle.wav", "v", "--like", "pbp", "990", "--bitrate", "27.9"},
       2,
       "drevbank: --bitrate must be between 28.0 and 81.6 kbit/s for microtalk at 22050 Hz, "
       "not 27.9",
       false},
      {{"add", "pbp", "991", "sounds/whistle.wav", "--wav", "--like", "990"},
       0,
       " in microtalk (",
       true},
      {{"add", "pbp", "992", "sounds/whistle.wav", "--wav", "--like", "990", "--bitrate", "28"},
       0,
       " in microtalk (",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    r = RunBank(folder.path(), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string& said = c.exitCode == 0 ? r.out : r.err;
    const std::size_t at = said.find(c.said);
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    EXPECT_EQ(said.find(raised) != std::string::npos, c.raised) << said;
    // The rate obtained is the least stated, or within a few percent above it.
    if (c.exitCode == 0) {
      const double obtained = std::stod(said.substr(at + c.said.size()));
      EXPECT_GE(obtained, 27.4) << said;
      EXPECT_LE(obtained, 28.6) << said;
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(fs::exists(folder.path() / "v.hdr"));
    }
  }
  r = RunBank(folder.path(), {"info", "pbp", "991"});
  EXPECT_NE(r.out.find("microtalk "), std::string::npos) << r.out;
}

TEST(MicroTalkBank, ABitRateTheVariantCannotReachIsRefusedWithItsRange) {
  TempFolder folder;
  Sample(folder.path());
  const ToolResult r = RunBank(
      folder.path(), {"encode", "sounds/whistle.wav", "w", "--like", "pbp", "4", "--bitrate", "5"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("between 28.0 and 81.6 kbit/s for microtalk at 22050 Hz"), std::string::npos)
      << r.err;
}

}  // namespace

namespace {

/// drevmark-sample --microtalk needs no folder: the vectors are built into it and give the
/// folder the vectors' own files give. A folder that is not there is named, never an abort.
TEST(MicroTalkBank, TheSampleToolHasTheVectorsBuiltIn) {
  TempFolder made, expected;
  ToolResult r = RunCommand(
      made.path(),
      HelperCommand("drevmark-sample", {"game", "2003", "--sounds", "40", "--microtalk"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  WriteSampleFolder(expected.path() / "game", 2003, true, {40, 60}, kVectors);
  EXPECT_EQ(FilesBelow(made.path() / "game"), FilesBelow(expected.path() / "game"));

  r = RunCommand(made.path(),
                 HelperCommand("drevmark-sample", {"other", "2003", "--microtalk", "no-such"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("no-such is no folder"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(made.path() / "other"));
}

}  // namespace

namespace {

/// The program under test (under Wine: drevbank.exe) encodes a recording to the very bytes the
/// engine gives when it runs inside this test (built natively): the encoders' float
/// arithmetic and every decision on it come out alike on both builds. A chirp with noise at
/// 44.1 kHz in stereo goes through the resampler and the mixdown as well; two short lines of
/// speech and two clips spoken as the corpus speaks them take the encoder through voiced and
/// unvoiced frames, both excitations and phases.
TEST(MicroTalkBank, TheProgramEncodesTheBytesTheEngineGivesInThisTest) {
  TempFolder folder;
  Sample(folder.path());
  // Speech: the reference decodes of "Offside." (10:1) and of "Corner kick." (EA-XA).
  WriteFile(folder.path() / "offside.wav", ReadFile(kVectors / "speech-v1-oneblock.wav"));
  WriteFile(folder.path() / "corner.wav", ReadFile(kVectors / "group-mt-xa-mt-2.wav"));
  std::vector<std::int16_t> mixed = Chirp(120.0, 3000.0, 1.5, 44100);
  const std::vector<std::int16_t> noise = NoiseBurst(1.5, 44100, 7);
  std::vector<std::int16_t> stereo;
  for (std::size_t i = 0; i < mixed.size() && i < noise.size(); ++i) {
    stereo.push_back(mixed[i]);
    stereo.push_back(static_cast<std::int16_t>(mixed[i] / 2 + noise[i] / 4));
  }
  WriteFile(folder.path() / "take.wav", WavBytes(stereo, 44100, 2));
  // Two clips of the MicroTalk corpus's voices, made as the corpus makes them: an espeak-ng
  // and a flite voice, at 22050 Hz, normalised to -3 dB.
  struct Voice {
    std::vector<std::string> speak;
    const char* name;
  };
  const Voice voices[] = {
      {{"espeak-ng", "-v", "en-us", "-s", "165", "-w", "raw.wav", "He shoots, he scores!"},
       "usm.wav"},
      {{"flite", "-voice", "slt", "-t", "What a save by the goalkeeper.", "-o", "raw.wav"},
       "fslt.wav"},
  };
  for (const Voice& voice : voices) {
    ToolResult spoken = RunCommand(folder.path(), voice.speak);
    ASSERT_EQ(spoken.exitCode, 0) << voice.speak[0] << ": " << spoken.err;
    spoken = RunCommand(folder.path(), {"sox", "-D", "raw.wav", "-r", "22050", "-c", "1", "-b",
                                        "16", "-e", "signed-integer", voice.name, "norm", "-3"});
    ASSERT_EQ(spoken.exitCode, 0) << "sox: " << spoken.err;
  }
  const std::vector<std::vector<std::string>> options = {
      {},
      {"--codec", "microtalk-5"},
      {"--codec", "microtalk", "--bitrate", "28"},
      {"--codec", "ea-xa"},
      {"--rate", "16000"}};
  for (const char* input :
       {"sounds/whistle.wav", "take.wav", "offside.wav", "corner.wav", "usm.wav", "fslt.wav"}) {
    for (const std::vector<std::string>& extra : options) {
      std::vector<std::string> args = {"encode", input, "program", "--like", "pbp", "4"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::string line;
      for (const std::string& word : args) line += word + " ";
      SCOPED_TRACE(line);
      ToolResult r = RunBank(folder.path(), args);
      ASSERT_EQ(r.exitCode, 0) << r.err;

      args[2] = "engine";
      RecordingConsole console;
      MemoryRegistry registry;
      std::unique_ptr<platform::FileSystem> files = platform::NewFileSystem(folder.path().string());
      platform::Platform here{console, *files, registry};
      ASSERT_EQ(drevbank::Run(args, here), 0) << console.err;
      for (const char* ext : {".hdr", ".dat"}) {
        const Bytes program = ReadFile(folder.path() / (std::string("program") + ext));
        EXPECT_FALSE(program.empty());
        EXPECT_TRUE(program == ReadFile(folder.path() / (std::string("engine") + ext))) << ext;
      }
      fs::remove(folder.path() / "program.hdr");
      fs::remove(folder.path() / "program.dat");
      fs::remove(folder.path() / "engine.hdr");
      fs::remove(folder.path() / "engine.dat");
    }
  }
}

}  // namespace

namespace {

/// A console whose standard error is a terminal.
class TerminalConsole : public RecordingConsole {
 public:
  bool ErrorIsTerminal() override { return true; }
};

// A long encode shows on a terminal the progress line an export of a whole bank shows: the
// frames encoded of all, redrawn in place, the line cleared at the end.
TEST(MicroTalkBank, ALongEncodeShowsTheProgressLineOnATerminal) {
  TempFolder folder;
  Sample(folder.path());
  // A minute: far more than the half second after which the line shows.
  const std::vector<std::int16_t> minute = Chirp(100, 4000, 60, 22050);
  WriteFile(folder.path() / "long.wav", WavBytes(minute, 22050, 1));
  TerminalConsole console;
  MemoryRegistry registry;
  std::unique_ptr<platform::FileSystem> files = platform::NewFileSystem(folder.path().string());
  platform::Platform here{console, *files, registry};
  ASSERT_EQ(drevbank::Run({"encode", "long.wav", "long", "--like", "pbp", "4"}, here), 0)
      << console.err;
  const std::string total = "/" + std::to_string((minute.size() + 431) / 432) + ", ";
  EXPECT_EQ(console.err.rfind("\rencoding frames ", 0), 0u) << console.err;
  EXPECT_NE(console.err.find(total), std::string::npos) << console.err;
  const std::size_t last = console.err.rfind('\r', console.err.size() - 2);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(console.err.substr(last + 1), std::string(console.err.size() - last - 2, ' ') + "\r")
      << "cleared at the end";
  EXPECT_NE(console.out.find("encoded long.wav"), std::string::npos) << console.out;
}

}  // namespace
