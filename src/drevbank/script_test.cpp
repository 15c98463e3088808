// Scripts as Windows users write them: the script's text in UTF-8 with or without a byte
// order mark, UTF-16 of either order with one, lines in the ANSI code page; drevmark's
// program named the ways a batch file names it; a redirection named and refused; and a dry
// run that lists every line that cannot be done while the run stops at the first.
#include "drevbank/script.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drevbank/run.h"
#include "platform/code_page.h"
#include "support/fake_platform.h"
#include "support/game_setup.h"

namespace drevbank {
namespace {

using namespace fixture;
using Snapshot = std::map<std::string, Bytes>;

/// `text` (ASCII) as UTF-16 of the order asked, with its byte order mark.
std::string Utf16(std::string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

TEST(Script, ReadsEveryEncodingAndReadsALineThatIsNotUtf8InTheCodePage) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::vector<std::string>> words;  // of each line
    std::vector<bool> codePage;                   // of each line
  };
  const Case cases[] = {
      {"UTF-8 without a byte order mark",
       "delete pbp 5\r\n-pbp -add J\xC3\xA4gr 7\n",
       {{"delete", "pbp", "5"}, {"-pbp", "-add", "J\xC3\xA4gr", "7"}},
       {false, false}},
      {"UTF-8 with one",
       "\xEF\xBB\xBF"
       "delete pbp 5\r\n",
       {{"delete", "pbp", "5"}},
       {false}},
      {"UTF-16 little-endian",
       Utf16("delete pbp 5\r\n# no\r\nrem x\r\n", false),
       {{"delete", "pbp", "5"}, {"rem", "x"}},
       {false, false}},
      {"UTF-16 big-endian",
       Utf16("delete pbp 5\n-rink -ren 30 31", true),
       {{"delete", "pbp", "5"}, {"-rink", "-ren", "30", "31"}},
       {false, false}},
      // "Jägr" and "Sélänne" as Notepad's ANSI writes them; the € of 0x80 and the Š of 0x8A
      // come from the code page's own table.
      {"a line in the code page among UTF-8 lines",
       "delete pbp 5\n-pbp -add \"names\\J\xE4gr\" 7\nadd pbp 8 S\xE9l\xE4nne\x80\x8A\n",
       {{"delete", "pbp", "5"},
        {"-pbp", "-add", "names\\J\xC3\xA4gr", "7"},
        {"add", "pbp", "8", "S\xC3\xA9l\xC3\xA4nne\xE2\x82\xAC\xC5\xA0"}},
       {false, true, true}},
      {"a byte the code page leaves undefined",
       "add pbp 8 a\x81\n",
       {{"add", "pbp", "8", "a\xC2\x81"}},
       {true}},
      {"a UTF-16 surrogate pair and one without its pair",
       std::string("\xFF\xFE"
                   "a\0 \0\x3D\xD8\x00\xDE \0\x00\xD8",
                   14),
       {{"a", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}},
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lines in the code page are written in Windows-1252, the code page outside Windows
    // and of a Western European Windows.
    const bool codePage = std::find(c.codePage.begin(), c.codePage.end(), true) != c.codePage.end();
    if (codePage && platform::AnsiCodePage() != 1252) continue;
    const std::vector<ScriptLine> lines = ReadScript(c.bytes);
    ASSERT_EQ(lines.size(), c.words.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].words, c.words[i]) << i;
      EXPECT_EQ(lines[i].codePage, c.codePage[i]) << i;
    }
  }
}

TEST(Script, NamesDrevmarksProgramAsABatchFileDoesAndARedirectionOutsideQuotes) {
  const std::pair<std::string_view, bool> programs[] = {
      {"drevmark", true},
      {"DREVMARK.EXE", true},
      {".\\drevmark.exe", true},
      {"C:\\NHL 2003\\DrevMark.exe", true},
      {"./drevmark", true},
      {"xdrevmark.exe", false},
      {"drevmark.exe.bak", false},
      {"drevbank.exe", false},
      {"-pbp", false},
  };
  for (auto [word, program] : programs) EXPECT_EQ(IsDrevmarkProgram(word), program) << word;

  const std::pair<std::string, std::string> redirections[] = {
      {"-pbp -add snd 7 > log.txt", "> log.txt"},
      {"-pbp -add snd 7 >>log.txt  ", ">>log.txt"},
      {"-pbp -add snd 7 2> errors.txt", "2> errors.txt"},
      {"-pbp -add snd 7 2>&1", "2>&1"},
      {"-pbp -add snd2> x", "> x"},
      {"-pbp -add \"a > b\" 7", ""},
      {"delete pbp 5", ""},
  };
  for (const auto& [line, redirection] : redirections) {
    const std::vector<ScriptLine> read = ReadScript(line);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].redirection, redirection) << line;
  }
  // A batch file's own line is skipped, with whatever it holds.
  EXPECT_TRUE(ReadScript("rem a > b")[0].skipped);
  EXPECT_EQ(ReadScript("rem a > b")[0].redirection, "");
}

/// A game folder in memory (the small banks of game_setup.h), with a sound pair `snd`, one
/// of another format, `alien`, and `Jägr` named in UTF-8, as the file system names it.
struct Folder {
  explicit Folder(int version) : game("", version) {
    game.Put(files);
    files.Put("alien.hdr", Header(0x7777, 0, 30));
    files.Put("alien.dat", Pattern(100, 17));
    files.Put("names/J\xC3\xA4gr.hdr", Header(kFormat, 0, 26));
    files.Put("names/J\xC3\xA4gr.dat", Pattern(90, 18));
  }
  int Apply(const std::string& script, std::vector<std::string> options = {}) {
    files.Put("roster.bat", Bytes(script.begin(), script.end()));
    console = {};
    std::vector<std::string> args = {"apply", "roster.bat"};
    args.insert(args.end(), options.begin(), options.end());
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    const int code = Run(args, platform);
    files.Remove("roster.bat");
    return code;
  }
  Snapshot Banks() const { return files.Contents({"drevbank.history/", "drevbank.lock"}); }

  Game game;
  MemoryFileSystem files;
  RecordingConsole console;
};

std::string Nl() { return std::string(platform::kNativeLineEnd); }

TEST(Apply, ReadsScriptsAsWindowsUsersWriteThem) {
  struct Case {
    const char* what;
    std::string script;
    std::string plain;  // the same script in UTF-8 with drevmark's bare words; empty: refused
    std::string err;    // standard error, exactly
  };
  const std::string page = std::to_string(platform::AnsiCodePage());
  const Case cases[] = {
      {"@ before drevmark.exe, .\\ and a quoted path",
       "@drevmark.exe -pbp -add snd 7\r\n.\\DREVMARK.EXE -pbp -ren 7 8\r\n"
       "\"C:\\NHL 2003\\drevmark.exe\" -rink -add snd 33\r\n@delete pbp 5\r\n",
       "-pbp -add snd 7\n-pbp -ren 7 8\n-rink -add snd 33\ndelete pbp 5\n", ""},
      {"UTF-16 as PowerShell writes it", Utf16("drevmark.exe -pbp -add snd 7\r\n", false),
       "-pbp -add snd 7\n", ""},
      {"a name in the code page, looked up by its UTF-8 spelling",
       "-pbp -add names\\J\xE4gr 7\r\nrem \xE4\r\n", "-pbp -add names/J\xC3\xA4gr 7\n",
       "drevbank: line 1 is not UTF-8: it and any other such line were read as text of code "
       "page " +
           page + Nl()},
      {"a redirection", "-pbp -add snd 7\r\ndrevmark.exe -pbp -add snd 8 >> log.txt\r\n", "",
       "drevbank: line 2: >> log.txt is a redirection, which a script's line cannot make: "
       "redirect the output of drevbank apply instead" +
           Nl()},
      {"drevmark's program alone", "@.\\drevmark.exe\r\n", "",
       "drevbank: line 1: a drevmark command without arguments" + Nl()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.err.empty() && c.err.find("code page") != std::string::npos &&
        platform::AnsiCodePage() != 1252) {
      continue;  // the line is written in Windows-1252
    }
    Folder folder(2002), plain(2002);
    const Snapshot before = folder.Banks();
    const int code = folder.Apply(c.script);
    EXPECT_EQ(folder.console.err, c.err);
    if (c.plain.empty()) {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(folder.Banks(), before);
      continue;
    }
    ASSERT_EQ(code, 0) << folder.console.err;
    ASSERT_EQ(plain.Apply(c.plain), 0) << plain.console.err;
    EXPECT_EQ(folder.Banks(), plain.Banks());
    EXPECT_NE(folder.Banks(), before);
  }
}

TEST(Apply, ADryRunListsEveryBadLineAndTheRunStopsAtTheFirst) {
  // Line 2's replace is refused after its delete was made in memory: the lines after it see
  // sound 20 still there (line 3 deletes it), as a script without line 2 would.
  const std::string script =
      "-pbp -add snd 7\r\n"
      "replace pbp 20 alien\r\n"
      "delete pbp 20\r\n"
      "-pbp -add snd 7\r\n"
      "rem a batch file's line\r\n"
      "delete pbp 20 > log.txt\r\n"
      "-pbp -ren 10 11\r\n";
  Folder folder(2002);
  const std::string index = folder.files.DisplayForm("required\\audgame.viv") + " (audpbpe.idx)";
  const std::string bank = folder.files.DisplayForm("pbp\\audpbpe.big");
  const Snapshot before = folder.Banks();
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> options = {"--dry-run"};
    if (json) options.push_back("--json");
    EXPECT_EQ(folder.Apply(script, options), 2);
    EXPECT_EQ(folder.console.err,
              "drevbank: line 2: the sound's format 0x7777 is not the category's 0x5031" + Nl() +
                  "drevbank: line 4: the play-by-play bank holds sound 7 of category 1 already: "
                  "replace it, or delete it first" +
                  Nl() +
                  "drevbank: line 6: > log.txt is a redirection, which a script's line cannot "
                  "make: redirect the output of drevbank apply instead" +
                  Nl() +
                  "drevbank: dry run: 3 of 6 commands cannot be done (lines 2, 4 and 6); nothing "
                  "was changed" +
                  Nl());
    if (!json) {
      EXPECT_EQ(
          folder.console.out,
          "line 1: would import snd as sound 7 (category 1) into " + index + Nl() +
              "line 3: would delete sound 20 (category 1) from " + index +
              "; its audio data would stay in " + bank + ", where nothing refers to it any more" +
              Nl() + "line 5: would skip a batch file's line: rem a batch file's line" + Nl() +
              "line 7: would rename sound 10 (category 1) to 11 (category 1) in " + index + Nl());
    } else {
      EXPECT_EQ(std::count(folder.console.out.begin(), folder.console.out.end(), '\n'), 4)
          << "one value a line that can be done, no report";
    }
    EXPECT_EQ(folder.Banks(), before);
  }
  EXPECT_EQ(folder.Apply(script), 2);
  EXPECT_EQ(folder.console.err,
            "drevbank: line 2: the sound's format 0x7777 is not the category's 0x5031" + Nl());
  EXPECT_EQ(folder.console.out, "");
  EXPECT_EQ(folder.Banks(), before);
  // Without its bad lines the script applies, and what the dry run said is what it does.
  const std::string good = "-pbp -add snd 7\r\ndelete pbp 20\r\nrem x\r\n-pbp -ren 10 11\r\n";
  EXPECT_EQ(folder.Apply(good, {"--dry-run"}), 0) << folder.console.err;
  EXPECT_EQ(folder.Apply(good), 0) << folder.console.err;
}

}  // namespace
}  // namespace drevbank
