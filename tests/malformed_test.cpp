// Damaged game files: each ends with a clear message or the failure report, an exit code
// other than 0, and every file as it was.
#include <gtest/gtest.h>

#include <functional>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// A case fills in damage, afterwards or neither of them as null: damage suits what the models can
// express, afterwards what has to be broken in the finished bytes.
struct Case {
  const char* what;
  int version;
  std::vector<std::string> args;
  std::function<void(Game&)> damage;                // changes the models before they are written
  std::function<void(const fs::path&)> afterwards;  // changes the written files
  std::string says;                                 // found in the report or the message
};

// The callback may resize the bytes, which is how the cases below cut a file short.
void Rewrite(const fs::path& path, const std::function<void(Bytes&)>& change) {
  Bytes bytes = ReadFile(path);
  change(bytes);
  WriteFile(path, bytes);
}

// Highest byte first: 1000000000 is 0x3B9ACA00 and is stored as 3B 9A CA 00. The four bytes must
// already exist, as nothing is grown here.
void SetBE32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (24 - 8 * i)) & 0xFF;
}

TEST(MalformedGameFiles, EndWithAMessageAndChangeNothing) {
  const std::vector<std::string> add = {"-pbp", "-add", "snd", "7"};
  const std::vector<std::string> ren = {"-pbp", "-ren", "5", "6"};
  const Case cases[] = {
      {"index shorter than its head", 2003, add, nullptr,
       [](const fs::path& dir) {
         // 60 bytes end inside the 88-byte head, before any entry.
         Rewrite(dir / PbpContainerOf(2003), [](Bytes& b) { b.resize(60); });
       },
       "shorter than its 88-byte head"},
      {"counts announce more entries than the index holds", 2001, ren,
       [](Game& g) {
         std::array<std::uint32_t, 16> counts{};
         // The position in the array is the category. 3 + 2 + 1000 gives the 1005 entries of the
         // message, far more than the index really has.
         counts[1] = 3, counts[3] = 2, counts[11] = 1000;
         g.pbp.countsOverride = counts;
       },
       nullptr, "announce 1005 entries"},
      {"a header offset outside the index", 2003, add, nullptr,
       [](const fs::path& dir) {
         // Entry 1 (number 10) decides the import of 7; its HeaderOffset points far away.
         Rewrite(dir / PbpContainerOf(2003), [](Bytes& b) { b[88 + 16 + 8 + 3] = 0x7F; });
       },
       "lies outside the sound index"},
      {"a header offset outside the index member, NHL 2002 rename", 2002, ren, nullptr,
       [](const fs::path& dir) {
         // A fresh model has the same layout as the files just written, because this case does no
         // damage to the models; it serves only to find where the index member starts.
         Game g(dir, 2002);
         std::size_t index = g.Archive(g.pbp, g.rink).OffsetOf(1);
         // Entry 0 is number 5, the one being renamed. Its header offset lies 8 bytes into the
         // entry behind the 88-byte head; 0x40 in the third byte, low byte first, adds 0x400000.
         Rewrite(dir / PbpContainerOf(2002), [&](Bytes& b) { b[index + 88 + 8 + 2] = 0x40; });
       },
       "lies outside the sound index"},
      {"archive shorter than its head", 2002, add, nullptr,
       [](const fs::path& dir) {
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { b.resize(10); });
       },
       "shorter than the archive head"},
      {"directory count of 0", 2002, add, nullptr,
       [](const fs::path& dir) {
         // With no entries to search, the index cannot be found, which is a plain message and not
         // a damaged directory.
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { SetBE32(b, 8, 0); });
       },
       "Play-by-play index not found."},
      {"negative directory count", 2002, ren, nullptr,
       [](const fs::path& dir) {
         // Read as a signed number this is -16, and it must end like a count of 0 instead of as a
         // huge directory.
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { SetBE32(b, 8, 0xFFFFFFF0); });
       },
       "Play-by-play index not found."},
      {"directory count of 10^9", 2002, add, nullptr,
       [](const fs::path& dir) {
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { SetBE32(b, 8, 1000000000); });
       },
       "directory runs"},
      {"a directory window past the archive's end", 2002, ren, nullptr,
       [](const fs::path& dir) {
         // The first entry takes bytes 16 to 36 and the second 37 to 56, so a cut at 50 falls
         // inside the second, the play-by-play index's own.
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { b.resize(50); });
       },
       "runs past the end of the archive"},
      {"the index member past the archive's end", 2002, add, nullptr,
       [](const fs::path& dir) {
         // 16 + 21 is the second entry, and 4 further on is its size, set here to 1 MiB.
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { SetBE32(b, 16 + 21 + 4, 0x100000); });
       },
       "runs past the end of the archive"},
      {"a member's data inside the directory", 2002, add, nullptr,
       [](const fs::path& dir) {
         // 16 + 21 + 20 is the third entry, whose data is now said to start at byte 20, in the
         // middle of the directory that begins at 16.
         Rewrite(dir / PbpContainerOf(2002), [](Bytes& b) { SetBE32(b, 16 + 21 + 20, 20); });
       },
       "runs into the data of its members"},
      {"the bank is missing", 2003, add, nullptr,
       [](const fs::path& dir) { fs::remove(dir / kPbpBank); },
       "Error: Unable to open " + Shown("pbp/audpbpe.big") + "."},
      {"the sound data is a folder", 2003, add, nullptr,
       [](const fs::path& dir) {
         // The file has to go first, since a folder cannot be made under a name that is taken.
         fs::remove(dir / "snd.dat");
         fs::create_directory(dir / "snd.dat");
       },
       "Unable to open one of data files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Game game(folder.path(), c.version);
    if (c.damage) c.damage(game);
    game.Write();
    if (c.afterwards) c.afterwards(folder.path());
    // The snapshot is taken after both kinds of damage, so the damaged files themselves are what
    // the run must leave alone.
    std::map<fs::path, Bytes> before;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      // The lock file is left out of both snapshots, so the run may create it or leave it behind.
      if (entry.is_regular_file() && entry.path() != folder.path() / "drevbank.lock") {
        before[entry.path()] = ReadFile(entry.path());
      }
    }
    ToolResult r = RunTool(folder.path(), c.args);
    // Being ended by a signal is ruled out separately, because a crash could also pass for an exit
    // code other than 0.
    EXPECT_FALSE(r.signaled);
    EXPECT_NE(r.exitCode, 0);
    // Both streams are searched together, as the text may come in the message or in the failure
    // report.
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    std::map<fs::path, Bytes> after;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      if (entry.is_regular_file() && entry.path() != folder.path() / "drevbank.lock") {
        after[entry.path()] = ReadFile(entry.path());
      }
    }
    EXPECT_TRUE(before == after) << "a file was changed, added or removed";
  }
}

}  // namespace
