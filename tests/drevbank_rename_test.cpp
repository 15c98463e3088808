// drevbank rename as a user runs it: the same bank bytes as drevmark's -ren on every edition
// (within a category, across 800 both ways, a category of its own, rink speech, NHL 2002's
// German bank), the same through a `rename` line of apply, kept in the history so that undo
// takes it back, a dry run that changes nothing, and refusals in drevbank's words.
#include <gtest/gtest.h>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// The containers and the audio banks of a game folder, the files a change may touch.
std::vector<Bytes> BankFiles(const Game& game) {
  return {ReadFile(game.PbpContainerPath()), ReadFile(game.RinkContainerPath()),
          ReadFile(game.dir / kPbpBank), ReadFile(game.dir / kRinkBank)};
}

/// Writes a game folder of `version` into `folder`; for `german`, NHL 2002's archive also
/// holds a German play-by-play index (sounds 77 and 78 of category 1) and its bank.
Game WriteGame(const fs::path& folder, int version, bool german) {
  Game game(folder, version);
  game.Write();
  if (german) {
    VivModel archive = game.Archive(game.pbp, game.rink);
    IndexModel index;
    index.sounds = {{77, 0x100, Header(kFormat, 77, 22), 100},
                    {78, 0x100, Header(kFormat, 78, 22), 250}};
    archive.members.push_back({"audpbpg.idx", index.Build()});
    WriteFile(game.PbpContainerPath(), archive.Build());
    WriteFile(folder / "pbp/audpbpg.big", Pattern(400, 3));
  }
  return game;
}

/// The files a rename may touch: the containers and the audio banks (the German one too).
std::vector<Bytes> RenamedFiles(const Game& game, bool german) {
  std::vector<Bytes> files = BankFiles(game);
  if (german) files.push_back(ReadFile(game.dir / "pbp/audpbpg.big"));
  return files;
}

TEST(DrevbankRename, GivesDrevmarksBytesKeepsHistoryAndUndoes) {
  struct Case {
    const char* what;
    std::vector<std::string> drevmark;  // drevmark's arguments
    std::vector<std::string> drevbank;  // drevbank's, after "rename"
    std::vector<int> versions;          // empty: every edition
    bool german = false;
  };
  const Case cases[] = {
      {"within category 1", {"-pbp", "-ren", "10", "15"}, {"pbp", "10", "15"}, {}},
      {"toward the start", {"-pbp", "-ren", "20", "7"}, {"pbp", "20", "7"}, {}},
      {"category 1 to 3 across 800", {"-pbp", "-ren", "20", "850"}, {"pbp", "20", "850"}, {}},
      {"category 3 to 1 across 800",
       {"-pbp", "-ren", "900", "700", "3"},
       {"pbp", "900", "700", "--category", "3"},
       {}},
      {"category 11", {"-pbp", "-ren", "4", "2", "11"}, {"pbp", "4", "2", "--category", "11"}, {}},
      {"rink speech", {"-rink", "-ren", "30", "850"}, {"rink", "30", "850"}, {}},
      {"the German play-by-play bank",
       {"-pbp", "-ren", "77", "79", "1", "g"},
       {"pbp", "77", "79", "--lang", "g"},
       {2002},
       true},
  };
  for (const Case& c : cases) {
    for (int version : c.versions.empty() ? std::vector<int>{2000, 2001, 2002, 2003} : c.versions) {
      SCOPED_TRACE(std::string(c.what) + ", NHL " + std::to_string(version));
      TempFolder byDrevmark, byDrevbank, byScript;
      const Game a = WriteGame(byDrevmark.path(), version, c.german);
      const Game b = WriteGame(byDrevbank.path(), version, c.german);
      const Game s = WriteGame(byScript.path(), version, c.german);
      const std::vector<Bytes> before = RenamedFiles(b, c.german);

      ToolResult r = RunTool(byDrevmark.path(), c.drevmark);
      ASSERT_EQ(r.exitCode, 0) << r.out;
      ASSERT_NE(RenamedFiles(a, c.german), before) << "drevmark renamed nothing";
      std::vector<std::string> args = {"rename"};
      args.insert(args.end(), c.drevbank.begin(), c.drevbank.end());
      r = RunBank(byDrevbank.path(), args);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out.compare(0, 14, "renamed sound "), 0) << r.out;
      EXPECT_EQ(RenamedFiles(b, c.german), RenamedFiles(a, c.german)) << "drevmark's bytes";

      std::string line;
      for (const std::string& word : args) line += word + " ";
      WriteFile(byScript.path() / "roster.txt", Bytes(line.begin(), line.end()));
      r = RunBank(byScript.path(), {"apply", "roster.txt"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(RenamedFiles(s, c.german), RenamedFiles(a, c.german)) << "a script's rename line";

      r = RunBank(byDrevbank.path(), {"undo"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("drevbank rename"), std::string::npos) << r.out;
      EXPECT_EQ(RenamedFiles(b, c.german), before) << "undo takes the rename back";
    }
  }
}

TEST(DrevbankRename, ADryRunAndARefusalChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the beginning of standard output
    std::string err;  // the beginning of standard error
  };
  const Case cases[] = {
      {{"rename", "pbp", "10", "15", "--dry-run"},
       0,
       "would rename sound 10 (category 1) to 15 (category 1) in ",
       ""},
      {{"rename", "pbp", "999", "15"}, 2, "", "drevbank: sound 999 is not in category 3"},
      {{"rename", "pbp", "6", "15"}, 2, "", "drevbank: sound 6 is not in category 1"},
      {{"rename", "pbp", "4", "2", "--category", "1"},
       2,
       "",
       "drevbank: sound 4 is not in category 1"},
      {{"rename", "pbp", "10", "20"},
       2,
       "",
       "drevbank: the play-by-play bank holds sound 20 of category 1 already"},
      {{"rename", "pbp", "10", "70000"},
       2,
       "",
       "drevbank: PBP number must be between 0 and 65535."},
      {{"rename", "pbp", "10"}, 2, "", "drevbank: wrong number of arguments for 'rename'"},
      {{"rename", "pbp", "10", "ten"}, 2, "", "drevbank: sound number 'ten' is not a number"},
  };
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  const std::vector<Bytes> before = BankFiles(game);
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolResult r = RunBank(folder.path(), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out.compare(0, c.out.size(), c.out), 0) << r.out;
    EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << r.err;
    EXPECT_EQ(BankFiles(game), before);
  }
  EXPECT_FALSE(fs::exists(folder.path() / "drevbank.history" / "1.txt"));
}

}  // namespace

namespace {

/// NHL 2002's two play-by-play indexes share one archive: each drevmark line of a script
/// names the index it changed, and drevbank takes the language letter in either case, on
/// the command line and in a drevmark line alike, with the bytes of the lower-case letter.
TEST(DrevbankRename, OnNhl2002EachLineNamesItsIndexAndTheLanguageLettersCaseDoesNotMatter) {
  TempFolder upper, lower;
  const Game a = WriteGame(upper.path(), 2002, true);
  const Game b = WriteGame(lower.path(), 2002, true);
  const std::string script =
      "-pbp -ren 5 6 1 e\r\n-pbp -ren 77 79 1 G\r\n-pbp -add snd 90 1 German\r\n";
  const std::string same = "-pbp -ren 5 6 1 e\r\n-pbp -ren 77 79 1 g\r\n-pbp -add snd 90 1 g\r\n";
  WriteFile(upper.path() / "roster.bat", Bytes(script.begin(), script.end()));
  WriteFile(lower.path() / "roster.bat", Bytes(same.begin(), same.end()));
  const std::string archive = Shown("required/audgame.viv");
  ToolResult r = RunBank(upper.path(), {"apply", "roster.bat"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "line 1: renamed sound 5 (category 1) to 6 (category 1) in " + archive +
                       " (audpbpe.idx)" + BankLineEnd() +
                       "line 2: renamed sound 77 (category 1) to 79 (category 1) in " + archive +
                       " (audpbpg.idx)" + BankLineEnd() +
                       "line 3: imported snd as sound 90 (category 1) into " + archive +
                       " (audpbpg.idx)" + BankLineEnd() + "applied 3 commands to " + archive +
                       BankLineEnd());
  ASSERT_EQ(RunBank(lower.path(), {"apply", "roster.bat"}).exitCode, 0);
  EXPECT_EQ(RenamedFiles(a, true), RenamedFiles(b, true));

  r = RunBank(upper.path(), {"rename", "pbp", "78", "80", "--lang", "G"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(audpbpg.idx)"), std::string::npos) << r.out;
  ASSERT_EQ(RunBank(lower.path(), {"rename", "pbp", "78", "80", "--lang", "g"}).exitCode, 0);
  EXPECT_EQ(RenamedFiles(a, true), RenamedFiles(b, true));
  r = RunBank(upper.path(), {"list", "pbp", "--lang", "G", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"lang\":\"g\""), std::string::npos) << r.out;
}

}  // namespace
