// Which files a record of the folder may name: the edition's own containers and audio banks,
// in any case and with either separator, and working files beside them; nothing of another
// edition, outside the folder, or behind a link that leads out of it.
#include "bank/game_folder.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace bank {
namespace {

TEST(GameFolder, ARecordMayNameOnlyTheEditionsOwnFiles) {
  const struct {
    int version;
    const char* path;
    bool own;
  } cases[] = {
      {2002, "required\\audgame.viv", true},
      {2002, "REQUIRED\\AudGame.VIV", true},
      {2002, "required/audgame.viv", true},
      {2002, "pbp\\audpbpg.big", true},
      {2002, "rinkspch\\audrinke.big", true},
      {2002, "required\\audmisc\\audpbpe.idx", false},  // 2003's index
      {2003, "required\\audmisc\\audpbpe.idx", true},
      {2003, "required\\audmisc\\audrinke.idx", true},
      {2003, "pbp\\audpbpg.big", false},  // a language only 2002 has
      {2003, "required\\audgame.viv", false},
      {2001, "required\\audpbpe.idx", true},
      {2003, "required\\audmisc\\audpbpe.idx ", false},
      {2003, "required\\audmisc\\..\\audmisc\\audpbpe.idx", false},
      {2003, "\\required\\audmisc\\audpbpe.idx", false},
      {2003, "drevbank.history\\1.old", false},
  };
  fixture::MemoryFileSystem files;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + ": " + c.path);
    EXPECT_EQ(IsEditionFile(EditionOf(c.version), c.path), c.own);
    const std::optional<std::string> why = ForeignFile(files, &EditionOf(c.version), c.path);
    EXPECT_EQ(!why, c.own);
    if (why) {
      EXPECT_EQ(*why, std::string(c.path) + ", which is not one of this game's own files");
    }
  }
  // Without a game in the folder nothing is its own.
  EXPECT_TRUE(ForeignFile(files, nullptr, "required\\audgame.viv"));
  // A control character of a hostile name is not sent to the console.
  EXPECT_EQ(ForeignFile(files, &EditionOf(2002), "x\x1b[2J"),
            "x?[2J, which is not one of this game's own files");
}

TEST(GameFolder, AnOwnFileOrWorkingFileBehindALinkOutIsNotTheGames) {
  fixture::MemoryFileSystem files;
  files.Put("pbp/audpbpe.big", {1});
  files.Put("pbp/~pcAAAAAA", {2});
  files.Put("required/audgame.viv", {3});
  const Edition& edition = EditionOf(2002);
  EXPECT_FALSE(ForeignFile(files, &edition, "pbp\\audpbpe.big"));
  EXPECT_FALSE(ForeignWorkingFile(files, "pbp\\~pcAAAAAA", "pbp\\audpbpe.big", "~pc"));
  // A link inside the folder leads nowhere else.
  files.SymbolicLink("required/audgame.viv", false);
  EXPECT_FALSE(ForeignFile(files, &edition, "required\\audgame.viv"));
  // The folder of the bank and its working file leads out.
  files.SymbolicLink("pbp", true);
  EXPECT_EQ(ForeignFile(files, &edition, "pbp\\audpbpe.big"),
            "pbp/audpbpe.big, which leads out of the game folder through a symbolic link");
  EXPECT_TRUE(ForeignWorkingFile(files, "pbp\\~pcAAAAAA", "pbp\\audpbpe.big", "~pc"));
  EXPECT_TRUE(ForeignKeptFile(files, "pbp\\~pcAAAAAA"));
  EXPECT_FALSE(ForeignKeptFile(files, "required\\audgame.viv"));
}

}  // namespace
}  // namespace bank
