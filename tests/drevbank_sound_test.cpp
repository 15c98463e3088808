// drevbank's sound commands as a user runs them, in sample folders whose sounds hold real
// content laid out by the fixtures' own encoder: info and list, export --wav (checked sample
// for sample against the fixture's own decode), play through a captured player, encode, add
// and replace from a WAV (each equal, byte for byte, to encode followed by the raw import),
// scripts with WAV lines, bad recordings, and verify's stream warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>

#include "bank/data_extent.h"
#include "sound/group_header.h"
#include "sound/new_sound.h"
#include "sound/wav.h"
#include "support/game_folder.h"
#include "support/run_tool.h"
#include "support/sample_folder.h"
#include "support/sample_sounds.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

std::string Nl() { return BankLineEnd(); }

/// A small real sample: 12 play-by-play sounds (on NHL 2003: 1, 3, 5, 7 in category 1; 800,
/// 803, 806, 809 in 3; 1, 4, 7, 10 in 11) and 4 rink sounds. Sound i = 3 (number 7 of
/// category 1) has three variations, i = 1 (number 3) two, i = 2 (number 5) is PCM.
void Sample(const fs::path& folder, int version, bool real = true) {
  WriteSampleFolder(folder, version, real, {12, 4});
}

/// The samples of a 16-bit PCM WAV that drevbank wrote, after checking its 44-byte header.
std::vector<std::int16_t> WavSamples(const Bytes& wav, std::uint32_t rate, int channels) {
  EXPECT_GE(wav.size(), 44u);
  if (wav.size() < 44) return {};
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(LE32At(wav, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(LE32At(wav, 16), 16u);
  EXPECT_EQ(LE16At(wav, 20), 1);  // PCM
  EXPECT_EQ(LE16At(wav, 22), channels);
  EXPECT_EQ(LE32At(wav, 24), rate);
  EXPECT_EQ(LE16At(wav, 34), 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(LE32At(wav, 40), wav.size() - 44);
  std::vector<std::int16_t> samples;
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(LE16At(wav, at)));
  }
  return samples;
}

/// Where two runs of samples first differ, for a failure's message; "equal" when they don't.
std::string FirstDifference(const std::vector<std::int16_t>& a,
                            const std::vector<std::int16_t>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      return "sample " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
             std::to_string(b[i]);
    }
  }
  return a.size() == b.size()
             ? "equal"
             : "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

/// Every container and audio bank of a folder, for comparing two folders.
std::vector<Bytes> BankFiles(const fs::path& folder, int version) {
  std::vector<Bytes> files = {ReadFile(folder / PbpContainerOf(version)),
                              ReadFile(folder / kPbpBank), ReadFile(folder / kRinkBank)};
  if (version != 2002) files.push_back(ReadFile(folder / RinkContainerOf(version)));
  return files;
}

std::string EscapedShown(const std::string& path) {
  std::string out;
  for (char c : Shown(path)) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

TEST(DrevbankSound, InfoShowsTheGroupHeaderAndEachVariation) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  // Sound 5 is one PCM stream of a 0.1 s tone: its bytes as the fixture lays them out.
  const Bytes stream = PcmV0Stream(Tone(440.0, 0.1, kSampleRate), kSampleRate);
  const std::size_t units = (stream.size() + 255) / 256;
  ToolResult r = RunBank(folder.path(), {"info", "pbp", "5", "--category", "1", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"edition\":2003,\"bank\":\"pbp\",\"lang\":null,\"category\":1,\"number\":5,"
            "\"header\":{\"group_tag\":20529,\"number\":5,\"parameter_bytes\":2,"
            "\"variations\":1,\"pick_count\":0,\"unit\":256,\"data_units\":" +
                std::to_string(units) +
                "},\"variations\":[{\"index\":1,\"offset\":0,\"parameters\":\"4001\","
                "\"codec\":\"pcm16\",\"version\":0,\"channels\":1,\"rate\":22050,"
                "\"samples\":2205,\"seconds\":0.100,\"stream_bytes\":" +
                std::to_string(stream.size()) +
                ",\"kbits\":null,\"loudness\":{\"lufs\":-10.3,\"peak_dbfs\":-6.0,"
                "\"full_scale_samples\":0}}]}" +
                Nl());

  // Sound 7 of category 1: three EA-XA variations, each at its unit offset.
  const auto signals = SampleSignals(3, 1);
  r = RunBank(folder.path(), {"info", "pbp", "7", "--category", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("variations 3, pick count 1, unit 256 bytes"), std::string::npos) << r.out;
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const Bytes xa = XaV1Stream(signals[k], kSampleRate);
    char row[200];
    std::snprintf(row, sizeof row,
                  "%9zu  %8llu  4001        ea-xa               1         1  22050  %9zu", k + 1,
                  static_cast<unsigned long long>(offset), signals[k].size());
    EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    offset += (xa.size() + 255) / 256 * 256;
  }

  // A made-up header is not recognised: one line, and null in JSON.
  TempFolder madeUp;
  Sample(madeUp.path(), 2002, false);
  r = RunBank(madeUp.path(), {"info", "pbp", "800"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("is not a sound group header drevbank recognises" + Nl()), std::string::npos)
      << r.out;
  r = RunBank(madeUp.path(), {"info", "pbp", "800", "--json"});
  EXPECT_NE(r.out.find(",\"header\":null,\"variations\":[]}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"lang\":\"e\""), std::string::npos) << r.out;
}

TEST(DrevbankSound, InfoShowsEachVariationsLoudnessAndPeak) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  // New sounds of known level: a 1 kHz tone at −20 dBFS (−23.0 LUFS), a tone clipped at full
  // scale, silence; and sound 803, whose stream is damaged, has none.
  const std::vector<std::int16_t> tone = Tone(1000, 2, 22050, 0.1);
  std::vector<std::int16_t> clipped = Tone(1000, 1, 22050, 1.0);
  for (std::int16_t& v : clipped) v = v > 20000 ? 32767 : v < -20000 ? -32768 : v;
  WriteFile(folder.path() / "tone.wav", WavBytes(tone, 22050, 1));
  WriteFile(folder.path() / "clipped.wav", WavBytes(clipped, 22050, 1));
  WriteFile(folder.path() / "silence.wav", WavBytes(std::vector<std::int16_t>(22050, 0), 22050, 1));
  for (const auto& [number, wav] : {std::pair{"990", "tone.wav"}, std::pair{"991", "clipped.wav"},
                                    std::pair{"992", "silence.wav"}}) {
    const ToolResult r = RunBank(folder.path(), {"add", "pbp", number, wav, "--wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  RealBank pbp = RealSampleBank(SampleCodes(2003), 12, kSamplePbpTag, 1);
  Bytes bank = ReadFile(folder.path() / kPbpBank);
  ASSERT_EQ(pbp.index.sounds[5].id, 803);
  bank[pbp.index.sounds[5].dataOffset] = 'X';  // no stream header: nothing decodes
  WriteFile(folder.path() / kPbpBank, bank);

  struct Case {
    const char* number;
    const char* row;   // a part of the variation's row
    const char* json;  // its loudness in JSON
  };
  const Case cases[] = {
      // EA-XA's error lifts the peak a little above the tone's.
      {"990", "  24105   -23.0      -", R"("loudness":{"lufs":-23.0,"peak_dbfs":-)"},
      {"991", "", R"("peak_dbfs":0.0,"full_scale_samples":)"},
      {"992", "  silent          -",
       R"("loudness":{"lufs":null,"peak_dbfs":null,"full_scale_samples":0})"},
      {"803", "", R"("loudness":null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ToolResult r = RunBank(folder.path(), {"info", "pbp", c.number});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("stream bytes    LUFS  peak dBFS" + Nl()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.row), std::string::npos) << r.out;
    r = RunBank(folder.path(), {"info", "pbp", c.number, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(c.json), std::string::npos) << r.out;
  }
  // The clipped tone's samples at full scale are counted: more than a few.
  const ToolResult r = RunBank(folder.path(), {"info", "pbp", "991", "--json"});
  const std::string key = "\"full_scale_samples\":";
  const std::size_t at = r.out.find(key);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_GT(std::stoul(r.out.substr(at + key.size())), 1000u) << r.out;
}

TEST(DrevbankSound, ListShowsVariationsAndTheLongestVariation) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  const auto signals = SampleSignals(3, 1);
  std::size_t longest = 0;
  for (const auto& s : signals) longest = std::max(longest, s.size());
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(longest) / kSampleRate);
  ToolResult r = RunBank(folder.path(), {"list", "pbp", "--category", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("variations  seconds" + Nl()), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find("           3  " + std::string(7 - std::strlen(seconds), ' ') + seconds + Nl()),
      std::string::npos)
      << r.out;
  r = RunBank(folder.path(), {"list", "pbp", "--json"});
  EXPECT_NE(r.out.find("\"number\":7,"), std::string::npos);
  EXPECT_NE(r.out.find("\"variations\":3,\"seconds\":" + std::string(seconds) + "}"),
            std::string::npos)
      << r.out;
}

/// The number after `"key":` in the JSON object of sound `number` of `list --json`.
std::uint64_t JsonField(const std::string& json, int number, const std::string& key) {
  const std::size_t sound = json.find("\"number\":" + std::to_string(number) + ",");
  const std::size_t at = json.find("\"" + key + "\":", sound);
  EXPECT_NE(sound, std::string::npos) << json;
  if (sound == std::string::npos || at == std::string::npos) return 0;
  return std::stoull(json.substr(at + key.size() + 3));
}

TEST(DrevbankSound, ASoundsDataSizeIsItsOwnAfterTheNextSoundIsReplacedOrDeleted) {
  for (const char* change : {"replace", "delete"}) {
    SCOPED_TRACE(change);
    TempFolder folder;
    Sample(folder.path(), 2003);
    ToolResult r = RunBank(folder.path(), {"list", "pbp", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 800's data lies just before 803's.
    const std::uint64_t size = JsonField(r.out, 800, "data_size");
    ASSERT_EQ(JsonField(r.out, 800, "data_offset") + size, JsonField(r.out, 803, "data_offset"));
    ASSERT_EQ(RunBank(folder.path(), {"export", "pbp", "800", "--out", "before"}).exitCode, 0);

    r = std::string(change) == "replace"
            ? RunBank(folder.path(), {"replace", "pbp", "803", "sounds/whistle.wav", "--wav"})
            : RunBank(folder.path(), {"delete", "pbp", "803"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunBank(folder.path(), {"list", "pbp", "--json"});
    EXPECT_EQ(JsonField(r.out, 800, "data_size"), size) << r.out;
    r = RunBank(folder.path(), {"list", "pbp", "--category", "3"});
    EXPECT_NE(r.out.find(" " + std::to_string(size) + " "), std::string::npos) << r.out;
    ASSERT_EQ(RunBank(folder.path(), {"export", "pbp", "800", "--out", "after"}).exitCode, 0);
    EXPECT_EQ(ReadFile(folder.path() / "after/800.dat"),
              ReadFile(folder.path() / "before/800.dat"));
    EXPECT_EQ(RunBank(folder.path(), {"verify"}).exitCode, 0);
  }
}

TEST(DrevbankSound, TheBanksDataSizeRuleReadsTheLengthAsTheSoundReaderDoes) {
  // Random headers, mostly of the recognised shape: where the sound reader recognises one
  // and its length lies within the bank and covers every variation, the bank's rule gives
  // that length; otherwise the distance.
  std::mt19937 random(21);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t count = random() % 4, parameters = random() % 3;
    Bytes header = {0x31,
                    0x50,
                    0,
                    0,
                    static_cast<unsigned char>(parameters),
                    static_cast<unsigned char>(count),
                    1,
                    static_cast<unsigned char>(random() % 3),
                    static_cast<unsigned char>(random()),
                    static_cast<unsigned char>(random() % 4),
                    static_cast<unsigned char>(random() % 20 == 0),
                    0};
    unsigned offset = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0) offset += random() % 4;
      header.push_back(static_cast<unsigned char>(offset >> 8));
      header.push_back(static_cast<unsigned char>(offset));
      for (std::size_t p = 0; p < parameters; ++p) header.push_back(7);
    }
    if (random() % 10 == 0) header.pop_back();
    const std::uint64_t distance = 1 + random() % 300000, bankSize = 200000 + random() % 200000,
                        dataOffset = random() % 200000;
    std::uint64_t expected = distance;
    if (auto group = sound::ReadGroupHeader(header, distance)) {
      const std::uint64_t own = std::uint64_t{group->dataUnits} * group->Unit();
      if (own > 0 && group->OffsetOf(group->variations.size() - 1) < own &&
          dataOffset + own <= bankSize) {
        expected = own;
      }
    }
    ASSERT_EQ(bank::SoundDataSize(header, dataOffset, distance, bankSize), expected) << round;
  }
}

TEST(DrevbankSound, ExportWavDecodesEveryVariationSampleForSample) {
  for (int version : {2000, 2002}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Sample(folder.path(), version);
    // The sample's fourth sound has three variations, its third is PCM.
    const RealBank pbp = RealSampleBank(SampleCodes(version), 12, kSamplePbpTag, 1);
    const std::string number = std::to_string(pbp.index.sounds[3].id);
    const std::string category = std::to_string(pbp.index.sounds[3].code >> 8);
    const std::string pcm = std::to_string(pbp.index.sounds[2].id);
    const std::string pcmCategory = std::to_string(pbp.index.sounds[2].code >> 8);
    ToolResult r = RunBank(
        folder.path(), {"export", "pbp", number, "--category", category, "--wav", "--out", "wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto signals = SampleSignals(3, 1);
    for (std::size_t k = 0; k < signals.size(); ++k) {
      const Bytes wav =
          ReadFile(folder.path() / "wav" / (number + "-" + std::to_string(k + 1) + ".wav"));
      EXPECT_EQ(FirstDifference(WavSamples(wav, kSampleRate, 1), XaV1Decoded(signals[k])), "equal")
          << k;
    }
    // The PCM sound, one variation: "<name>.wav" holding the samples as they are.
    r = RunBank(folder.path(), {"export", "pbp", pcm, "--category", pcmCategory, "--wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(WavSamples(ReadFile(folder.path() / (pcm + ".wav")), kSampleRate, 1),
              SampleSignals(2, 1)[0]);

    // Existing files are refused unless --force.
    r = RunBank(folder.path(), {"export", "pbp", pcm, "--category", pcmCategory, "--wav"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(pcm + ".wav exists already; give --force"), std::string::npos) << r.err;
    r = RunBank(folder.path(),
                {"export", "pbp", pcm, "--category", pcmCategory, "--wav", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    r = RunBank(folder.path(), {"export", "rink", "--all", "--wav", "--out", "all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("exported 4 sounds of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; skipped 0" + Nl()), std::string::npos) << r.out;
  }
}

TEST(DrevbankSound, ASoundThatCannotBeDecodedFailsAloneAndIsSkippedAmongAll) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  // The stream of sound 803 (i = 5) loses its header's tag.
  RealBank pbp = RealSampleBank(SampleCodes(2003), 12, kSamplePbpTag, 1);
  Bytes bank = ReadFile(folder.path() / kPbpBank);
  ASSERT_EQ(pbp.index.sounds[5].id, 803);
  const std::uint32_t at = pbp.index.sounds[5].dataOffset;
  ASSERT_EQ(std::string(bank.begin() + at, bank.begin() + at + 4), "SCHl");
  bank[at] = 'X';
  WriteFile(folder.path() / kPbpBank, bank);

  ToolResult r = RunBank(folder.path(), {"export", "pbp", "803", "--wav"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("sound 803 (category 3) cannot be decoded: its stream is damaged"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("its raw pair exports without --wav"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(folder.path() / "803.wav"));
  r = RunBank(folder.path(), {"export", "pbp", "803"});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  r = RunBank(folder.path(), {"export", "pbp", "--all", "--wav", "--out", "all"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("skipped sound 803 (category 3) cannot be decoded"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("exported 11 sounds of "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; skipped 1 that cannot be decoded"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(folder.path() / "all" / "c3-803.wav"));
  EXPECT_TRUE(fs::exists(folder.path() / "all" / "c3-800.wav"));

  // Made-up headers: not recognised, so nothing decodes; the raw export still works.
  TempFolder madeUp;
  Sample(madeUp.path(), 2003, false);
  r = RunBank(madeUp.path(), {"export", "pbp", "800", "--wav"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not a sound group header drevbank recognises"), std::string::npos) << r.err;
  r = RunBank(madeUp.path(), {"export", "rink", "--all", "--wav"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("; skipped 4 that cannot be decoded"), std::string::npos) << r.out;
}

TEST(DrevbankSound, PlayHandsTheDecodedVariationToThePlayer) {
  if (UnderWine()) GTEST_SKIP() << "the player is a shell script here";
  TempFolder folder, tools;
  Sample(folder.path(), 2003);
  const fs::path player = tools.path() / "capture";
  const fs::path captured = tools.path() / "played.wav";
  const fs::path handed = tools.path() / "handed";  // the path the player was given
  // The temporary WAVs go to a folder of this test's own, so that other tests running at the
  // same time cannot be taken for what it leaves behind.
  const fs::path temp = tools.path() / "tmp";
  fs::create_directory(temp);
  const std::string tmpdir = "TMPDIR=" + temp.string();
  {
    std::FILE* script = std::fopen(player.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\ncp \"$1\" '%s'\nprintf %%s \"$1\" >'%s'\n", captured.c_str(),
                 handed.c_str());
    std::fclose(script);
    fs::permissions(player, fs::perms::owner_all);
  }
  ToolResult r = RunBank(folder.path(), {"play", "pbp", "7", "--category", "1", "--variation", "2"},
                         {"env", tmpdir, "DREVBANK_PLAYER=" + player.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(FirstDifference(WavSamples(ReadFile(captured), kSampleRate, 1),
                            XaV1Decoded(SampleSignals(3, 1)[1])),
            "equal");
  // The temporary WAV was made in the temporary folder and is gone once played.
  const Bytes handedBytes = ReadFile(handed);
  const std::string given(handedBytes.begin(), handedBytes.end());
  EXPECT_EQ(given.rfind(temp.string() + "/drevbank-", 0), 0u) << given;
  EXPECT_TRUE(fs::is_empty(temp));

  r = RunBank(folder.path(), {"play", "pbp", "7", "--category", "1", "--variation", "4"},
              {"env", tmpdir, "DREVBANK_PLAYER=" + player.string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("sound 7 has 3 variations"), std::string::npos) << r.err;

  // No player on the PATH and none named: exit 1, and export --wav suggested.
  r = RunBank(folder.path(), {"play", "pbp", "800"},
              {"env", "-u", "DREVBANK_PLAYER", tmpdir, "PATH=" + tools.path().string() + "/none"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no player found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("`drevbank export pbp 800 --wav`"), std::string::npos) << r.err;
  // A player that fails is a failure too.
  r = RunBank(folder.path(), {"play", "pbp", "800"}, {"env", tmpdir, "DREVBANK_PLAYER=false"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ended with exit code 1"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST(DrevbankSound, ThePlayerMayCarryArgumentsAndItsExitCodeDecides) {
  if (UnderWine()) GTEST_SKIP() << "the player is a shell script here";
  TempFolder folder, tools;
  Sample(folder.path(), 2003);
  // A player that chatters on both outputs, checks its arguments and ends as they say.
  const fs::path player = tools.path() / "my player";
  {
    std::FILE* script = std::fopen(player.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script,
                 "#!/bin/sh\necho chatter; echo noise >&2\n"
                 "[ \"$1\" = -q ] && [ \"$2\" = 'two words' ] && [ -s \"$3\" ] || exit 9\n"
                 "exit ${4:-0}\n");
    std::fclose(script);
    fs::permissions(player, fs::perms::owner_all);
  }
  const std::string quoted = "'" + player.string() + "'";
  struct Case {
    std::string variable;
    int exitCode;
    std::string err;  // a part of standard error; empty: none at all
  };
  // The WAV's path comes last, so a fourth argument of the variable would shift it: the
  // failing player is told by its arguments instead.
  const Case cases[] = {
      {quoted + " -q 'two words'", 0, ""},
      {quoted + " -q two\\ words", 0, ""},
      {quoted + " -q \"two words\"", 0, ""},
      {quoted + " -q two words", 1, "ended with exit code 9 (noise)"},
      {quoted + " -q 'two words", 1, "DREVBANK_PLAYER has a quote left open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    ToolResult r =
        RunBank(folder.path(), {"play", "pbp", "800"}, {"env", "DREVBANK_PLAYER=" + c.variable});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.find("chatter"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST(DrevbankSound, EncodeMakesThePairTheSoundEngineMakes) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  ToolResult r = RunBank(
      folder.path(), {"encode", "sounds/whistle.wav", "out/whistle.wav", "--like", "pbp", "803"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The same bytes as the engine makes in this process: the Windows build must agree.
  RealBank pbp = RealSampleBank(SampleCodes(2003), 12, kSamplePbpTag, 1);
  std::optional<sound::GroupHeader> model = sound::ReadGroupHeader(pbp.index.sounds[5].header);
  ASSERT_TRUE(model);
  const Bytes wav = ReadFile(folder.path() / "sounds/whistle.wav");
  const sound::NewSound made =
      sound::MakeSound(sound::ReadWav(wav, "whistle.wav"), *model, kSampleRate);
  EXPECT_EQ(ReadFile(folder.path() / "out/whistle.hdr"), made.header);
  EXPECT_EQ(ReadFile(folder.path() / "out/whistle.dat"), made.data);
  // The header: the model's tag, P and parameters, one variation at 0, number 0.
  const Bytes header = ReadFile(folder.path() / "out/whistle.hdr");
  ASSERT_EQ(header.size(), 16u);
  EXPECT_EQ(LE16At(header, 0), kSamplePbpTag);
  EXPECT_EQ(LE16At(header, 2), 0);
  EXPECT_EQ(header[4], 2);
  EXPECT_EQ(header[5], 1);
  EXPECT_EQ(LE16At(header, 8), made.data.size() / 256);
  EXPECT_EQ(made.data.size() % 256, 0u);
  EXPECT_EQ(Bytes(header.begin() + 12, header.end()), (Bytes{0, 0, 0x40, 0x01}));

  r = RunBank(folder.path(),
              {"encode", "sounds/whistle.wav", "out/whistle", "--like", "pbp", "803"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("exists already; give --force"), std::string::npos) << r.err;
  r = RunBank(folder.path(), {"encode", "sounds/whistle.wav", "out/whistle", "--like", "pbp", "803",
                              "--rate", "16000", "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" at 16000 Hz"), std::string::npos) << r.out;
  // The pair imports with drevmark and verifies clean.
  ASSERT_EQ(RunTool(folder.path(), {"-pbp", "-add", "out/whistle.wav", "990"}).exitCode, 0);
  r = RunBank(folder.path(), {"info", "pbp", "990", "--json"});
  EXPECT_NE(r.out.find("\"rate\":16000"), std::string::npos) << r.out;
  r = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(": 0 errors, 0 warnings"), std::string::npos) << r.out;

  // A model whose header is not recognised is refused.
  TempFolder madeUp;
  Sample(madeUp.path(), 2003, false);
  WriteFile(madeUp.path() / "w.wav", wav);
  r = RunBank(madeUp.path(), {"encode", "w.wav", "w", "--like", "pbp", "803"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot be a model"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(madeUp.path() / "w.hdr"));
}

TEST(DrevbankSound, AddAndReplaceFromAWavEqualEncodeThenTheRawImport) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    // add --wav --like == encode like that sound, then drevmark -add.
    TempFolder a, b;
    Sample(a.path(), version);
    Sample(b.path(), version);
    ToolResult r = RunBank(a.path(), {"encode", "sounds/whistle.wav", "w", "--like", "pbp", "803"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(RunTool(a.path(), {"-pbp", "-add", "w.wav", "990"}).exitCode, 0);
    r = RunBank(b.path(), {"add", "pbp", "990", "sounds/whistle.wav", "--wav", "--like", "803"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(BankFiles(a.path(), version) == BankFiles(b.path(), version));

    // replace --wav == encode like the replaced sound, then replace with the pair.
    r = RunBank(a.path(), {"encode", "sounds/whistle.wav", "r", "--like", "rink", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(RunBank(a.path(), {"replace", "rink", "4", "r.wav"}).exitCode, 0);
    r = RunBank(b.path(), {"replace", "rink", "4", "sounds/whistle.wav", "--wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(BankFiles(a.path(), version) == BankFiles(b.path(), version));

    // Without --like the first recognised sound of the category is the model (800 here).
    ASSERT_EQ(
        RunBank(a.path(), {"encode", "sounds/whistle.wav", "m", "--like", "pbp", "800"}).exitCode,
        0);
    ASSERT_EQ(RunTool(a.path(), {"-pbp", "-add", "m.wav", "995"}).exitCode, 0);
    ASSERT_EQ(RunBank(b.path(), {"add", "pbp", "995", "sounds/whistle.wav", "--wav"}).exitCode, 0);
    EXPECT_TRUE(BankFiles(a.path(), version) == BankFiles(b.path(), version));
    r = RunBank(b.path(), {"verify"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(": 0 errors, 0 warnings"), std::string::npos) << r.out;
  }

  // A category without a recognised sound asks for --like; nothing changes.
  TempFolder madeUp;
  Sample(madeUp.path(), 2003, false);
  WriteFile(madeUp.path() / "w.wav", WavBytes(Tone(500, 0.2, 22050), 22050, 1));
  const std::vector<Bytes> before = BankFiles(madeUp.path(), 2003);
  ToolResult r = RunBank(madeUp.path(), {"add", "pbp", "990", "w.wav", "--wav"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("give --like NUMBER"), std::string::npos) << r.err;
  r = RunBank(madeUp.path(), {"replace", "pbp", "800", "w.wav", "--wav"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("replace it with a .hdr/.dat pair"), std::string::npos) << r.err;
  EXPECT_TRUE(BankFiles(madeUp.path(), 2003) == before);
}

TEST(DrevbankSound, AScriptWithWavLinesEqualsItsLinesOneByOne) {
  // Line 3 takes as its model the sound line 1 added in the same batch: its stream header
  // is still on its way into the bank.
  const std::vector<std::vector<std::string>> lines = {
      {"add", "pbp", "990", "sounds/whistle.wav", "--wav", "--like", "806"},
      {"replace", "pbp", "800", "sounds/whistle.wav", "--wav"},
      {"add", "pbp", "991", "sounds/whistle.wav", "--wav", "--like", "990"},
      {"delete", "pbp", "803"},
      {"drevmark", "-pbp", "-add", "sounds/goal.wav", "995"},
      {"add", "pbp", "996", "sounds/goal.wav"},
  };
  for (int version : {2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder atOnce, oneByOne;
    Sample(atOnce.path(), version);
    Sample(oneByOne.path(), version);
    std::string script;
    for (const auto& words : lines) {
      for (const std::string& w : words) script += w + " ";
      script += "\n";
      std::vector<std::string> args(words.begin() + (words[0] == "drevmark" ? 1 : 0), words.end());
      ToolResult r =
          words[0] == "drevmark" ? RunTool(oneByOne.path(), args) : RunBank(oneByOne.path(), args);
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    WriteFile(atOnce.path() / "roster.txt", Bytes(script.begin(), script.end()));
    const Bytes goal = ReadFile(atOnce.path() / "sounds/goal.hdr");
    ToolResult r = RunBank(atOnce.path(), {"apply", "roster.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(BankFiles(atOnce.path(), version) == BankFiles(oneByOne.path(), version));
    // drevmark wrote its new number into its input; the script's drevmark line did not.
    EXPECT_NE(ReadFile(oneByOne.path() / "sounds/goal.hdr"), goal);
    EXPECT_EQ(ReadFile(atOnce.path() / "sounds/goal.hdr"), goal);
  }
}

TEST(DrevbankSound, AWavWrittenToAPipeIsReadToItsEnd) {
  const Bytes samples = Pattern(4000, 3);
  const Bytes good = WavOf(1, 1, 22050, 16, samples);
  // The RIFF size at 4 and the 'data' size at 40.
  auto sized = [&](std::uint32_t riff, std::uint32_t data) {
    Bytes wav = good;
    for (int i = 0; i < 4; ++i) {
      wav[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
      wav[40 + i] = static_cast<unsigned char>(data >> (8 * i));
    }
    return wav;
  };
  struct Case {
    const char* what;
    Bytes wav;
    std::string note;  // ends the command's line
  };
  const Case cases[] = {
      {"sizes as a pipe leaves them: 0xFFFFFFFF", sized(0xFFFFFFFF, 0xFFFFFFFF), ")"},
      {"sizes as a pipe leaves them: 0", sized(0, 0), ")"},
      {"a data size larger than the file", sized(90000, 90000),
       "; in.wav: its 'data' chunk says 90000 bytes, but 4000 follow; read to the end of the file"},
  };
  TempFolder reference;
  Sample(reference.path(), 2003);
  WriteFile(reference.path() / "in.wav", good);
  ASSERT_EQ(RunBank(reference.path(), {"add", "pbp", "990", "in.wav", "--wav"}).exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Sample(folder.path(), 2003);
    WriteFile(folder.path() / "in.wav", c.wav);
    ToolResult r = RunBank(folder.path(), {"add", "pbp", "990", "in.wav", "--wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - c.note.size() - Nl().size()), c.note + Nl()) << r.out;
    EXPECT_TRUE(BankFiles(folder.path(), 2003) == BankFiles(reference.path(), 2003));
  }
}

TEST(DrevbankSound, ARecordingWeCannotReadIsRefusedNamingTheFile) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  // A 'fmt ' chunk that says 16 bytes where the file ends after 10.
  Bytes truncated = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                     'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
  Add(truncated, Bytes(10, 1));
  const struct {
    const char* name;
    Bytes wav;
  } cases[] = {
      {"not a RIFF file", Bytes{'M', 'Z', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"a truncated format chunk", truncated},
      {"no samples", WavOf(1, 1, 22050, 16, {})},
      {"a compressed format", WavOf(2, 1, 22050, 4, Pattern(400, 3))},
      {"a rate below 8000", WavOf(1, 1, 4000, 16, Pattern(400, 3))},
      {"a rate above 192000", WavOf(1, 1, 200000, 16, Pattern(400, 3))},
  };
  const std::vector<Bytes> before = BankFiles(folder.path(), 2003);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder.path() / "bad.wav", c.wav);
    ToolResult r = RunBank(folder.path(), {"encode", "bad.wav", "out", "--like", "pbp", "800"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("bad.wav"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder.path() / "out.hdr"));
    r = RunBank(folder.path(), {"add", "pbp", "990", "bad.wav", "--wav"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("bad.wav"), std::string::npos) << r.err;
    EXPECT_TRUE(BankFiles(folder.path(), 2003) == before);
  }
  // A missing recording is named, with the same exit code in a script.
  ToolResult r = RunBank(folder.path(), {"add", "pbp", "990", "missing.wav", "--wav"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "drevbank: missing.wav does not exist" + Nl());
  const std::string line = "add pbp 990 missing.wav --wav";
  WriteFile(folder.path() / "roster.txt", Bytes(line.begin(), line.end()));
  r = RunBank(folder.path(), {"apply", "roster.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "drevbank: line 1: missing.wav does not exist" + Nl());
  EXPECT_TRUE(BankFiles(folder.path(), 2003) == before);
}

TEST(DrevbankSound, VerifyWarnsOfStreamsOutsideTheDataAndOfDamagedStreams) {
  TempFolder folder;
  Sample(folder.path(), 2003);
  RealBank pbp = RealSampleBank(SampleCodes(2003), 12, kSamplePbpTag, 1);
  // Sound 3 (i = 1, two variations): its second variation moved far beyond its data.
  Bytes& header = pbp.index.sounds[1].header;
  ASSERT_EQ(header[5], 2);
  header[12 + 4] = 0x01;  // offset 0x0100 units, big-endian
  header[12 + 5] = 0x00;
  WriteFile(folder.path() / PbpContainerOf(2003), pbp.index.Build());
  // Sound 806 (i = 6): one block's size runs past the sound's data.
  Bytes bank = ReadFile(folder.path() / kPbpBank);
  const std::uint32_t at = pbp.index.sounds[6].dataOffset;
  const std::uint32_t headerSize = LE32At(bank, at + 4);
  ASSERT_EQ(std::string(bank.begin() + at + headerSize, bank.begin() + at + headerSize + 4),
            "SCDl");
  bank[at + headerSize + 6] = 0x7F;
  WriteFile(folder.path() / kPbpBank, bank);

  ToolResult r = RunBank(folder.path(), {"verify", "pbp"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("warning stream-outside-data " + Shown(kPbpBank) +
                       ": sound 3 (category 1), variation 2 starts 65536 bytes into data"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("warning stream-damaged " + Shown(kPbpBank) +
                       ": sound 806 (category 3), "
                       "variation 1: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("NHL 2003: 0 errors, 2 warnings"), std::string::npos) << r.out;
  r = RunBank(folder.path(), {"verify", "--json"});
  EXPECT_NE(r.out.find("{\"severity\":\"warning\",\"kind\":\"stream-damaged\",\"file\":\"" +
                       EscapedShown(kPbpBank) + "\""),
            std::string::npos)
      << r.out;
  // Made-up headers are never checked this way.
  TempFolder madeUp;
  Sample(madeUp.path(), 2002, false);
  r = RunBank(madeUp.path(), {"verify"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find(": 0 errors, 0 warnings"), std::string::npos) << r.out;
}

}  // namespace

namespace {

/// The sounds an export wrote into `folder`: each file's name without its extension and,
/// for a WAV of several variations, without "-K".
std::set<std::string> ExportedSounds(const fs::path& folder) {
  std::set<std::string> sounds;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string stem = entry.path().stem().string();
    if (std::count(stem.begin(), stem.end(), '-') == 2) stem.resize(stem.rfind('-'));
    sounds.insert(stem);
  }
  return sounds;
}

TEST(DrevbankSound, CategoryAndNumbersNarrowAnExportOfAll) {
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> sounds;
  };
  const Case cases[] = {
      {{"--category", "3"}, {"c3-800", "c3-803", "c3-806", "c3-809"}},
      {{"--numbers", "800-805"}, {"c3-800", "c3-803"}},
      {{"--numbers", "4-7"}, {"c1-5", "c1-7", "c11-4", "c11-7"}},
      {{"--numbers", "$3"}, {"c1-3"}},
      {{"--category", "11", "--numbers", "1-4"}, {"c11-1", "c11-4"}},
      {{"--category", "1", "--numbers", "800-900"}, {}},
  };
  TempFolder folder;
  Sample(folder.path(), 2003);
  int run = 0;
  for (const Case& c : cases) {
    for (const bool wav : {false, true}) {
      const std::string out = "out" + std::to_string(run++);
      std::vector<std::string> args = {"export", "pbp", "--all", "--out", out};
      if (wav) args.push_back("--wav");
      args.insert(args.end(), c.options.begin(), c.options.end());
      SCOPED_TRACE(out + (wav ? " --wav " : " ") + c.options[1]);
      ToolResult r = RunBank(folder.path(), args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("exported " + std::to_string(c.sounds.size()) + " sounds of "),
                std::string::npos)
          << r.out;
      EXPECT_EQ(ExportedSounds(folder.path() / out), c.sounds);
    }
  }
}

TEST(DrevbankSound, SkipExistingKeepsTheFilesOfTheirSizeAndWritesTheRest) {
  for (const bool wav : {false, true}) {
    SCOPED_TRACE(wav ? "WAV" : "raw");
    TempFolder folder;
    Sample(folder.path(), 2003);
    std::vector<std::string> args = {"export", "pbp", "--all", "--out", "all"};
    if (wav) args.push_back("--wav");
    ToolResult r = RunBank(folder.path(), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path all = folder.path() / "all";
    // An interrupted export: one sound's file missing (for a raw pair its .dat alone). A kept
    // file is told by bytes that no export writes (of its own size); a file of another size
    // is no export's.
    const std::string ext = wav ? ".wav" : ".dat";
    const fs::path gone = all / ("c3-803" + ext), kept = all / ("c3-800" + ext),
                   other = all / ("c11-4" + ext);
    ASSERT_TRUE(fs::remove(gone));
    const Bytes keptBytes(fs::file_size(kept), 0x5A);
    WriteFile(kept, keptBytes);
    Bytes otherBytes = ReadFile(other);
    otherBytes.pop_back();
    WriteFile(other, otherBytes);

    std::vector<std::string> again = args;
    again.push_back("--skip-existing");
    r = RunBank(folder.path(), again);
    EXPECT_EQ(r.exitCode, 2) << "a file of another size is refused without --force";
    EXPECT_NE(r.err.find("c11-4" + ext + " exists already; give --force"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(gone));

    again.push_back("--force");
    r = RunBank(folder.path(), again);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("exported 2 sounds of "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; kept 10 already there with their sizes" + Nl()), std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(gone));
    EXPECT_EQ(ReadFile(kept), keptBytes) << "kept as it was";
    EXPECT_NE(ReadFile(other), otherBytes) << "written again";
  }
}

}  // namespace
