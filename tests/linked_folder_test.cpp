// A game folder copied with hard links (`cp -al`, or a backup tool that links the files that
// did not change): a change in one copy — drevmark's import, drevbank's add and script (of
// one bank or both), and undo's cut of a grown bank — leaves every game file of the other copy as
// it was, and drevbank says in one line for each linked bank that it copied it first (and
// its dry run, changing nothing, that it would).
#include <gtest/gtest.h>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

/// Copies the tree `from` into `to` as `cp -al` does: folders made, every file a hard link.
void LinkTree(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (entry.is_regular_file()) {
      fs::create_hard_link(entry.path(), target);
    }
  }
}

TEST(LinkedFolders, AChangeInOneCopyLeavesTheOtherAsItWas) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<Words> before;  // run in the original before it is linked
    std::vector<Words> runs;    // run in the linked copy; "-pbp" first is drevmark
    int copies;                 // the linked banks a run copies to change, one line each
  };
  const Case cases[] = {
      {"drevmark's import", {}, {{"-pbp", "-add", "snd", "777"}}, 0},
      {"drevbank's add", {}, {{"add", "pbp", "777", "snd", "--category", "1"}}, 1},
      {"drevbank's replace", {}, {{"replace", "pbp", "900", "snd"}}, 1},
      {"a script", {}, {{"apply", "roster.txt"}}, 1},
      {"an undo that cuts the bank back",
       {{"add", "pbp", "777", "snd", "--category", "1"}},
       {{"undo"}},
       1},
      {"a script of both banks", {}, {{"apply", "both.txt"}}, 2},
      {"the undo of a script of both banks", {{"apply", "both.txt"}}, {{"undo"}}, 2},
  };
  const std::string roster = "-pbp -add snd 777\nreplace pbp 900 snd\n";
  const std::string both = "-pbp -add snd 777\n-rink -add snd 35\n";
  for (int version : {2002, 2003}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", NHL " + std::to_string(version));
      TempFolder original, linked;
      Game game(original.path(), version);
      game.Write();
      WriteFile(original.path() / "roster.txt", Bytes(roster.begin(), roster.end()));
      WriteFile(original.path() / "both.txt", Bytes(both.begin(), both.end()));
      for (const Words& words : c.before) ASSERT_EQ(RunBank(original.path(), words).exitCode, 0);
      // drevmark writes the new number into its input, the modder's .hdr, as it always has.
      const std::map<std::string, Bytes> kept = FilesBelow(original.path(), {"snd.hdr"});
      LinkTree(original.path(), linked.path());

      // The dry run of each script and undo first: the same lines in the future tense, nothing
      // changed.
      const std::map<std::string, Bytes> linkedBefore =
          FilesBelow(linked.path(), {"drevbank.lock"});
      for (const Words& words : c.runs) {
        if (words[0] != "apply" && words[0] != "undo") continue;  // the others have none
        Words dry = words;
        dry.push_back("--dry-run");
        const ToolResult r = RunBank(linked.path(), dry);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string note =
            " has another name (a hard link): it would be copied before the change, so the "
            "other name keeps the old file" +
            BankLineEnd();
        int saidWould = 0;
        for (std::size_t at = r.out.find(note); at != std::string::npos;
             at = r.out.find(note, at + 1)) {
          ++saidWould;
        }
        EXPECT_EQ(saidWould, c.copies) << r.out;
      }
      EXPECT_EQ(FilesBelow(linked.path(), {"drevbank.lock"}), linkedBefore)
          << "a dry run changed the folder";

      int saidCopied = 0;
      std::string said;
      for (const Words& words : c.runs) {
        const ToolResult r =
            words[0] == "-pbp" ? RunTool(linked.path(), words) : RunBank(linked.path(), words);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        said += r.out;
        const std::string note =
            " has another name (a hard link): it was copied before the change, so the other "
            "name keeps the old file" +
            BankLineEnd();
        for (std::size_t at = r.out.find(note); at != std::string::npos;
             at = r.out.find(note, at + 1)) {
          ++saidCopied;
        }
      }
      EXPECT_EQ(FilesBelow(original.path(), {"snd.hdr"}), kept) << "the other copy changed";
      EXPECT_NE(ReadFile(Game(linked.path(), version).PbpContainerPath()),
                kept.at(PbpContainerOf(version)));
      EXPECT_EQ(saidCopied, c.copies) << said;
      const ToolResult verify = RunBank(linked.path(), {"verify"});
      EXPECT_NE(verify.out.find(": 0 errors, 0 warnings"), std::string::npos) << verify.out;
    }
  }
}

}  // namespace
