// The intent record of a two-file change, and the recovery every run begins with: a record
// is whole or not at all and names only working files beside their targets; a decided change
// is finished whichever of its renames was made; working files that no record names are
// removed, and a record that is not whole decides nothing.
#include "bank/pair_commit.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace bank {
namespace {

using fixture::MemoryFileSystem;
using Bytes = std::vector<unsigned char>;

const std::vector<PairFile> kPair = {{"required\\~pcAAAAAA", "required\\audgame.viv"},
                                     {"pbp\\~pcBBBBBB", "pbp\\audpbpe.big"}};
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
  const char* notBeside[] = {
      "file pbp\\~pcAAAAAA\nto required\\audgame.viv\n",    // another folder
      "file required\\audgame.viv\nto pbp\\audpbpe.big\n",  // not a working file
      "file required\\x~pcA\nto required\\audgame.viv\n",
  };
  for (const char* pair : notBeside) {
    EXPECT_FALSE(ParseIntent("drevbank change of two files\n" + std::string(pair) + "end\n"))
        << pair;
  }
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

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
    EXPECT_EQ(left, (std::vector<std::string>{"pbp/audpbpe.big", "required/audgame.viv"}));
  }
}

}  // namespace
}  // namespace bank
