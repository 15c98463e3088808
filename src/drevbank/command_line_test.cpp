/*
 * Feeds whole command lines, as lists of words, to `ParseCommandLine` and checks what comes back.
 * An accepted line is judged by the request inside its `ParsedCommand`, a refused one by the text
 * of the `UsageError`. The tests are tables of cases walked by a loop, followed or preceded by a
 * few direct checks of the values read. A refusal of any other exception type is not caught here,
 * so it fails the test.
 */
#include "drevbank/command_line.h"

#include <gtest/gtest.h>

#include "drevbank/edits.h"

namespace drevbank {
namespace {

/// The recording an add or a replace from a WAV reads.
edit::Recording RecordingOf(const std::vector<std::string>& line) {
  // `Get` returns a reference into the temporary `ParsedCommand`, so the edit is copied out here;
  // a reference would dangle after this statement. A line whose request is not an `EditRequest`
  // throws `std::bad_any_cast`.
  const edit::Edit made = ParseCommandLine(line).Get<EditRequest>().edit;
  // Any edit that is not an import is taken for a replace, so another kind of edit throws
  // `std::bad_variant_access`.
  const edit::SoundInput& sound = std::holds_alternative<edit::Import>(made)
                                      ? std::get<edit::Import>(made).sound
                                      : std::get<edit::Replace>(made).sound;
  // Throws too when the sound input is not a recording, which is why the lines passed in carry
  // --wav.
  return std::get<edit::Recording>(sound);
}

// --codec and --bitrate: the codecs by name and a rate in kbit/s, or the usage error.
TEST(CommandLine, CodecAndBitrateParseOrSayWhatTheyTake) {
  const edit::Recording recording = RecordingOf(
      {"add", "pbp", "5", "a.wav", "--wav", "--codec", "microtalk-5", "--bitrate", "50.5"});
  EXPECT_EQ(recording.codec, sound::NewCodec::MicroTalk5);
  // 50.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(recording.kbits, 50.5);
  EXPECT_EQ(RecordingOf({"replace", "pbp", "5", "a.wav", "--wav", "--codec", "ea-xa"}).codec,
            sound::NewCodec::EaXa);
  struct Case {
    std::vector<std::string> line;
    const char* error;
  };
  // "0" is a number but no usable rate, and "34.4x" must not be read as 34.4 with its tail
  // dropped. The last two cases give the same conflict with the two options in either order, so
  // the check cannot depend on which came first.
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
      // `rfind` from position 0 can match only at the start, so this is a prefix test: the message
      // may go on after the expected text.
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

// A mistyped option is named with the option it was likely meant as; "--option=value" reads
// as "--option value", and a flag given a value is refused.
TEST(CommandLine, MistypedOptionsAreNamedAndInlineValuesRead) {
  struct Case {
    std::vector<std::string> line;
    const char* error;  // the whole message; null where the line is accepted
  };
  // "-xyz" counts as a second word, hence the complaint about the number of arguments, while
  // "-pbp" is a bank word. "--category=" passes on an empty value instead of taking the next word.
  // An unknown option is named without its "=3", and with no suggestion when nothing is close.
  for (const Case& c : {
           Case{{"add", "pbp", "5", "a.wav", "-wav"}, "unknown option -wav (did you mean --wav?)"},
           Case{{"list", "pbp", "-q"}, "unknown option -q (did you mean --quiet?)"},
           Case{{"list", "pbp", "--jsno"}, "unknown option --jsno (did you mean --json?)"},
           Case{{"export", "pbp", "5", "--ot", "x"}, "unknown option --ot (did you mean --out?)"},
           Case{{"export", "pbp", "--all", "--numbrs", "1-2"},
                "unknown option --numbrs (did you mean --numbers?)"},
           Case{{"export", "pbp", "--all", "--skip"},
                "unknown option --skip (did you mean --skip-existing?)"},
           Case{{"list", "pbp", "--catgory=3"},
                "unknown option --catgory (did you mean --category?)"},
           Case{{"list", "pbp", "--frob"}, "unknown option --frob"},
           Case{{"list", "pbp", "--frob=3"}, "unknown option --frob"},
           Case{{"list", "pbp", "-xyz"}, "wrong number of arguments for 'list'"},
           Case{{"list", "-pbp"}, nullptr},
           Case{{"list", "pbp", "--category=3", "--lang=E"}, nullptr},
           Case{{"list", "pbp", "--category="}, "category '' is not a number"},
           Case{{"list", "pbp", "--category=0"}, "category must be 1 … 255"},
           Case{{"list", "pbp", "--out=x"}, "--out does not go with 'list'"},
           Case{{"list", "pbp", "--json=1"}, "--json takes no value"},
           Case{{"list", "pbp", "--quiet=yes"}, "--quiet takes no value"},
           Case{{"list", "pbp", "--help=list"}, "--help takes no value"},
           Case{{"list", "pbp", "--json=1", "--quiet"}, "--json takes no value"},
       }) {
    std::string shown;
    for (const std::string& word : c.line) shown += word + " ";
    // Adds the line under test to any failure message of this round of the loop.
    SCOPED_TRACE(shown);
    try {
      ParseCommandLine(c.line);
      // Reached only when nothing was thrown, so it passes just for the cases whose `error` is
      // null.
      EXPECT_EQ(c.error, nullptr) << "accepted";
    } catch (const UsageError& error) {
      // Has to be an ASSERT: it leaves the test before the next line could compare a null `error`
      // as text.
      ASSERT_NE(c.error, nullptr) << error.what();
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
  // The value after "=" is the option's, the same as the next word would be.
  const edit::Recording recording = RecordingOf(
      {"add", "pbp", "5", "a.wav", "--wav", "--codec=microtalk-5", "--bitrate=50.5", "--like=7"});
  EXPECT_EQ(recording.codec, sound::NewCodec::MicroTalk5);
  EXPECT_EQ(recording.kbits, 50.5);
  EXPECT_EQ(recording.like, std::optional<std::uint16_t>(7));
  // 0 differs from the default of 10, so the check shows that the value was really read.
  EXPECT_EQ(ParseCommandLine({"list", "pbp", "--wait=0"}).waitSeconds, 0u);
}

}  // namespace
}  // namespace drevbank
