// drevbank on a bank that holds MicroTalk sounds beside EA-XA ones, as a user runs it: a
// sample folder whose last play-by-play category holds the reference vectors' streams.
// info names the codecs, list gives each sound's variations and seconds, export --all --wav
// gives the reference decodes sample for sample, verify is clean; a stream damaged inside a
// block fails alone, naming the block and the variation, and leaves no WAV; a new sound
// modelled on a MicroTalk sound is MicroTalk and equals encode followed by the raw import;
// the program encodes the bytes the engine gives in this test (under Wine: the Windows build
// against the native one).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "drevbank/run.h"
#include "platform/platform.h"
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
  EXPECT_NE(r.out.find(",\"kbits\":" + kbits + "}"), std::string::npos) << kbits << " " << r.out;
  EXPECT_NE(r.out.find(",\"kbits\":null}"), std::string::npos) << r.out;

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
// import, info names the codec, and undo gives the folder back.
TEST(MicroTalkBank, ANewSoundLikeAMicroTalkSoundKeepsItsCodecAndEqualsEncodeThenImport) {
  struct Case {
    std::vector<std::string> options;
    const char* codec;   // as info shows it
    const char* notice;  // said by encode and add, or empty
    const char* rate;    // said by encode, or empty
  };
  // Sound 4 is 10:1.
  for (const Case& c :
       {Case{{}, "microtalk ", "", "in microtalk ("},
        Case{{"--codec", "ea-xa"}, "ea-xa ", "the model is MicroTalk; the new sound is EA-XA", ""},
        Case{{"--codec", "microtalk-5", "--bitrate", "50"},
             "microtalk-5 ",
             "",
             "in microtalk-5 (50.0 kbit/s)"}}) {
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
    ASSERT_EQ(RunTool(a.path(), {"-pbp", "-add", "w.wav", "990"}).exitCode, 0);
    std::vector<std::string> add = {"add",   "pbp",    "990", "sounds/whistle.wav",
                                    "--wav", "--like", "4"};
    add.insert(add.end(), c.options.begin(), c.options.end());
    r = RunBank(b.path(), add);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("the model is MicroTalk") != std::string::npos, *c.notice != 0) << r.out;
    EXPECT_TRUE(BankFiles(a.path()) == BankFiles(b.path()));
    r = RunBank(b.path(), {"info", "pbp", "990"});
    EXPECT_NE(r.out.find(c.codec), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MicroTalk frames at ") != std::string::npos, *c.notice == 0) << r.out;
    r = RunBank(b.path(), {"undo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(BankFiles(b.path()) == before);
  }
}

TEST(MicroTalkBank, ABitRateTheVariantCannotReachIsRefusedWithItsRange) {
  TempFolder folder;
  Sample(folder.path());
  const ToolResult r = RunBank(
      folder.path(), {"encode", "sounds/whistle.wav", "w", "--like", "pbp", "4", "--bitrate", "5"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("between 12.3 and 81.6 kbit/s for microtalk at 22050 Hz"), std::string::npos)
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
/// 44.1 kHz in stereo goes through the resampler and the mixdown as well.
TEST(MicroTalkBank, TheProgramEncodesTheBytesTheEngineGivesInThisTest) {
  TempFolder folder;
  Sample(folder.path());
  std::vector<std::int16_t> mixed = Chirp(120.0, 3000.0, 1.5, 44100);
  const std::vector<std::int16_t> noise = NoiseBurst(1.5, 44100, 7);
  std::vector<std::int16_t> stereo;
  for (std::size_t i = 0; i < mixed.size() && i < noise.size(); ++i) {
    stereo.push_back(mixed[i]);
    stereo.push_back(static_cast<std::int16_t>(mixed[i] / 2 + noise[i] / 4));
  }
  WriteFile(folder.path() / "take.wav", WavBytes(stereo, 44100, 2));
  const std::vector<std::vector<std::string>> options = {
      {},
      {"--codec", "microtalk-5"},
      {"--codec", "microtalk", "--bitrate", "20"},
      {"--codec", "ea-xa"},
      {"--rate", "16000"}};
  for (const char* input : {"sounds/whistle.wav", "take.wav"}) {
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
