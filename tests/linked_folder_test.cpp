// A game folder copied with hard links (`cp -al`, or a backup tool that links the files that
// did not change): a change in one copy — drevmark's import, drevbank's add and script (of
// one bank or both), and undo's cut of a grown bank — leaves every game file of the other copy as
// it was, and drevbank says in one line for each linked bank that it copied it first (and
// its dry run, changing nothing, that it would). Folders that share a bank through symbolic
// links alike; and undo never cuts a bank that was appended to after the change it takes back.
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
            " has another name (a hard or symbolic link): it would be copied before the "
            "change, so the other name keeps the old file" +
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
            " has another name (a hard or symbolic link): it was copied before the change, "
            "so the other name keeps the old file" +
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

// Two game folders that share one audio bank through symbolic links (to save its space
// twice): an add in each copies the bank first and says so in the line of a linked bank,
// so the shared file stays as it was; an undo in one then leaves the other's new sound whole.
TEST(LinkedFolders, FoldersSharingABankThroughASymbolicLinkKeepEachOthersSounds) {
  if (UnderWine()) GTEST_SKIP() << "symbolic links of the POSIX file system";
  for (int version : {2002, 2003}) {
    SCOPED_TRACE("NHL " + std::to_string(version));
    TempFolder shared, a, b;
    Game gameA(a.path(), version), gameB(b.path(), version);
    gameA.Write();
    gameB.Write();
    const fs::path bank = fs::path("pbp") / "audpbpe.big";
    fs::copy_file(a.path() / bank, shared.path() / "audpbpe.big");
    for (const fs::path& folder : {a.path(), b.path()}) {
      fs::remove(folder / bank);
      fs::create_symlink(shared.path() / "audpbpe.big", folder / bank);
    }
    const Bytes sharedBefore = ReadFile(shared.path() / "audpbpe.big");
    const std::string copied =
        " has another name (a hard or symbolic link): it was copied before the change, so the "
        "other name keeps the old file" +
        BankLineEnd();
    for (const fs::path& folder : {a.path(), b.path()}) {
      const ToolResult r = RunBank(folder, {"add", "pbp", "777", "snd", "--category", "1"});
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(copied), std::string::npos) << r.out;
      EXPECT_FALSE(fs::is_symlink(folder / bank));
    }
    const ToolResult undo = RunBank(a.path(), {"undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(ReadFile(shared.path() / "audpbpe.big"), sharedBefore);
    for (const fs::path& folder : {a.path(), b.path()}) {
      const ToolResult verify = RunBank(folder, {"verify"});
      EXPECT_NE(verify.out.find(": 0 errors, 0 warnings"), std::string::npos) << verify.out;
    }
    const ToolResult info = RunBank(b.path(), {"info", "pbp", "777"});
    EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
  }
}

// Undo cuts no bytes it did not append: a bank that is longer than the change left it (a
// change of another folder that shares it appended since) is left whole, and said so in one
// line, while the container is restored.
TEST(LinkedFolders, UndoLeavesABankAppendedToSinceItsChange) {
  for (int version : {2002, 2003}) {
    SCOPED_TRACE("NHL " + std::to_string(version));
    TempFolder folder;
    Game game(folder.path(), version);
    game.Write();
    const Bytes container = ReadFile(game.PbpContainerPath());
    ASSERT_EQ(RunBank(folder.path(), {"add", "pbp", "777", "snd", "--category", "1"}).exitCode, 0);
    const fs::path bank = folder.path() / "pbp" / "audpbpe.big";
    Bytes grown = ReadFile(bank);
    grown.resize(grown.size() + 1000, 0x5a);  // another change's data
    WriteFile(bank, grown);
    const std::string left = "left " + Shown("pbp/audpbpe.big") + " as it is (" +
                             std::to_string(grown.size()) +
                             " bytes): it was appended to after that change, and undo cuts no "
                             "bytes it did not append" +
                             BankLineEnd();
    const ToolResult dry = RunBank(folder.path(), {"undo", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("would leave " + left.substr(5)), std::string::npos) << dry.out;
    const ToolResult undo = RunBank(folder.path(), {"undo", "--json"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("\"cut\":[],"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find(",\"left\":[{\"path\":"), std::string::npos) << undo.out;
    EXPECT_EQ(ReadFile(bank), grown);
    EXPECT_EQ(ReadFile(game.PbpContainerPath()), container);
    const ToolResult verify = RunBank(folder.path(), {"verify"});
    EXPECT_NE(verify.out.find(": 0 errors, 0 warnings"), std::string::npos) << verify.out;
  }
}

}  // namespace
