// The intent record of a two-file change, and the recovery every run begins with: a record
// is whole or not at all and names only working files beside their targets; a decided change
// is finished whichever of its renames was made; working files that no record names are
// removed, and a record that is not whole decides nothing.
#include "bank/pair_commit.h"

#include <gtest/gtest.h>

#include "bank/refusal.h"
#include "platform/failure.h"
#include "support/memory_file_system.h"

namespace bank {
namespace {

using fixture::MemoryFileSystem;
using Bytes = std::vector<unsigned char>;

const std::vector<PairFile> kPair = {{"required\\~pcAAAAAA", "required\\audgame.viv", {}, {}},
                                     {"pbp\\~pcBBBBBB", "pbp\\audpbpe.big", {}, {}}};
const std::string kText =
    "drevbank change of two files\n"
    "file required\\~pcAAAAAA\n"
    "to required\\audgame.viv\n"
    "file pbp\\~pcBBBBBB\n"
    "to pbp\\audpbpe.big\n"
    "end\n";

TEST(PairCommit, TheIntentRecordIsWholeOrNothing) {
  EXPECT_EQ(IntentText(kPair), kText);
  EXPECT_EQ(ParseIntent(kText), kPair);
  for (std::size_t cut = 0; cut < kText.size(); ++cut) {
    EXPECT_FALSE(ParseIntent(kText.substr(0, cut))) << cut;
  }
  // The in-memory file system names files with "/".
  EXPECT_TRUE(
      ParseIntent("drevbank change of two files\nfile pbp/~pcB\nto pbp\\audpbpe.big\nend\n"));
  // A compaction's record names the state it keeps, a change of two containers one for each
  // (in the order kept); a record without the line names none.
  const std::string withState = IntentText(kPair, {12});
  EXPECT_EQ(withState, kText.substr(0, kText.size() - 4) + "state 12\nend\n");
  std::vector<unsigned> states = {5};
  EXPECT_EQ(ParseIntent(withState, &states), kPair);
  EXPECT_EQ(states, std::vector<unsigned>{12});
  const std::string withTwo = IntentText(kPair, {7, 8});
  EXPECT_EQ(withTwo, kText.substr(0, kText.size() - 4) + "state 7\nstate 8\nend\n");
  EXPECT_EQ(ParseIntent(withTwo, &states), kPair);
  EXPECT_EQ(states, (std::vector<unsigned>{7, 8}));
  EXPECT_EQ(ParseIntent(kText, &states), kPair);
  EXPECT_TRUE(states.empty());
  for (const char* bad : {"state 0\n", "state x\n", "state 3\nstate 3\n"}) {
    EXPECT_FALSE(ParseIntent(kText.substr(0, kText.size() - 4) + bad + "end\n")) << bad;
  }
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A whole record that names a working file that is not beside its target, or that a link
// leads out of the folder from, was not made by drevbank: the roll-forward refuses it before
// it opens, renames or removes anything, and says which record and which file.
TEST(PairCommit, RecoveryRefusesARecordOfWorkingFilesNotBesideTheirTargets) {
  const struct {
    const char* pair;
    const char* named;
    bool linkOut;  // the working file is reached through a link that leaves the folder
  } cases[] = {
      {"file pbp\\~pcAAAAAA\nto required\\audgame.viv\n", "pbp\\~pcAAAAAA", false},
      {"file required\\audgame.viv\nto pbp\\audpbpe.big\n", "required\\audgame.viv", false},
      {"file required\\x~pcA\nto required\\audgame.viv\n", "required\\x~pcA", false},
      {"file required\\~pc:x\nto required\\audgame.viv\n", "required\\~pc:x", false},
      {"file pbp\\~pcBBBBBB\nto pbp\\audpbpe.big\n", "pbp/~pcBBBBBB", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    const std::string record = "drevbank change of two files\n" + std::string(c.pair) + "end\n";
    ASSERT_TRUE(ParseIntent(record));  // whole: not taken for a record cut short
    MemoryFileSystem files;
    files.Put("nhl2002.exe", {});
    files.Put("required/audgame.viv", Text("old container"));
    files.Put("pbp/audpbpe.big", Text("old bank"));
    files.Put("pbp/~pcBBBBBB", Text("new bank"));
    files.Put("drevbank.intent", Text(record));
    if (c.linkOut) files.SymbolicLink("pbp/~pcBBBBBB", true);
    const auto before = files.Contents();
    try {
      RecoverFolder(files);
      ADD_FAILURE() << "not refused";
    } catch (const Refusal& refusal) {
      EXPECT_EQ(std::string(refusal.what())
                    .rfind("drevbank.intent names " + std::string(c.named) + ", which ", 0),
                0u)
          << refusal.what();
    }
    EXPECT_EQ(files.Contents(), before);
  }
}

TEST(PairCommit, RecoveryFinishesADecidedChangeAndRemovesStrays) {
  struct Case {
    const char* name;
    bool containerRenamed;  // the first rename was made before the stop
    const char* record;     // the intent record, if any
    bool finished;
  };
  const Case cases[] = {
      {"decided, nothing renamed", false, kText.c_str(), true},
      {"decided, the container renamed", true, kText.c_str(), true},
      {"a record cut short decides nothing", false, "drevbank change of two files\nfile ", false},
      {"no record: working files are strays", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put("nhl2002.exe", {});
    files.Put("required/audgame.viv", Text("old container"));
    files.Put("pbp/audpbpe.big", Text("old bank"));
    files.Put(c.containerRenamed ? "required/audgame.viv" : "required/~pcAAAAAA",
              Text("new container"));
    files.Put("pbp/~pcBBBBBB", Text("new bank"));
    files.Put("rinkspch/~pvCCCCCC", Text("left by a killed edit"));
    files.Put("~pcDDDDDD", Text("a record never published"));
    if (c.record) files.Put("drevbank.intent", Text(c.record));

    const Recovery recovery = RecoverFolder(files);
    EXPECT_EQ(recovery.finished, c.finished);
    const bool renamed = c.finished || c.containerRenamed;
    EXPECT_EQ(*files.Get("required/audgame.viv"),
              Text(renamed ? "new container" : "old container"));
    EXPECT_EQ(*files.Get("pbp/audpbpe.big"), Text(c.finished ? "new bank" : "old bank"));
    std::vector<std::string> left;
    for (const auto& [path, content] : files.Files()) left.push_back(path);
    EXPECT_EQ(left,
              (std::vector<std::string>{"nhl2002.exe", "pbp/audpbpe.big", "required/audgame.viv"}));
  }
}

TEST(PairCommit, TheRecordNamesEachWorkingFilesLengthAndIdentity) {
  std::vector<PairFile> pair = kPair;
  pair[0].size = 1234;
  pair[0].identity = std::make_pair(std::uint64_t{2049}, std::uint64_t{77});
  pair[1].size = 0;
  const std::string text =
      "drevbank change of two files\n"
      "file required\\~pcAAAAAA\n"
      "to required\\audgame.viv\n"
      "size 1234\n"
      "id 2049 77\n"
      "file pbp\\~pcBBBBBB\n"
      "to pbp\\audpbpe.big\n"
      "size 0\n"
      "end\n";
  EXPECT_EQ(IntentText(pair), text);
  EXPECT_EQ(ParseIntent(text), pair);
  const char* bad[] = {"size x\n", "size 1\nsize 2\n", "id 1\n", "id 1 x\n",
                       "size 99999999999999999999999\n"};
  for (const char* line : bad) {
    EXPECT_FALSE(ParseIntent("drevbank change of two files\nfile pbp\\~pcB\nto pbp\\a.big\n" +
                             std::string(line) + "end\n"))
        << line;
  }
}

/// The identity the in-memory file system gives the file at `path`, as a record names it.
std::string IdLine(MemoryFileSystem& files, const std::string& path) {
  std::optional<platform::FileIdentity> identity =
      files.Identify(*files.Open(path, platform::Access::Read));
  return "id " + std::to_string(identity->volume) + " " + std::to_string(identity->file) + "\n";
}

// A roll-forward publishes a decided change only when every working file is there, whole, or
// already renamed over its target; otherwise it keeps the old pair (before any rename) and
// says so, and never publishes half a change.
TEST(PairCommit, RecoveryNeverPublishesHalfAChange) {
  struct Case {
    const char* name;
    bool containerRenamed;  // the first rename was made before the stop
    bool copied;            // in a copy of the folder: every file has another number
    bool bankWorkingThere;  // the bank's working file is there
    std::size_t bankSize;   // the length the record names for it
    bool finishes;          // the change is finished
    bool keepsOld;          // the old pair is kept and the record removed
  };
  const Case cases[] = {
      {"both there, whole", false, false, true, 8, true, false},
      {"container renamed, bank there", true, false, true, 8, true, false},
      {"container renamed in a copied folder", true, true, true, 8, true, false},
      {"the bank's working file is gone", false, false, false, 8, false, true},
      {"the bank's working file is short", false, false, true, 9, false, true},
      {"container renamed, then the bank's file is gone", true, false, false, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put("nhl2002.exe", {});
    files.Put("required/audgame.viv", Text("old container"));
    files.Put("pbp/audpbpe.big", Text("the old bank"));
    files.Put("required/~pcAAAAAA", Text("new container"));
    const std::string containerId = c.copied ? "id 1 999\n" : IdLine(files, "required/~pcAAAAAA");
    if (c.containerRenamed) files.Rename("required/~pcAAAAAA", "required/audgame.viv");
    files.Put("pbp/~pcBBBBBB", Text("new bank"));
    const std::string bankId = IdLine(files, "pbp/~pcBBBBBB");
    if (!c.bankWorkingThere) files.Remove("pbp/~pcBBBBBB");
    const std::string record =
        "drevbank change of two files\nfile required\\~pcAAAAAA\n"
        "to required\\audgame.viv\nsize 13\n" +
        containerId + "file pbp\\~pcBBBBBB\nto pbp\\audpbpe.big\nsize " +
        std::to_string(c.bankSize) + "\n" + bankId + "end\n";
    files.Put("drevbank.intent", Text(record));

    if (c.finishes) {
      EXPECT_TRUE(RecoverFolder(files).finished);
      EXPECT_EQ(*files.Get("required/audgame.viv"), Text("new container"));
      EXPECT_EQ(*files.Get("pbp/audpbpe.big"), Text("new bank"));
      EXPECT_FALSE(files.FileExists("drevbank.intent"));
      continue;
    }
    EXPECT_THROW(RecoverFolder(files), platform::Failure);
    EXPECT_EQ(*files.Get("pbp/audpbpe.big"), Text("the old bank"));
    if (c.keepsOld) {
      EXPECT_EQ(*files.Get("required/audgame.viv"), Text("old container"));
      std::vector<std::string> left;
      for (const auto& [path, content] : files.Files()) left.push_back(path);
      EXPECT_EQ(left, (std::vector<std::string>{"nhl2002.exe", "pbp/audpbpe.big",
                                                "required/audgame.viv"}));
    } else {
      // Half of it was published before the file went: the record stays for a person to see.
      EXPECT_TRUE(files.FileExists("drevbank.intent"));
    }
  }
}

TEST(PairCommit, AWorkingFileThatIsMissingOrShortDecidesNothing) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "short");
    MemoryFileSystem files;
    files.Put("required/audgame.viv", Text("old container"));
    files.Put("pbp/audpbpe.big", Text("old bank"));
    files.Put("required/~pcAAAAAA", Text("new container"));
    if (!missing) files.Put("pbp/~pcBBBBBB", Text("new ba"));
    std::vector<PairFile> pair = {{"required/~pcAAAAAA", "required/audgame.viv", 13, {}},
                                  {"pbp/~pcBBBBBB", "pbp/audpbpe.big", 8, {}}};
    try {
      CommitPair(files, pair);
      ADD_FAILURE() << "committed";
    } catch (const platform::Failure& failure) {
      EXPECT_NE(std::string(failure.what()).find("nothing was changed"), std::string::npos)
          << failure.what();
    }
    EXPECT_EQ(*files.Get("required/audgame.viv"), Text("old container"));
    EXPECT_EQ(*files.Get("pbp/audpbpe.big"), Text("old bank"));
    EXPECT_EQ(files.Files().size(), 2u);
  }
}

}  // namespace
}  // namespace bank
