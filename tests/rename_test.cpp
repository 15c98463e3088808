// The rename run through the built binary on every edition, compared byte for byte with
// the index laid out again from its model with the sound renumbered.
#include <gtest/gtest.h>

#include <numeric>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;

// Compared with the whole standard output, so an extra or missing line fails the test.
const std::string kRenamed =
    Lines({"Checking parameters...Done", "Parsing...Done", "Renaming...Done"});

/// The model after renaming the first sound with `oldCode`/`oldId`: taken out of its place
/// and put back where its new code and number sort, its header where it was.
IndexModel Renamed(const IndexModel& model, std::uint16_t oldCode, std::uint16_t oldId,
                   std::uint16_t newCode, std::uint16_t newId, bool headerTakesNumber) {
  // The sound must be in the model, as the search has no end check. With duplicates the first one
  // is taken.
  std::size_t from = 0;
  while (model.sounds[from].code != oldCode || model.sounds[from].id != oldId) ++from;
  std::vector<std::size_t> position(model.sounds.size());  // old index -> new index
  std::vector<Sound> rest;
  for (std::size_t i = 0; i < model.sounds.size(); ++i) {
    if (i != from) rest.push_back(model.sounds[i]);
  }
  Sound moved = model.sounds[from];
  moved.code = newCode;
  moved.id = newId;
  // The number sits in header bytes 2 and 3, low byte first: 850 is 0x0352, so they become 0x52
  // and 0x03. The tests ask for this on NHL 2002 only; elsewhere the header keeps its old number.
  if (headerTakesNumber) {
    moved.header[2] = newId & 0xFF;
    moved.header[3] = newId >> 8;
  }
  // Entries sort by code, then by number. The place is searched among the remaining sounds, so
  // `to` is already the final index and the moved sound's old slot cannot shift it.
  std::size_t to = 0;
  while (to < rest.size() &&
         (rest[to].code < newCode || (rest[to].code == newCode && rest[to].id < newId)))
    ++to;
  IndexModel after = model;
  after.sounds = rest;
  after.sounds.insert(after.sounds.begin() + static_cast<std::ptrdiff_t>(to), moved);
  // `r` counts the sounds that stayed. Those before `to` keep that index and the later ones make
  // room for the moved sound. With five sounds, `from` 1 and `to` 3, the old indexes 0 1 2 3 4
  // become 0 3 1 2 4.
  for (std::size_t i = 0, r = 0; i < model.sounds.size(); ++i) {
    if (i == from) {
      position[i] = to;
    } else {
      position[i] = r < to ? r : r + 1;
      ++r;
    }
  }
  // An empty order means the headers follow the sounds. It has to be written out before the move,
  // or the headers would follow the sounds to their new places.
  std::vector<std::size_t> order = model.headerOrder;
  if (order.empty()) {
    order.resize(model.sounds.size());
    std::iota(order.begin(), order.end(), 0);
  }
  // Each header slot keeps its sound and only the index naming that sound changes, so no header
  // moves.
  for (std::size_t& i : order) i = position[i];
  after.headerOrder = order;
  return after;
}

// The codes hold the category in the high byte: 0x100 is category 1, 0x300 is 3 and 0xB00 is 11.
struct Case {
  const char* what;
  std::vector<std::string> args;
  std::uint16_t oldCode, oldId, newCode, newId;
};

TEST(Rename, MovesTheEntryToItsNewPlaceOnEveryEdition) {
  const Case cases[] = {
      {"10 to 15: stays in its slot", {"-pbp", "-ren", "10", "15"}, 0x100, 10, 0x100, 15},
      {"5 to 30: toward the start", {"-pbp", "-ren", "5", "30"}, 0x100, 5, 0x100, 30},
      {"20 to 7: toward the end", {"-pbp", "-ren", "20", "7"}, 0x100, 20, 0x100, 7},
      {"20 to 12: its own slot", {"-pbp", "-ren", "20", "12"}, 0x100, 20, 0x100, 12},
      {"750 to 850: category 1 to 3", {"-pbp", "-ren", "750", "850"}, 0x100, 750, 0x300, 850},
      {"870 to 760: category 3 to 1", {"-pbp", "-ren", "870", "760", "3"}, 0x300, 870, 0x100, 760},
      {"within category 11", {"-pbp", "-ren", "4", "2", "11"}, 0xB00, 4, 0xB00, 2},
      {"rink speech, 30 to 850", {"-rink", "-ren", "30", "850"}, 0x500, 30, 0x500, 850},
  };
  for (int version : {2000, 2001, 2002, 2003}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", NHL " + std::to_string(version));
      TempFolder folder;
      Game game(folder.path(), version);
      // These give categories 1 and 3 a sound to move across. The second position counts the sound
      // just inserted.
      game.pbp.sounds.insert(game.pbp.sounds.begin() + 3,
                             Sound{750, 0x100, Header(kFormat, 750), 9000});
      game.pbp.sounds.insert(game.pbp.sounds.begin() + 5,
                             Sound{870, 0x300, Header(kFormat, 870), 9500});
      // The old order holds indexes into the shorter list, so it no longer fits once sounds are
      // inserted.
      game.pbp.headerOrder.clear();
      game.Write();
      ToolResult r = RunTool(folder.path(), c.args);
      ASSERT_EQ(r.out, kRenamed) << r.err;
      EXPECT_EQ(r.exitCode, 0);
      // Code 0x500 appears only in the rink case, so it is enough to choose the bank.
      const bool rink = c.oldCode == 0x500;
      const IndexModel& before = rink ? game.rink : game.pbp;
      IndexModel after = Renamed(before, c.oldCode, c.oldId, c.newCode, c.newId, version == 2002);
      if (rink) {
        EXPECT_EQ(ReadFile(game.RinkContainerPath()), game.RinkContainer(after));
      } else {
        EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(after));
      }
      // A rename changes the index alone; both audio banks must stay byte for byte the same.
      EXPECT_EQ(ReadFile(folder.path() / kPbpBank), game.pbpBank);
      EXPECT_EQ(ReadFile(folder.path() / kRinkBank), game.rinkBank);
      EXPECT_TRUE(folder.WorkingFiles(game.PbpContainerPath().parent_path()).empty());
    }
  }
}

TEST(Rename, OnlyTheFirstOfTwoEntriesWithTheOldNumber) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  // The second 10 gets a different header and size, so the comparison shows which of the two was
  // renamed and that the other kept its number.
  game.pbp.sounds.insert(game.pbp.sounds.begin() + 1,
                         Sound{10, 0x100, Header(kFormat, 10, 40), 8000});
  game.pbp.headerOrder.clear();
  game.Write();
  ASSERT_EQ(RunTool(folder.path(), {"-pbp", "-ren", "10", "15"}).out, kRenamed);
  EXPECT_EQ(ReadFile(game.PbpContainerPath()),
            game.PbpContainer(Renamed(game.pbp, 0x100, 10, 0x100, 15, false)));
}

// The expected text also fixes the stage of each refusal: a new number that is taken or out of
// range stops the run while parsing, a missing old number only once renaming has begun. Renaming
// 10 to 10 counts as taken, because the sound itself holds the number.
TEST(Rename, RefusalsWriteNothing) {
  const std::string parsed = Lines({"Checking parameters...Done"});
  struct Refusal {
    const char* what;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"to a number the category holds",
       {"-pbp", "-ren", "10", "20"},
       parsed + "Parsing...\rError: PBP number you want to import already exists!"},
      {"to its own number",
       {"-pbp", "-ren", "10", "10"},
       parsed + "Parsing...\rError: PBP number you want to import already exists!"},
      {"a number the category lacks",
       {"-pbp", "-ren", "999", "15"},
       parsed +
           "Parsing...Done\r\nRenaming...\rError: PBP number you want to rename does not exist!"},
      {"a number held by another category only",
       {"-pbp", "-ren", "4", "15", "1"},
       parsed +
           "Parsing...Done\r\nRenaming...\rError: PBP number you want to rename does not exist!"},
      {"new number out of range",
       {"-pbp", "-ren", "10", "65536", "11"},
       parsed + "Parsing...\rError: PBP number must be between 0 and 65535."},
  };
  for (int version : {2001, 2002}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", NHL " + std::to_string(version));
      TempFolder folder;
      Game game(folder.path(), version);
      game.Write();
      ToolResult r = RunTool(folder.path(), c.args);
      EXPECT_EQ(r.out, c.out + "\r\n\r\nPress Enter to quit.");
      EXPECT_EQ(r.exitCode, 2);
      // The container must still match the untouched model, and no working file may stay behind.
      EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp));
      EXPECT_TRUE(folder.WorkingFiles(game.PbpContainerPath().parent_path()).empty());
    }
  }
}

}  // namespace
