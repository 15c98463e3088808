// The command line, game detection, file checks and category arguments, run through the
// built binary in generated game folders: exact console bytes, exit codes, and what the
// run leaves on disk.
#include <gtest/gtest.h>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Starts with a line end of its own: after a message that already ended its line, this leaves one
// blank line before the prompt.
const std::string kPause = "\r\nPress Enter to quit.";
// Has no line end, because the outcome follows on the same line: "Done", or the text of a refusal.
const std::string kChecking = "Checking parameters...";

// Expected console bytes of a refused run: what was printed so far, the message, its line end and
// the pause. Most messages passed in begin with "\r", which takes the cursor back to the start of
// the line; one without it follows the dots directly, as in "Checking parameters...Unrecognizable
// parameter: -PBP".
std::string Refusal(const std::string& before, const std::string& message) {
  return before + message + "\r\n" + kPause;
}

// Must stay below kPause: constants of one source file are initialized from top to bottom, and
// this one copies kPause while it is built.
const std::string kUsage =
    Lines({"", "Drevmark Utility v3.1 command line use:",
           "drevmark.exe (-pbp|-rink) (-add) (filename) (pbp_number) [category] [lang]", "or",
           "drevmark.exe (-pbp|-rink) (-ren) (oldID) (newID) [category] [lang]", "",
           "-rink -- Rinkspeech files are modified.", " -pbp -- Play-by-play files are modified.",
           " -add -- Import (filename) in [category] with ID = (pbp_number).",
           " -ren -- Rename entry in (category) with (oldID) to (newID).",
           " lang -- Either e - English or g - German (NHL 2002 only).",
           "For more information, refer to Selvanor Viewer help-file."}) +
    kPause;

// Googletest makes a new fixture object for each test, so no test sees the folder of another.
class Cli : public ::testing::Test {
 protected:
  TempFolder folder;
};

// Four, five and six arguments are the accepted counts, as other tests here use them; this one
// tries those below and the seven just above.
TEST_F(Cli, WrongArgumentCountShowsTheUsageAndLooksAtNothing) {
  Game game(folder.path(), 2003);
  game.Write();
  // Serves as a tripwire: a run that gets as far as checking the game files makes the container
  // writable, so the attribute survives only if the run stopped before that.
  fs::permissions(game.PbpContainerPath(), fs::perms::owner_read);
  const std::vector<std::vector<std::string>> counts = {
      {},
      {"-pbp"},
      {"-pbp", "-add"},
      {"-pbp", "-add", "snd"},
      {"-pbp", "-add", "snd", "5", "1", "e", "extra"}};
  for (const auto& args : counts) {
    SCOPED_TRACE(args.size());
    ToolResult r = RunTool(folder.path(), args);
    EXPECT_EQ(r.out, kUsage);
    // Refusals end with 2; failures reported as an exception end with 1.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "");
  }
  // Not even the read-only attribute of the container was touched.
  EXPECT_EQ(fs::status(game.PbpContainerPath()).permissions(), fs::perms::owner_read);
}

TEST_F(Cli, ThePauseEndsAtEnterToo) {
  // The newline handed over here answers the pause, and the output must be the same as in the test
  // above.
  ToolResult r = RunTool(folder.path(), {}, "\n");
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.exitCode, 2);
}

struct RefusalCase {
  const char* what;
  int version;  // 0: no game executable
  std::vector<std::string> args;
  // The whole standard output, not a part of it, so a case also fixes how far the run got.
  std::string out;
};

TEST_F(Cli, RefusalsBeforeAnyStreamIsOpened) {
  // Used after the loop, for a folder where an edition is recognized but its container is missing.
  const std::string pbpMissing = "\rError: Unable to open " +
                                 Shown("required/audmisc/audpbpe.idx") +
                                 ". Check that PBP is installed and "
                                 "that drevmark is in NHL game main folder.";
  // Some cases depend on the edition: the letter "x" is refused on 2002 but ignored on 2001, and
  // category 11 is refused on 2000 while a later test passes it on 2003 and gets beyond the
  // checks.
  const RefusalCase cases[] = {
      {"no game",
       0,
       {"-pbp", "-ren", "5", "6"},
       Refusal(kChecking,
               "\rError: Unable to determine the version of NHL game.#13Make sure that drevmark is "
               "placed in the main folder of NHL game.")},
      {"bank switch",
       2003,
       {"-PBP", "-add", "snd", "5"},
       Refusal(kChecking, "Unrecognizable parameter: -PBP")},
      {"command in capitals",
       2003,
       {"-pbp", "-ADD", "snd", "5"},
       Refusal(kChecking, "Unrecognizable parameter: -ADD")},
      {"unknown command",
       2003,
       {"-rink", "-list", "snd", "5"},
       Refusal(kChecking, "Unrecognizable parameter: -list")},
      {"language on 2002",
       2002,
       {"-rink", "-ren", "30", "31", "5", "x"},
       Refusal(kChecking, "\rIncorrect language is specified.")},
      {"missing sound files",
       2003,
       {"-pbp", "-add", "nothere.wav", "5"},
       Refusal(kChecking,
               "\rError: Unable to open one of data files. Check that both header and audio files "
               "exist.")},
      {"category not a number",
       2003,
       {"-pbp", "-ren", "5", "6", "one"},
       Refusal(kChecking, "\rError: The value of [category] parameter is incorrect.")},
      {"category not of the edition",
       2000,
       {"-pbp", "-add", "snd", "6", "11"},
       Refusal(kChecking, "\rError: The value of [category] parameter is incorrect.")},
      {"number out of range",
       2003,
       {"-pbp", "-add", "snd", "70000"},
       Refusal(kChecking, "\rError: PBP number must be between 0 and 65535.")},
      {"old number out of range",
       2003,
       {"-pbp", "-ren", "-1", "6"},
       Refusal(kChecking, "\rError: PBP number must be between 0 and 65535.")},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since an executable left from an earlier one would decide the
    // edition: "no game" would find a game, and the 2000 case would run as 2003.
    TempFolder here;
    if (c.version != 0) Game(here.path(), c.version).Write();
    ToolResult r = RunTool(here.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(here.WorkingFiles().empty());
  }
  // The container's own check names the path as built.
  TempFolder bare;
  // Two bytes are enough for the executable, as the edition is told from the file's name; the run
  // then gets on to the container and stops there.
  WriteFile(bare.path() / "nhl2003.exe", {'M', 'Z'});
  EXPECT_EQ(RunTool(bare.path(), {"-pbp", "-ren", "5", "6"}).out, Refusal(kChecking, pbpMissing));
}

// The first two cases put neighbouring editions side by side and expect the container of the
// newer. The last two have a single executable, named in capitals, and show that the name is
// recognized.
TEST_F(Cli, TheNewestEditionWins) {
  struct Case {
    std::vector<std::string> executables;
    std::string container;  // named in the refusal, which tells the edition
  } cases[] = {
      {{"nhl2003.exe", "nhl2002.exe"}, "required/audmisc/audpbpe.idx"},
      {{"nhl2002.exe", "nhl2001.exe"}, "required/audgame.viv"},
      {{"ELITSERIEN & SM LIIGA 2001.EXE"}, "required/audpbpe.idx"},
      {{"NHL2K.EXE"}, "required/audpbpe.idx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.container);
    TempFolder here;
    for (const auto& exe : c.executables) WriteFile(here.path() / exe, {'M', 'Z'});
    ToolResult r = RunTool(here.path(), {"-pbp", "-ren", "5", "6"});
    // The full stop closes the path, so a longer file name that merely begins like the expected
    // one does not match.
    EXPECT_NE(r.out.find("Unable to open " + Shown(c.container) + "."), std::string::npos) << r.out;
  }
  // A folder named like the executable does not count.
  fs::create_directory(folder.path() / "nhl2k.exe");
  // The fixture's own folder holds nothing but that directory, so no other executable can be
  // found.
  EXPECT_NE(RunTool(folder.path(), {"-pbp", "-ren", "5", "6"}).out.find("version of NHL game"),
            std::string::npos);
}

TEST_F(Cli, GameFilesAreFoundWhateverTheirCase) {
  Game game(folder.path(), 2003);
  game.Write();
  fs::rename(folder.path() / "nhl2003.exe", folder.path() / "NHL2003.EXE");
  // Renamed from the outside in: each later path has to use the new spelling of the folders above
  // it, because the old one no longer exists on a file system that tells case apart.
  fs::rename(folder.path() / "required", folder.path() / "Required");
  fs::rename(folder.path() / "Required/audmisc", folder.path() / "Required/AudMisc");
  fs::rename(folder.path() / "Required/AudMisc/audpbpe.idx",
             folder.path() / "Required/AudMisc/AudPbpE.idx");
  fs::rename(folder.path() / "pbp", folder.path() / "PBP");
  ToolResult r = RunTool(folder.path(), {"-pbp", "-ren", "5", "6"});
  // A run that succeeds ends after its last "Done" and prints no pause.
  EXPECT_EQ(r.out, Lines({kChecking + "Done", "Parsing...Done", "Renaming...Done"}));
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Cli, ReadOnlyFilesAreMadeWritableEvenWhenTheRunRefusesLater) {
  Game game(folder.path(), 2001);
  game.Write();
  // The group's read permission is there to show that clearing the attribute adds to the
  // permissions and does not replace them.
  fs::permissions(game.PbpContainerPath(), fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(folder.path() / kPbpBank, fs::perms::owner_read);
  // The sound files are missing: a refusal after both attributes were cleared.
  ToolResult r = RunTool(folder.path(), {"-pbp", "-add", "other.wav", "6"});
  EXPECT_EQ(r.exitCode, 2);
  // Exactly the owner's write permission is added: 0440 becomes 0640.
  EXPECT_EQ(fs::status(game.PbpContainerPath()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE((fs::status(folder.path() / kPbpBank).permissions() & fs::perms::owner_write) !=
              fs::perms::none);
}

TEST_F(Cli, LanguageLetterPicksTheIndexOnNhl2002Only) {
  Game game(folder.path(), 2002);
  game.Write();
  // A capital G asks for audpbpG.idx and pbp/audpbpG.big; the archive holds no such member,
  // since member names are compared case-sensitively.
  WriteFile(folder.path() / "pbp/audpbpG.big", game.pbpBank);
  ToolResult german = RunTool(folder.path(), {"-pbp", "-ren", "5", "6", "1", "German"});
  // The check passes, so the missing index comes to light only when the archive is parsed.
  EXPECT_EQ(german.out, Lines({kChecking + "Done"}) +
                            Refusal("Parsing...", "\rError: Play-by-play index not found."));
  EXPECT_EQ(german.exitCode, 2);
  // Only the first letter counts.
  EXPECT_EQ(RunTool(folder.path(), {"-pbp", "-ren", "5", "6", "1", "english"}).exitCode, 0);
  // Other editions neither check nor use the letter.
  TempFolder other;
  Game(other.path(), 2001).Write();
  // The same letter that is refused on 2002.
  EXPECT_EQ(RunTool(other.path(), {"-pbp", "-ren", "5", "6", "1", "x"}).exitCode, 0);
}

TEST_F(Cli, SoundFileNamesTakeTheirExtensionFromTheLastDotOfTheName) {
  Game game(folder.path(), 2003);
  game.Write();
  // The dot in the folder's name is the trap: a search for the last dot of the whole path would
  // cut "a.b\snd" down to "a" and look for a.hdr.
  fs::create_directory(folder.path() / "a.b");
  fs::rename(folder.path() / "snd.hdr", folder.path() / "a.b/snd.hdr");
  fs::rename(folder.path() / "snd.dat", folder.path() / "a.b/snd.dat");
  // No extension is given here, and the folder is set off with a backslash.
  EXPECT_EQ(RunTool(folder.path(), {"-pbp", "-add", "a.b\\snd", "6"}).exitCode, 0);
  // With a forward slash now, and an extension to be replaced: snd.wav leads to snd.hdr and
  // snd.dat. The number differs because the import before it stays in the bank.
  EXPECT_EQ(RunTool(folder.path(), {"-pbp", "-add", "a.b/snd.wav", "7"}).exitCode, 0);
}

struct FailureCase {
  const char* what;
  std::vector<std::string> args;
  // Standard output up to the failure. It breaks off after the dots of the step that failed,
  // without a line end or a pause.
  std::string out;
  std::string message;
};

TEST_F(Cli, UncheckedFailuresAreReportedOnStandardError) {
  Game game(folder.path(), 2003);
  game.Write();
  // The cases show where a number is first converted. With no category "abc" already fails in the
  // check, with category 11 it gets through to the parsing, and the old number of a rink rename is
  // not looked at before the renaming.
  const FailureCase cases[] = {
      {"number not converted while checking",
       {"-pbp", "-add", "snd", "abc"},
       kChecking,
       "'abc' is not a valid integer value."},
      {"number not converted while parsing",
       {"-pbp", "-add", "snd", "abc", "11"},
       Lines({kChecking + "Done"}) + "Parsing...",
       "'abc' is not a valid integer value."},
      {"old number not converted while renaming",
       {"-rink", "-ren", "x", "31"},
       Lines({kChecking + "Done", "Parsing...Done"}) + "Renaming...",
       "'x' is not a valid integer value."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ToolResult r = RunTool(folder.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exitCode, 1);
    // Only the beginning is compared, since an address that can differ between builds and runs
    // follows " at ".
    EXPECT_EQ(r.err.rfind("Exception ConversionError in module " + ModuleName() + " at ", 0), 0u)
        << r.err;
    // The line ends around the message require it to stand on a line of its own with a blank line
    // after it.
    EXPECT_NE(r.err.find(".\r\n" + c.message + "\r\n\r\n"), std::string::npos) << r.err;
  }
}

TEST_F(Cli, ARenameNeedsAWritableBankAlthoughItNeverWritesIt) {
  Game game(folder.path(), 2003);
  game.Write();
  fs::remove(folder.path() / kPbpBank);
  ToolResult r = RunTool(folder.path(), {"-pbp", "-ren", "5", "6"});
  // The check does not miss the bank; the run fails when it opens the file, before "Parsing..." is
  // printed.
  EXPECT_EQ(r.out, Lines({kChecking + "Done"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Exception FileOpenError"), std::string::npos);
  EXPECT_NE(r.err.find(Shown("pbp/audpbpe.big")), std::string::npos);
  // The expected bytes are built again from the game's own entries, so the file is compared with
  // what was first written.
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp));
}

// Another program (here a helper that opens files the way the tool does) holds one file of
// the run for exclusive use: the run ends with the failure report and changes nothing.
TEST_F(Cli, AFileInUseByAnotherProgramStopsTheRunAndChangesNothing) {
  struct Case {
    int version;
    std::string held;  // as the tool's platform layer takes it: "\\" between names
    std::vector<std::string> arguments;
    bool windowsOnly;  // on Linux the sound data is read without a lock
  };
  const Case cases[] = {
      {2003, "pbp\\audpbpe.big", {"-pbp", "-add", "snd", "6"}, false},
      {2003, "pbp\\audpbpe.big", {"-pbp", "-ren", "5", "6"}, false},
      {2003, "required\\audmisc\\audpbpe.idx", {"-pbp", "-add", "snd", "6"}, false},
      {2002, "required\\audgame.viv", {"-pbp", "-ren", "5", "6"}, false},
      {2003, "snd.hdr", {"-pbp", "-add", "snd", "6"}, false},
      {2003, "snd.dat", {"-pbp", "-add", "snd", "6"}, true},
  };
  for (const Case& c : cases) {
    // Skipped outside Wine, where holding this file would not stop the run.
    if (c.windowsOnly && !UnderWine()) continue;
    SCOPED_TRACE(c.held + " held, " + c.arguments[1]);
    TempFolder dir;
    Game game(dir.path(), c.version);
    game.Write();
    // Kept from before the run because these two files are compared with their own earlier bytes,
    // not with something the game object holds.
    const Bytes header = ReadFile(dir.path() / "snd.hdr"), data = ReadFile(dir.path() / "snd.dat");

    RunningCommand holder(dir.path(), HelperCommand("drevmark-hold", {c.held}));
    std::string seen;
    // The tool may start only once the helper has reported its hold; otherwise the run could open
    // the file first and succeed.
    ASSERT_TRUE(holder.ReadUntil("held", seen)) << seen;
    ToolResult r = RunTool(dir.path(), c.arguments);
    // Ends the hold after the run is over and before the files are read below, since reading a
    // file that is held exclusively can fail.
    EXPECT_EQ(holder.Finish(), 0);

    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("Exception FileOpenError in module " + ModuleName(), 0), 0u) << r.err;
    EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    // Holds for the cases where another file was held as well: a run stopped at the bank or at a
    // sound file must not have written the container.
    EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp));
    EXPECT_EQ(ReadFile(dir.path() / kPbpBank), game.pbpBank);
    EXPECT_EQ(ReadFile(dir.path() / "snd.hdr"), header);
    EXPECT_EQ(ReadFile(dir.path() / "snd.dat"), data);
    // Looks in the folder of the edition's container, which for 2003 is a level deeper than for
    // 2002.
    EXPECT_TRUE(dir.WorkingFiles(fs::path(PbpContainerOf(c.version)).parent_path()).empty());
  }
}

}  // namespace
