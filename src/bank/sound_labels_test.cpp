// The labels file: the writer's text and the reader's, each bad line passed over and named,
// the set's changes as sounds are renamed, deleted and put back by an undo, and the file
// written whole beside its name and made current by one rename, never through a name that is
// no regular file.
#include "bank/sound_labels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bank/pair_commit.h"
#include "platform/platform.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/temp_folder.h"

namespace bank {
namespace {

using fixture::MemoryFileSystem;

constexpr LabelKey kGoal{BankKind::PlayByPlay, 'e', 1, 5};
constexpr LabelKey kTor{BankKind::PlayByPlay, 'g', 3, 803};
constexpr LabelKey kCrowd{BankKind::RinkSpeech, 0, 5, 12};

std::string TextOf(const MemoryFileSystem& files, const std::string& path) {
  const std::vector<unsigned char>* bytes = files.Get(path);
  return bytes == nullptr ? std::string() : std::string(bytes->begin(), bytes->end());
}

void PutText(MemoryFileSystem& files, const std::string& path, const std::string& text) {
  files.Put(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<std::string> Names(const MemoryFileSystem& files) {
  std::vector<std::string> names;
  for (const auto& [name, content] : files.Files()) names.push_back(name);
  return names;
}

LabelSet Sample() {
  LabelSet labels;
  labels.Set(kCrowd, "Crowd: \"oh!\"");
  labels.Set(kTor, "Tor f\xC3\xBCr S\xC3\xA9l\xC3\xA4nne");
  labels.Set(kGoal, "Goal!");
  return labels;
}

TEST(LabelsFile, TheWriterWritesKeysInOrderAndTheReaderReadsThemBack) {
  const std::string text =
      "drevbank labels 1\n"
      "pbp e 1 5 Goal!\n"
      "pbp g 3 803 Tor f\xC3\xBCr S\xC3\xA9l\xC3\xA4nne\n"
      "rink - 5 12 Crowd: \"oh!\"\n";
  EXPECT_EQ(LabelsText(Sample()), text);
  LabelsRead read = ParseLabels(text);
  EXPECT_EQ(read.labels, Sample());
  EXPECT_TRUE(read.skipped.Empty());

  // Backslashes and line ends are escaped; tabs and blanks at either end stay as they are.
  LabelSet odd;
  odd.Set(kGoal, " C:\\goal\n\tsecond line \\n ");
  const std::string oddText = "drevbank labels 1\npbp e 1 5  C:\\\\goal\\n\tsecond line \\\\n \n";
  EXPECT_EQ(LabelsText(odd), oddText);
  EXPECT_EQ(ParseLabels(oddText).labels, odd);

  // As a modder's editor may save it: a byte order mark, CR LF, empty lines, any order,
  // bank words and letters in capitals; and an empty file holds no labels.
  read = ParseLabels(
      "\xEF\xBB\xBF"
      "drevbank labels 1\r\n\r\nRINK - 5 12 Crowd: \"oh!\"\r\n"
      "pbp G 3 803 Tor f\xC3\xBCr S\xC3\xA9l\xC3\xA4nne\r\n\r\npbp e 1 0005 Goal!");
  EXPECT_EQ(read.labels, Sample());
  EXPECT_TRUE(read.skipped.Empty());
  EXPECT_TRUE(ParseLabels("").labels.Empty());
  EXPECT_TRUE(ParseLabels("").skipped.Empty());
  EXPECT_EQ(LabelsText(LabelSet()), "drevbank labels 1\n");
}

TEST(LabelsFile, EachBadLineIsPassedOverAndNamed) {
  struct Case {
    std::string line;
    LabelProblem problem;
    std::string detail;
  } cases[] = {
      {"pbp e 1 5", LabelProblem::MissingField, ""},
      {"pbp e 1", LabelProblem::MissingField, ""},
      {"pgp e 1 5 x", LabelProblem::BadBank, "pgp"},
      {"play-by-play e 1 5 x", LabelProblem::BadBank, "play-by-play"},
      {"pbp x 1 5 x", LabelProblem::BadLanguage, "x"},
      {"pbp - 1 5 x", LabelProblem::BadLanguage, "-"},
      {"pbp  1 5 x", LabelProblem::BadLanguage, ""},
      {"rink e 5 1 x", LabelProblem::BadLanguage, "e"},
      {"pbp e 256 5 x", LabelProblem::BadCategory, "256"},
      {"pbp e  5 x", LabelProblem::BadCategory, ""},
      {"pbp e 1 65536 x", LabelProblem::BadNumber, "65536"},
      {"pbp e 1 -5 x", LabelProblem::BadNumber, "-5"},
      {"pbp e 1 0x5 x", LabelProblem::BadNumber, "0x5"},
      {"pbp e 1 99999999999999999999 x", LabelProblem::BadNumber, "99999999999999999999"},
      {"pbp e 1 5 ", LabelProblem::EmptyLabel, ""},
      {"pbp e 1 5  \t\\n", LabelProblem::EmptyLabel, " ??"},
      {"pbp e 1 5 a\\tb", LabelProblem::BadEscape, "a\\tb"},
      {"pbp e 1 5 a\\", LabelProblem::BadEscape, "a\\"},
      {"pbp e 1 5 \x1B[2J", LabelProblem::ControlCharacter, "?[2J"},
      {"pbp e 1 5 a\rb", LabelProblem::ControlCharacter, "a?b"},
      {"pbp e 1 5 a\xC2\x85", LabelProblem::ControlCharacter, "a?"},
      {std::string("pbp e 1 5 a\0b", 13), LabelProblem::ControlCharacter, "a?b"},
      {"pbp e 1 5 a\xFF", LabelProblem::NotUtf8, ""},
      {"pbp \xE9 1 5 x", LabelProblem::NotUtf8, ""},
      {"pbp e 1 5 " + std::string(kLabelMax + 1, 'x'), LabelProblem::LabelTooLong,
       std::string(40, 'x') + "\u2026"},
      {"pbp e 1 7 first", LabelProblem::RepeatedKey, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    // The bad line between two good ones, which are still read.
    LabelsRead read =
        ParseLabels("drevbank labels 1\npbp e 1 6 six\npbp e 1 7 seven\n" + c.line + "\n");
    ASSERT_EQ(read.skipped.listed.size(), 1u);
    EXPECT_EQ(read.skipped.listed[0], (LabelIssue{c.problem, 4, c.detail}));
    EXPECT_EQ(read.labels.Size(), 2u);
    EXPECT_EQ(*read.labels.Find({BankKind::PlayByPlay, 'e', 1, 7}), "seven");
  }
  // A label of the longest length is one.
  EXPECT_TRUE(
      ParseLabels("drevbank labels 1\npbp e 1 5 " + std::string(kLabelMax, 'x')).skipped.Empty());

  // What is wrong with the whole text: nothing in it is read.
  struct WholeCase {
    std::string text;
    LabelIssue issue;
  } whole[] = {
      {"pbp e 1 5 Goal!\n", {LabelProblem::NoHead, 1, ""}},
      {"\n" + LabelsText(Sample()), {LabelProblem::NoHead, 1, ""}},
      {"drevbank labels 2\npbp e 1 5 Goal!\n",
       {LabelProblem::UnknownVersion, 1, "drevbank labels 2"}},
      {LabelsText(Sample()) + std::string(kLabelsMax, '\n'), {LabelProblem::TooLarge, 0, ""}},
  };
  for (const WholeCase& c : whole) {
    SCOPED_TRACE(c.text.substr(0, 40));
    LabelsRead read = ParseLabels(c.text);
    EXPECT_TRUE(read.labels.Empty());
    ASSERT_EQ(read.skipped.listed.size(), 1u);
    EXPECT_EQ(read.skipped.listed[0], c.issue);
  }
}

TEST(LabelsFile, ManyBadLinesAreListedUpToALimitAndCounted) {
  std::string text = "drevbank labels 1\n";
  for (int i = 0; i < 300; ++i) text += "pbp e 1 x" + std::to_string(i) + " label\n";
  LabelsRead read = ParseLabels(text);
  ASSERT_EQ(read.skipped.listed.size(), kIssuesListed);
  EXPECT_EQ(read.skipped.unlisted, 300 - kIssuesListed);
  EXPECT_EQ(read.skipped.listed.back().line, static_cast<int>(kIssuesListed) + 1);
  const LabelsRefusal refusal(read.skipped);
  const std::string said = refusal.what();
  EXPECT_EQ(said.find("line 2: the sound number is not a number from 0 to 65535 (x0); line 3:"), 0u)
      << said;
  EXPECT_TRUE(said.ends_with("(x9); 290 more")) << said;
}

TEST(LabelSet, SetRefusesWhatIsNoLabelAndKeysAreMadeAlike) {
  LabelSet labels;
  struct Case {
    std::string label;
    LabelProblem problem;
  } cases[] = {
      {"", LabelProblem::EmptyLabel},
      {" \n\t", LabelProblem::EmptyLabel},
      {std::string(kLabelMax + 1, 'a'), LabelProblem::LabelTooLong},
      {"a\x07", LabelProblem::ControlCharacter},
      {"a\x7F", LabelProblem::ControlCharacter},
      {"\xC3(", LabelProblem::NotUtf8},
      {"\xED\xA0\x80", LabelProblem::NotUtf8},  // a surrogate
  };
  for (const Case& c : cases) {
    try {
      labels.Set(kGoal, c.label);
      ADD_FAILURE() << "set: " << c.label;
    } catch (const LabelsRefusal& refusal) {
      ASSERT_EQ(refusal.Issues().listed.size(), 1u);
      EXPECT_EQ(refusal.Issues().listed[0].problem, c.problem) << c.label;
    }
  }
  EXPECT_TRUE(labels.Empty());
  labels.Set(kGoal, "two\nlines\tand a tab");
  EXPECT_EQ(*labels.Find(kGoal), "two\nlines\tand a tab");

  EXPECT_EQ(KeyOf({BankKind::PlayByPlay, 'G'}, 3, 803), kTor);
  EXPECT_EQ(KeyOf({BankKind::RinkSpeech, 'e'}, 5, 12), kCrowd);
}

TEST(LabelSet, LabelsFollowRenamesDeletesAndTheStatesOfAnUndo) {
  LabelSet labels = Sample();
  const LabelKey moved{BankKind::PlayByPlay, 'e', 3, 900};

  // A rename moves the label to the new number and category.
  labels.FollowRename(kGoal, moved);
  EXPECT_EQ(labels.Find(kGoal), nullptr);
  EXPECT_EQ(*labels.Find(moved), "Goal!");
  // Onto a label left behind for a number no sound has, the moved label wins; a sound without
  // a label takes none with it and leaves none behind.
  labels.Set(kGoal, "stale");
  labels.FollowRename(moved, kGoal);
  EXPECT_EQ(*labels.Find(kGoal), "Goal!");
  labels.Set(moved, "stale");
  labels.FollowRename({BankKind::PlayByPlay, 'e', 1, 77}, moved);
  EXPECT_EQ(labels.Find(moved), nullptr);
  labels.FollowRename(kGoal, kGoal);
  EXPECT_EQ(*labels.Find(kGoal), "Goal!");
  EXPECT_EQ(labels, Sample());

  // Two sounds swapped through a free number swap their labels.
  const LabelKey other{BankKind::PlayByPlay, 'e', 1, 6};
  const LabelKey spare{BankKind::PlayByPlay, 'e', 1, 999};
  labels.Set(other, "Save!");
  labels.FollowRename(kGoal, spare);
  labels.FollowRename(other, kGoal);
  labels.FollowRename(spare, other);
  EXPECT_EQ(*labels.Find(kGoal), "Save!");
  EXPECT_EQ(*labels.Find(other), "Goal!");
  EXPECT_EQ(labels.Find(spare), nullptr);

  // A delete takes the label away.
  EXPECT_TRUE(labels.Clear(other));
  EXPECT_FALSE(labels.Clear(other));
  EXPECT_EQ(labels.Find(other), nullptr);

  // An undo of a change to one bank puts back that bank's labels as they were; the other
  // banks' labels, changed since, stay as they are now.
  const LabelSet state = Sample();
  labels.Set(kTor, "Tor!");
  labels.Set(kCrowd, "Boo");
  labels.Set({BankKind::PlayByPlay, 'e', 255, 65535}, "last");
  labels.ReplaceBank({BankKind::PlayByPlay, 'E'}, state);
  EXPECT_EQ(*labels.Find(kGoal), "Goal!");
  EXPECT_EQ(labels.Find({BankKind::PlayByPlay, 'e', 255, 65535}), nullptr);
  EXPECT_EQ(*labels.Find(kTor), "Tor!");
  EXPECT_EQ(*labels.Find(kCrowd), "Boo");
  EXPECT_EQ(labels.Size(), 3u);
  labels.ReplaceBank({BankKind::RinkSpeech, 'e'}, LabelSet());
  EXPECT_EQ(labels.Find(kCrowd), nullptr);
  EXPECT_EQ(labels.Size(), 2u);
}

TEST(LabelSet, TheDifferenceOfTwoSetsNamesWhatWasAddedChangedAndRemoved) {
  LabelSet after = Sample();
  after.Clear(kTor);
  after.Set(kGoal, "Goal!!");
  after.Set({BankKind::PlayByPlay, 'e', 1, 4}, "new");
  const LabelDifference difference = CompareLabels(Sample(), after);
  EXPECT_EQ(difference.added, (std::vector<LabelKey>{{BankKind::PlayByPlay, 'e', 1, 4}}));
  EXPECT_EQ(difference.changed, (std::vector<LabelKey>{kGoal}));
  EXPECT_EQ(difference.removed, (std::vector<LabelKey>{kTor}));
  EXPECT_TRUE(CompareLabels(after, after).Empty());
  EXPECT_EQ(CompareLabels(LabelSet(), after).added.size(), 3u);
}

TEST(LabelsFile, AKeyOffTheInstalledEditionIsNamed) {
  const Edition& nhl2002 = EditionOf(2002);
  const Edition& nhl2003 = EditionOf(2003);
  EXPECT_EQ(KeyOffEdition(nhl2002, kTor), std::nullopt);
  EXPECT_EQ(KeyOffEdition(nhl2003, kTor), LabelProblem::LanguageNotOnEdition);
  EXPECT_EQ(KeyOffEdition(nhl2003, {BankKind::PlayByPlay, 'e', 200, 1}),
            LabelProblem::CategoryNotOnEdition);
  EXPECT_EQ(KeyOffEdition(nhl2003, kGoal), std::nullopt);
  EXPECT_EQ(KeyOffEdition(nhl2003, kCrowd), std::nullopt);
}

TEST(LabelsFile, IsWrittenWholeBesideItsNameAndMadeCurrentByOneRename) {
  MemoryFileSystem files;
  // No file: no labels.
  LabelsRead read = ReadLabelsFile(files);
  EXPECT_TRUE(read.labels.Empty());
  EXPECT_TRUE(read.skipped.Empty());
  EXPECT_TRUE(LabelsToChange(files).Empty());

  WriteLabelsFile(files, Sample());
  EXPECT_EQ(TextOf(files, "drevbank.labels"), LabelsText(Sample()));
  EXPECT_EQ(Names(files), std::vector<std::string>{"drevbank.labels"});
  EXPECT_EQ(LabelsToChange(files), Sample());

  // Each operation failing in turn leaves the old file whole and no working file.
  LabelSet changed = Sample();
  changed.Set(kGoal, "Goal again!");
  bool failedEach = true;
  for (long failAt = 1; failedEach; ++failAt) {
    MemoryFileSystem copy = files.Clone();
    fixture::FaultyFileSystem faulty(copy, failAt);
    bool refused = false;
    try {
      WriteLabelsFile(faulty, changed);
    } catch (const std::exception&) {
      refused = true;
    }
    failedEach = faulty.failed();
    EXPECT_EQ(refused, failedEach) << failAt;
    EXPECT_EQ(TextOf(copy, "drevbank.labels"), LabelsText(failedEach ? Sample() : changed))
        << failAt;
    EXPECT_EQ(Names(copy), std::vector<std::string>{"drevbank.labels"}) << failAt;
  }

  // A run stopped at any point (nothing it does after succeeds) leaves the old file, and any
  // working file it leaves is one that the next holder of the writer lock removes.
  for (long stopAt = 1;; ++stopAt) {
    MemoryFileSystem copy = files.Clone();
    fixture::FaultyFileSystem stopped(copy, stopAt, true);
    try {
      WriteLabelsFile(stopped, changed);
    } catch (const std::exception&) {
    }
    if (!stopped.failed()) break;
    EXPECT_EQ(TextOf(copy, "drevbank.labels"), LabelsText(Sample())) << stopAt;
    std::vector<std::string> left;
    for (const LeftWorkingFile& file : LeftChangeFiles(copy)) left.push_back(file.path);
    std::vector<std::string> names = Names(copy);
    std::erase(names, "drevbank.labels");
    EXPECT_EQ(left, names) << stopAt;
  }

  // A changed file with a bad line is read without it, but not changed until it is mended.
  PutText(files, "drevbank.labels", LabelsText(Sample()) + "pbp e 1 x oops\n");
  read = ReadLabelsFile(files);
  EXPECT_EQ(read.labels, Sample());
  ASSERT_EQ(read.skipped.listed.size(), 1u);
  EXPECT_EQ(read.skipped.listed[0].line, 5);
  EXPECT_THROW(LabelsToChange(files), LabelsRefusal);

  // Too large: not read at all.
  PutText(files, "drevbank.labels", LabelsText(Sample()) + std::string(kLabelsMax, '\n'));
  read = ReadLabelsFile(files);
  EXPECT_TRUE(read.labels.Empty());
  ASSERT_EQ(read.skipped.listed.size(), 1u);
  EXPECT_EQ(read.skipped.listed[0], (LabelIssue{LabelProblem::TooLarge, 0, ""}));
  // A set whose text would be too large is not written.
  LabelSet huge;
  for (std::uint16_t n = 0; n < 17000; ++n) {
    huge.Set({BankKind::PlayByPlay, 'e', 1, n}, std::string(kLabelMax, 'x'));
  }
  EXPECT_THROW(WriteLabelsFile(files, huge), LabelsRefusal);
  EXPECT_EQ(Names(files), std::vector<std::string>{"drevbank.labels"});

  // A folder by the name is refused, read or written.
  MemoryFileSystem folder;
  PutText(folder, "drevbank.labels/inside", "x");
  read = ReadLabelsFile(folder);
  ASSERT_EQ(read.skipped.listed.size(), 1u);
  EXPECT_EQ(read.skipped.listed[0].problem, LabelProblem::NotRegularFile);
  EXPECT_THROW(WriteLabelsFile(folder, Sample()), LabelsRefusal);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"drevbank.labels/inside"});
}

#ifndef _WIN32
// Symbolic links as POSIX makes them; the Windows file system tells its reparse points by the
// same `KindOfName`, tested with the platform.
TEST(LabelsFile, ASymbolicLinkByItsNameIsNeitherFollowedNorReplaced) {
  fixture::TempFolder folder;
  const std::filesystem::path outside = folder.path() / "outside.txt";
  const std::filesystem::path game = folder.path() / "game";
  std::filesystem::create_directory(game);
  std::ofstream(outside) << LabelsText(Sample());
  std::filesystem::create_symlink(outside, game / "drevbank.labels");
  std::unique_ptr<platform::FileSystem> files = platform::NewFileSystem(game.string());

  LabelsRead read = ReadLabelsFile(*files);
  EXPECT_TRUE(read.labels.Empty());
  ASSERT_EQ(read.skipped.listed.size(), 1u);
  EXPECT_EQ(read.skipped.listed[0].problem, LabelProblem::NotRegularFile);
  EXPECT_THROW(LabelsToChange(*files), LabelsRefusal);
  EXPECT_THROW(WriteLabelsFile(*files, LabelSet()), LabelsRefusal);
  EXPECT_TRUE(std::filesystem::is_symlink(game / "drevbank.labels"));

  // On a real file system the writer leaves nothing beside the file.
  std::filesystem::remove(game / "drevbank.labels");
  WriteLabelsFile(*files, Sample());
  EXPECT_EQ(ReadLabelsFile(*files).labels, Sample());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game),
                          std::filesystem::directory_iterator()),
            1);
}
#endif

}  // namespace
}  // namespace bank
