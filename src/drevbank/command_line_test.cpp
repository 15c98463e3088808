#include "drevbank/command_line.h"

#include <gtest/gtest.h>

#include "drevbank/edits.h"

namespace drevbank {
namespace {

/// The recording an add or a replace from a WAV reads.
edit::Recording RecordingOf(const std::vector<std::string>& line) {
  const edit::Edit made = ParseCommandLine(line).Get<EditRequest>().edit;
  const edit::SoundInput& sound = std::holds_alternative<edit::Import>(made)
                                      ? std::get<edit::Import>(made).sound
                                      : std::get<edit::Replace>(made).sound;
  return std::get<edit::Recording>(sound);
}

// --trim, --gain and --loudness: read onto the recording, or the usage error.
TEST(CommandLine, LevelOptionsParseOrSayWhatTheyTake) {
  const edit::Recording trimmed =
      RecordingOf({"add", "pbp", "5", "a.wav", "--wav", "--trim", "--gain", "-3.5"});
  EXPECT_TRUE(trimmed.leveling.trim);
  EXPECT_EQ(trimmed.leveling.gainDb, -3.5);
  EXPECT_FALSE(trimmed.leveling.targetLufs);
  const edit::Recording target =
      RecordingOf({"replace", "pbp", "5", "a.wav", "--wav", "--loudness", "-23"});
  EXPECT_EQ(target.leveling.targetLufs, -23.0);
  EXPECT_FALSE(target.matchLoudness);
  const edit::Recording match =
      RecordingOf({"add", "pbp", "5", "a.wav", "--wav", "--loudness", "match"});
  EXPECT_TRUE(match.matchLoudness);
  EXPECT_FALSE(match.leveling.targetLufs || match.leveling.gainDb || match.leveling.trim);
  struct Case {
    std::vector<std::string> line;
    const char* error;
  };
  for (const Case& c : {
           Case{{"encode", "a.wav", "b", "--gain", "loud"}, "--gain takes a gain in dB"},
           Case{{"encode", "a.wav", "b", "--gain", "61"}, "--gain takes a gain in dB"},
           Case{{"encode", "a.wav", "b", "--loudness", "3"}, "--loudness takes a target in LUFS"},
           Case{{"encode", "a.wav", "b", "--loudness", "-23x"},
                "--loudness takes a target in LUFS"},
           Case{{"add", "pbp", "5", "a.wav", "--wav", "--gain", "2", "--loudness", "-23"},
                "--gain does not go with --loudness"},
           Case{{"add", "pbp", "5", "a", "--trim"}, "--trim goes with --wav"},
           Case{{"replace", "pbp", "5", "a", "--loudness", "match"}, "--loudness goes with --wav"},
           Case{{"list", "pbp", "--trim"}, "--trim does not go with 'list'"},
       }) {
    try {
      ParseCommandLine(c.line);
      ADD_FAILURE() << c.line.back() << " was accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

// --codec and --bitrate: the codecs by name and a rate in kbit/s, or the usage error.
TEST(CommandLine, CodecAndBitrateParseOrSayWhatTheyTake) {
  const edit::Recording recording = RecordingOf(
      {"add", "pbp", "5", "a.wav", "--wav", "--codec", "microtalk-5", "--bitrate", "50.5"});
  EXPECT_EQ(recording.codec, sound::NewCodec::MicroTalk5);
  EXPECT_EQ(recording.kbits, 50.5);
  EXPECT_EQ(RecordingOf({"replace", "pbp", "5", "a.wav", "--wav", "--codec", "ea-xa"}).codec,
            sound::NewCodec::EaXa);
  struct Case {
    std::vector<std::string> line;
    const char* error;
  };
  for (const Case& c :
       {Case{{"encode", "a.wav", "b", "--codec", "mp3"},
             "--codec takes ea-xa, microtalk or microtalk-5"},
        Case{{"encode", "a.wav", "b", "--bitrate", "fast"}, "--bitrate takes a rate in kbit/s"},
        Case{{"encode", "a.wav", "b", "--bitrate", "0"}, "--bitrate takes a rate in kbit/s"},
        Case{{"encode", "a.wav", "b", "--bitrate", "34.4x"}, "--bitrate takes a rate in kbit/s"},
        Case{{"list", "pbp", "--codec", "microtalk"}, "--codec does not go with 'list'"},
        Case{{"encode", "a.wav", "b", "--codec", "ea-xa", "--bitrate", "40"},
             "--bitrate does not go with --codec ea-xa"},
        Case{{"add", "pbp", "5", "a.wav", "--wav", "--bitrate", "40", "--codec", "ea-xa"},
             "--bitrate does not go with --codec ea-xa"}}) {
    try {
      ParseCommandLine(c.line);
      ADD_FAILURE() << c.line.back() << " was accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace drevbank
