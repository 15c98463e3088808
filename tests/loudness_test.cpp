// The loudness meter judged from outside: speech from espeak-ng and flite, made at 8000,
// 11025, 22050 and 44100 Hz by sox, measured by our meter and by FFmpeg's ebur128 filter,
// must agree within 0.1 LU; and the silence those synthesisers put around a line is trimmed.
// ffmpeg, espeak-ng, flite and sox are required: CI installs them.
#include "sound/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "sound/wav.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

void RequireTools() {
  for (const char* tool : {"ffmpeg", "espeak-ng", "flite", "sox"})
    ASSERT_TRUE(OnPath(tool)) << tool << " is not installed (apt-get install " << tool << ")";
}

/// Line `n` (from 1) of the MicroTalk corpus's commentary lines.
std::string CorpusLine(int n) {
  std::ifstream in(std::string(DREVMARK_FIXTURES) + "/microtalk-corpus/lines.txt");
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  return line;
}

/// `text` spoken by `voice` (a command: espeak-ng's or flite's) into `name`.
void Speak(const fs::path& folder, const std::vector<std::string>& voice, const std::string& text,
           const std::string& name) {
  std::vector<std::string> command = voice;
  if (voice.front() == "flite") {
    command.insert(command.end(), {"-t", text, "-o", name});
  } else {
    command.insert(command.end(), {"-w", name, text});
  }
  const ToolResult r = RunCommand(folder, command);
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

sound::Recording ReadRecording(const fs::path& path) {
  return sound::ReadWav(ReadFile(path), path.filename().string());
}

/// FFmpeg's integrated loudness of `name`: the last value its ebur128 filter gives (to a
/// thousandth, where its summary gives a tenth).
double FfmpegLoudness(const fs::path& folder, const std::string& name) {
  const ToolResult r = RunCommand(
      folder, {"ffmpeg", "-nostats", "-hide_banner", "-i", name, "-af",
               "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I", "-f", "null", "-"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string key = "lavfi.r128.I=";
  const std::size_t at = r.err.rfind(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "FFmpeg gave no integrated loudness for " << name << ":\n" << r.err;
    return 0;
  }
  return std::stod(r.err.substr(at + key.size()));
}

TEST(LoudnessFfmpeg, AgreesWithinATenthOfALuOnSpeechAtEveryRate) {
  RequireTools();
  TempFolder folder;
  const std::vector<std::vector<std::string>> voices = {
      {"espeak-ng", "-v", "en-us", "-s", "165"},
      {"espeak-ng", "-v", "en-gb+m3", "-s", "195"},
      {"espeak-ng", "-v", "en-us+f3", "-s", "150"},
      {"flite", "-voice", "slt"},
      {"flite", "-voice", "awb"},
      {"flite", "-voice", "rms"}};
  // Three lines spoken as one: 4 to 7 s of speech with pauses, which the gates see.
  const std::string text = CorpusLine(1) + " " + CorpusLine(2) + " " + CorpusLine(3);
  double worst = 0;
  for (std::size_t v = 0; v < voices.size(); ++v) {
    const std::string spoken = "voice" + std::to_string(v) + ".wav";
    Speak(folder.path(), voices[v], text, spoken);
    for (const char* rate : {"8000", "11025", "22050", "44100"}) {
      const std::string name = "voice" + std::to_string(v) + "-" + rate + ".wav";
      SCOPED_TRACE(voices[v][0] + " " + voices[v].back() + " at " + rate + " Hz");
      // -D: no dither, so the clip is the same on every run.
      const ToolResult r =
          RunCommand(folder.path(), {"sox", "-D", spoken, "-r", rate, "-b", "16", name});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const sound::Recording recording = ReadRecording(folder.path() / name);
      ASSERT_GE(recording.Frames(), 3u * recording.rate);
      const sound::Loudness ours =
          sound::MeasureLoudness(recording.samples, recording.rate, recording.channels);
      ASSERT_TRUE(ours.lufs);
      const double theirs = FfmpegLoudness(folder.path(), name);
      // At 11025 Hz FFmpeg steps its blocks by 1,101 samples, not 1,102.5: up to 0.08 LU
      // apart on these clips. At the other rates the two agree within 0.01 LU.
      EXPECT_NEAR(*ours.lufs, theirs, 0.1);
      worst = std::max(worst, std::fabs(*ours.lufs - theirs));
    }
  }
  testing::Test::RecordProperty("loudness_ffmpeg_worst_lu", std::to_string(worst));
  std::printf("loudness_ffmpeg_worst_lu: %.3f\n", worst);
}

TEST(LoudnessTrim, CutsTheSilenceTheSynthesisersPutAroundALine) {
  RequireTools();
  TempFolder folder;
  struct Case {
    std::vector<std::string> voice;
    int line;
    // What is cut at each end, in ms, at least and at most.
    double leadingAtLeast, leadingAtMost, trailingAtLeast, trailingAtMost;
  };
  // espeak-ng ends a line with 300–430 ms of silence and starts at once; flite starts this
  // line with about 230 ms. 20 ms of each is kept.
  const Case cases[] = {
      {{"espeak-ng"}, 1, 0, 0, 250, 420},
      {{"espeak-ng"}, 3, 0, 0, 250, 420},
      {{"espeak-ng", "-v", "en-us", "-s", "165"}, 5, 0, 0, 250, 420},
      {{"flite"}, 1, 150, 300, 0, 200},
      {{"flite", "-voice", "slt"}, 4, 150, 300, 0, 200},
  };
  const double threshold = sound::kFullScale * std::pow(10.0, sound::kTrimBelowDbfs / 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice.front() + " line " + std::to_string(c.line));
    Speak(folder.path(), c.voice, CorpusLine(c.line), "line.wav");
    const sound::Recording recording = ReadRecording(folder.path() / "line.wav");
    const std::vector<float> mono = sound::MixDown(recording);
    const sound::Trim trim = sound::FindSilence(mono, recording.rate);
    const double ms = 1000.0 / recording.rate;
    EXPECT_GE(trim.leading * ms, c.leadingAtLeast);
    EXPECT_LE(trim.leading * ms, c.leadingAtMost);
    EXPECT_GE(trim.trailing * ms, c.trailingAtLeast);
    EXPECT_LE(trim.trailing * ms, c.trailingAtMost);
    // The cut ends 20 ms before the first sample at −45 dBFS or above and begins 20 ms after
    // the last.
    const auto sound = [&](float v) { return std::fabs(v) >= threshold; };
    const auto first =
        static_cast<std::uint64_t>(std::find_if(mono.begin(), mono.end(), sound) - mono.begin());
    const auto last =
        static_cast<std::uint64_t>(std::find_if(mono.rbegin(), mono.rend(), sound) - mono.rbegin());
    const auto keep = static_cast<std::uint64_t>(std::lround(0.020 * recording.rate));
    EXPECT_EQ(trim.leading, first > keep ? first - keep : 0);
    EXPECT_EQ(trim.trailing, last > keep ? last - keep : 0);
  }
}

}  // namespace
