/*
 * Checks both directions of the mod manifest format: text is parsed into a head of key and value
 * lines plus numbered body lines, and a head with body lines is written back as text. The reading
 * tests go from plain strings to manifests packed in a zip built in memory. Bad input must raise a
 * `ManifestRefusal`, whose problem, and for parsed text also its line and key, is compared with a
 * table. The writing tests rely on the parser, since what is written must read back equal.
 */
#include "bank/mod_manifest.h"

#include <gtest/gtest.h>

#include "platform/memory_stream.h"
#include "support/zip_model.h"

namespace bank {
namespace {

const std::string kHead =
    "name: goal-calls_2\n"
    "title: Goal calls: the loud ones\n"
    "author: J\xC3\xB6rg\n"
    "version: 1.2\n"
    "made-for: NHL 2003\n";

TEST(ParseManifest, ReadsTheHeadAndHandsOnTheBodyWithItsLineNumbers) {
  const std::string text = kHead + "about: Every goal call, louder\n\n" +
                           "# the calls\nreplace pbp 803 goal.wav --wav\n\ndelete pbp 5\n";
  Manifest manifest = ParseManifest(text);
  EXPECT_EQ(manifest.head, (ManifestHead{"goal-calls_2", "Goal calls: the loud ones", "J\xC3\xB6rg",
                                         "1.2", 2003, "Every goal call, louder"}));
  // Numbers count from the start of the whole text: five lines of `kHead`, `about` on 6, the blank
  // separator on 7, so the body starts at 8. Comments and blank lines within the body are handed
  // on, not dropped.
  EXPECT_EQ(manifest.body, (std::vector<ManifestLine>{{8, "# the calls"},
                                                      {9, "replace pbp 803 goal.wav --wav"},
                                                      {10, ""},
                                                      {11, "delete pbp 5"}}));
}

TEST(ParseManifest, TakesTheFormsAHandWrittenManifestHas) {
  // CR LF line ends, a byte order mark, keys in any case, blanks around values, no about.
  const std::string text =
      "\xEF\xBB\xBFName:calls\r\nTITLE :  Calls \t\r\nauthor: me\r\nversion: 3\r\n"
      "Made-For: nhl 2000\r\n  \r\nadd pbp 1 a.wav --wav\r\n";
  Manifest manifest = ParseManifest(text);
  // The line holding only blanks, the sixth, ends the head just as an empty one does, which puts
  // the first body line at 7. An absent `about` reads as an empty string, not as a missing key.
  EXPECT_EQ(manifest.head, (ManifestHead{"calls", "Calls", "me", "3", 2000, ""}));
  EXPECT_EQ(manifest.body, (std::vector<ManifestLine>{{7, "add pbp 1 a.wav --wav"}}));
  // A head alone is a manifest without changes; whether that will do is the caller's.
  EXPECT_TRUE(ParseManifest(kHead).body.empty());
}

TEST(ParseManifest, RefusesEachBadManifestNamingTheLine) {
  // A `line` of 0 stands for a problem of the text as a whole, such as its size or an absent key.
  // `key` is in lower case however the manifest spells it, and empty where the refusal names no
  // key. Several rows leave out required keys on purpose: a bad value must be reported at its own
  // line before the missing keys are. The row with a NUL gives its length, 23, because a plain
  // literal would end at that byte.
  struct Case {
    std::string text;
    ManifestProblem problem;
    int line;
    std::string key;
  } cases[] = {
      {kHead + "\n" + std::string(kManifestMax, 'x'), ManifestProblem::TooLarge, 0, ""},
      {kHead + "\nadd pbp 1 \xFF.wav\n", ManifestProblem::NotUtf8, 7, ""},
      {"name: a\xC0\xAF\n", ManifestProblem::NotUtf8, 1, ""},
      {"name calls\n", ManifestProblem::NotKeyValue, 1, ""},
      {": calls\n", ManifestProblem::NotKeyValue, 1, ""},
      {kHead + "license: free\n", ManifestProblem::UnknownKey, 6, "license"},
      {kHead + "undo: 1\n", ManifestProblem::UnknownKey, 6, "undo"},
      {kHead + "Title: again\n", ManifestProblem::RepeatedKey, 6, "title"},
      {"name: calls\ntitle: t\nauthor: a\nmade-for: NHL 2002\n\nadd\n", ManifestProblem::MissingKey,
       0, "version"},
      {"", ManifestProblem::MissingKey, 0, "name"},
      {"name: calls\ntitle:\n", ManifestProblem::EmptyValue, 2, "title"},
      {kHead + "about:  \n", ManifestProblem::EmptyValue, 6, "about"},
      {"name: calls\ntitle: a\x1B[2Jb\n", ManifestProblem::ControlCharacter, 2, ""},
      {"name: calls\ntitle: a\rb\n", ManifestProblem::ControlCharacter, 2, ""},
      {std::string("name: calls\ntitle: a\0b\n", 23), ManifestProblem::ControlCharacter, 2, ""},
      {"name: goal calls\n", ManifestProblem::BadName, 1, "name"},
      {"name: ../calls\n", ManifestProblem::BadName, 1, "name"},
      {"name: ca\xC3\xA9\n", ManifestProblem::BadName, 1, "name"},
      {"name: " + std::string(kModNameMax + 1, 'n') + "\n", ManifestProblem::BadName, 1, "name"},
      {"name: calls\nmade-for: NHL 2004\n", ManifestProblem::UnknownEdition, 2, "made-for"},
      {"name: calls\nmade-for: 2003\n", ManifestProblem::UnknownEdition, 2, "made-for"},
      {"name: calls\nmade-for: NHL 2003x\n", ManifestProblem::UnknownEdition, 2, "made-for"},
  };
  for (const Case& c : cases) {
    // Cut to 80 bytes so that a failure in the oversized row doesn't print the whole text.
    SCOPED_TRACE(c.text.substr(0, 80));
    try {
      ParseManifest(c.text);
      // Records a failure without leaving the loop, so the remaining rows still run. An exception
      // of another type isn't caught here and fails the test.
      ADD_FAILURE() << "read without a refusal";
    } catch (const ManifestRefusal& refusal) {
      EXPECT_EQ(refusal.Problem(), c.problem) << refusal.what();
      EXPECT_EQ(refusal.Line(), c.line) << refusal.what();
      EXPECT_EQ(refusal.Key(), c.key);
      EXPECT_EQ(refusal.Kind(), platform::ErrorKind::Refused);
    }
  }
}

// The text is filled to exactly `kManifestMax` bytes: 98 of head, one newline, and the rest a
// single body line. That line has no newline at its end and must still be read whole.
TEST(ParseManifest, TheLimitItselfIsAllowed) {
  std::string text = kHead + "\n";
  text += std::string(kManifestMax - text.size(), '#');
  EXPECT_EQ(ParseManifest(text).body.at(0).text.size(), kManifestMax - kHead.size() - 1);
}

// Builds a compressed entry, so reading a manifest from the package also goes through inflation.
fixture::ZipModelEntry Entry(const std::string& name, const std::string& content) {
  fixture::ZipModelEntry entry;
  entry.name = name;
  entry.content.assign(content.begin(), content.end());
  entry.deflate = true;
  return entry;
}

// The name is matched without regard to case, and only at the root. The entry in `sounds` comes
// first and isn't a valid manifest, so picking it by its last name part would raise a refusal.
TEST(ReadManifest, ReadsTheManifestAtThePackagesRoot) {
  const std::string text = kHead + "\nadd pbp 9 goal.wav --wav\n";
  fixture::ZipModel model;
  model.entries = {Entry("sounds/drevbank-mod.txt", "not this one"), Entry("goal.wav", "RIFF"),
                   Entry("Drevbank-Mod.TXT", text)};
  platform::MemoryStream archive(model.Build());
  ZipReader package(archive);
  Manifest manifest = ReadManifest(package);
  EXPECT_EQ(manifest.head.name, "goal-calls_2");
  EXPECT_EQ(manifest.body, (std::vector<ManifestLine>{{7, "add pbp 9 goal.wav --wav"}}));
}

TEST(ReadManifest, RefusesAMissingManifestAndOneTooLargeBeforeInflatingIt) {
  // The third row is altered by index after the table is built, so a row added above it must move
  // that index too.
  struct Case {
    const char* what;
    std::vector<fixture::ZipModelEntry> entries;
    ManifestProblem problem;
  } cases[] = {
      {"none", {Entry("goal.wav", "RIFF")}, ManifestProblem::NotInPackage},
      {"none at the root", {Entry("mod/drevbank-mod.txt", kHead)}, ManifestProblem::NotInPackage},
      {"too large", {Entry("drevbank-mod.txt", kHead)}, ManifestProblem::TooLarge},
  };
  // The last one's central directory gives one byte over the limit, with data that would
  // inflate to a good manifest: the size alone refuses it.
  cases[2].entries[0].size = kManifestMax + 1;
  cases[2].entries[0].packed = std::vector<unsigned char>(kManifestMax / 100, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ZipModel model;
    model.entries = c.entries;
    platform::MemoryStream archive(model.Build());
    ZipReader package(archive);
    try {
      ReadManifest(package);
      ADD_FAILURE() << "read without a refusal";
    } catch (const ManifestRefusal& refusal) {
      EXPECT_EQ(refusal.Problem(), c.problem) << refusal.what();
    }
  }
}

TEST(ManifestText, WritesWhatReadsBack) {
  const std::vector<std::string> lines = {"replace pbp 803 \"goal call.wav\" --wav", "",
                                          "rename pbp 5 6"};
  // The two heads differ in having an `about` and in lacking one, so both shapes of the head are
  // written and read back.
  for (const ManifestHead& head :
       {ManifestHead{"calls", "Calls: loud", "\xC3\x89mile", "2.0-beta", 2002, "All of them"},
        ManifestHead{"x", "t", "a", "1", 2000, ""}}) {
    SCOPED_TRACE(head.name);
    const std::string text = ManifestText(head, lines);
    Manifest read = ParseManifest(text);
    EXPECT_EQ(read.head, head);
    // Stops the test on a differing count, since the loop below indexes both vectors by the same
    // range.
    ASSERT_EQ(read.body.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(read.body[i].text, lines[i]);
  }
  // Pins the exact form, which a round trip alone would not: key order, no line for an empty
  // `about`, the year written as "NHL 2003", one blank line after the head and a newline after
  // each line.
  EXPECT_EQ(ManifestText({"x", "t", "a", "1", 2003, ""}, {"delete pbp 5"}),
            "name: x\ntitle: t\nauthor: a\nversion: 1\nmade-for: NHL 2003\n\ndelete pbp 5\n");
}

TEST(ManifestText, RefusesWhatWouldNotReadBack) {
  // A valid head, so that in the rows using it only the body lines can cause the refusal.
  const ManifestHead good{"calls", "Calls", "me", "1", 2003, ""};
  // A line end is its own problem, separate from other control characters, because it would split
  // one value or body line in two: "delete pbp 5\nundo" would read back as two lines. A title of
  // one blank counts as empty, as the parser trims values. The last row's line alone fills the
  // limit, so the head pushes the text over it.
  struct Case {
    const char* what;
    ManifestHead head;
    std::vector<std::string> lines;
    ManifestProblem problem;
  } cases[] = {
      {"a name with a blank",
       {"goal calls", "t", "a", "1", 2003, ""},
       {},
       ManifestProblem::BadName},
      {"an empty title", {"calls", " ", "a", "1", 2003, ""}, {}, ManifestProblem::EmptyValue},
      {"a line end in a value",
       {"calls", "t\nundo", "a", "1", 2003, ""},
       {},
       ManifestProblem::LineBreak},
      {"a control character",
       {"calls", "t", "a\x07", "1", 2003, ""},
       {},
       ManifestProblem::ControlCharacter},
      {"an unknown edition",
       {"calls", "t", "a", "1", 1999, ""},
       {},
       ManifestProblem::UnknownEdition},
      {"a value that is not UTF-8",
       {"calls", "t", "\xFF", "1", 2003, ""},
       {},
       ManifestProblem::NotUtf8},
      {"a line end in a line", good, {"delete pbp 5\nundo"}, ManifestProblem::LineBreak},
      {"a line that is not UTF-8", good, {"add pbp 1 \xFF.wav"}, ManifestProblem::NotUtf8},
      {"too long", good, {std::string(kManifestMax, 'x')}, ManifestProblem::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ManifestText(c.head, c.lines);
      ADD_FAILURE() << "written without a refusal";
    } catch (const ManifestRefusal& refusal) {
      EXPECT_EQ(refusal.Problem(), c.problem) << refusal.what();
    }
  }
}

}  // namespace
}  // namespace bank
