// The import run through the built binary on every edition, compared byte for byte with
// the game files laid out again from their models with the new sound added.
#include <gtest/gtest.h>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The whole standard output of a successful import. The tests compare it for equality, so a
// missing, extra or reordered step fails.
const std::string kImported =
    Lines({"Checking parameters...Done", "Parsing...Done", "Checking version compatibility...Done",
           "Expanding stream...Done", "Writing header...Done", "Updating entries number...Done",
           "Writing audio data...Done"});

// stepsDone is the text between the two finished steps and the error. The callers pass an
// unfinished step there and start the message with a carriage return, so that on a terminal the
// error is written over that step's line.
std::string Refused(const std::string& stepsDone, const std::string& message) {
  return Lines({"Checking parameters...Done", "Parsing...Done"}) + stepsDone + message +
         "\r\n\r\nPress Enter to quit.";
}

// The header is taken by value, so the caller's copy keeps its old number. The low byte goes
// first: 950 is 0x03B6 and gives B6 at byte 2 and 03 at byte 3. The header must have at least four
// bytes.
Bytes WithId(Bytes header, std::uint16_t id) {
  header[2] = id & 0xFF;
  header[3] = id >> 8;
  return header;
}

/// Every file of the folder as it was written.
void ExpectUnchanged(const Game& game, const Bytes& header, const TempFolder& folder) {
  // The expected files are laid out again from the models, so a test must not alter the models
  // between Write and this check.
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp));
  EXPECT_EQ(ReadFile(game.RinkContainerPath()), game.RinkContainer(game.rink));
  EXPECT_EQ(ReadFile(game.dir / kPbpBank), game.pbpBank);
  EXPECT_EQ(ReadFile(game.dir / kRinkBank), game.rinkBank);
  EXPECT_EQ(ReadFile(game.dir / "snd.hdr"), header);
  EXPECT_TRUE(folder.WorkingFiles(game.PbpContainerPath().parent_path()).empty());
}

struct ImportCase {
  const char* what;
  bool rink;
  std::vector<std::string> extra;  // category and language
  std::uint16_t id;
  // The category times 0x100, as the new entry must carry it: 0xB00 is category 11. It is what the
  // test expects, not what it passes on the command line; the rink case asks for 9 and must still
  // get 0x500.
  std::uint16_t code;
};

TEST(Import, LeavesExactlyTheNewBankOnEveryEdition) {
  const ImportCase cases[] = {
      {"inside category 1", false, {}, 7, 0x100},
      {"category given as 3, number decides", false, {"3"}, 15, 0x100},
      {"behind category 3's last", false, {}, 950, 0x300},
      {"end of the table", false, {"11"}, 9, 0xB00},
      {"first of an empty category", false, {"10"}, 2, 0xA00},
      {"rink speech, category ignored", true, {"9"}, 35, 0x500},
  };
  for (int version : {2000, 2001, 2002, 2003}) {
    for (const ImportCase& c : cases) {
      if (c.code == 0xB00 && version == 2000) continue;  // not a category of NHL 2000
      // Category 10 is tried as an empty category on NHL 2000 and 2001 only.
      if (c.code == 0xA00 && version >= 2002) continue;
      // On NHL 2002 the index is one of four members of an archive, so it is tried in the first,
      // second and last place; the other editions run once.
      for (int member : version == 2002 ? std::vector<int>{0, 1, 3} : std::vector<int>{1}) {
        SCOPED_TRACE(std::string(c.what) + ", NHL " + std::to_string(version) + ", member " +
                     std::to_string(member));
        TempFolder folder;
        Game game(folder.path(), version);
        game.pbpMember = member;
        // The first sound of an empty category is not compared with anything.
        Bytes header = Header(c.code == 0xA00 ? 0x7777 : kFormat, 0xEEEE, 36);
        Bytes data = Pattern(777, version);
        game.Write(header, data);
        std::vector<std::string> args = {c.rink ? "-rink" : "-pbp", "-add", "snd.wav",
                                         std::to_string(c.id)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());

        ToolResult r = RunTool(folder.path(), args);
        ASSERT_EQ(r.out, kImported) << r.err;
        EXPECT_EQ(r.exitCode, 0);

        const Bytes& bank = c.rink ? game.rinkBank : game.pbpBank;
        // From NHL 2001 on, the new number is written into the sound's header; NHL 2000 keeps the
        // header as it was given.
        Bytes stored = version > 2000 ? WithId(header, c.id) : header;
        // The sound data is appended, so the new entry's offset is the length of the bank before
        // the import: in a bank of 5000 bytes the sound starts at 5000.
        Sound added{c.id, c.code, stored, static_cast<std::uint32_t>(bank.size())};
        Bytes newBank = bank;
        Add(newBank, data);
        if (c.rink) {
          // The whole container is compared with one built afresh from the enlarged model, so
          // entries that only had to move are checked as well as the new one.
          EXPECT_EQ(ReadFile(game.RinkContainerPath()),
                    game.RinkContainer(game.rink.WithImported(added)));
          EXPECT_EQ(ReadFile(folder.path() / kRinkBank), newBank);
          EXPECT_EQ(ReadFile(folder.path() / kPbpBank), game.pbpBank);
        } else {
          EXPECT_EQ(ReadFile(game.PbpContainerPath()),
                    game.PbpContainer(game.pbp.WithImported(added)));
          EXPECT_EQ(ReadFile(folder.path() / kPbpBank), newBank);
          EXPECT_EQ(ReadFile(folder.path() / kRinkBank), game.rinkBank);
        }
        // The import writes to its input too: snd.hdr ends up with the same header bytes as the
        // index, while snd.dat stays as it was.
        EXPECT_EQ(ReadFile(folder.path() / "snd.hdr"), stored);
        EXPECT_EQ(ReadFile(folder.path() / "snd.dat"), data);
        for (const auto& path : {game.PbpContainerPath(), game.RinkContainerPath()}) {
          EXPECT_TRUE(folder.WorkingFiles(path.parent_path()).empty());
          EXPECT_FALSE(fs::exists(path.string() + "2"));
        }
      }
    }
  }
}

TEST(Import, TheEntryBesideTheSlotDecidesTheFormat) {
  // Category 1 holds 5, 10, 20 with format tags A, B, B; category 3 holds 3, 900 with C, C;
  // category 11 holds 4 with D.
  const std::uint16_t A = 0xA0A0, B = 0xB0B0, C = 0xC0C0, D = 0xD0D0;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::uint16_t tag;
    bool accepted;
  } cases[] = {
      {"slot in front of 10: 10 decides", {"7"}, B, true},
      {"slot in front of 10: not 5", {"7"}, A, false},
      {"slot in front of 5: 5 decides", {"2"}, A, true},
      {"behind 20, category 3 at the slot: 20 decides", {"30"}, B, true},
      {"behind 20: the entry of category 3 at the slot does not", {"30"}, C, false},
      {"end of the table: the last entry decides", {"9", "11"}, D, true},
      {"end of the table: nothing else", {"9", "11"}, C, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Game game(folder.path(), 2003);
    // In table order, one tag for each of 5, 10, 20, 3, 900 and 4. Number 7 takes index 1, where
    // 10 stands, so 10 decides. Number 30 takes index 3, where category 3 begins, so the entry
    // before it, 20, decides. Number 9 in category 11 goes behind the last entry, and 4 decides.
    const std::uint16_t tags[] = {A, B, B, C, C, D};
    for (std::size_t i = 0; i < 6; ++i) {
      // The tag is the first two header bytes, low byte first. It is set in the models before
      // Write, so the refused cases can use the same models as their expected files.
      game.pbp.sounds[i].header[0] = tags[i] & 0xFF;
      game.pbp.sounds[i].header[1] = tags[i] >> 8;
    }
    Bytes header = Header(c.tag, 0, 24);
    game.Write(header);
    std::vector<std::string> args = {"-pbp", "-add", "snd", c.args[0]};
    // The second argument is the category and is given only where the number alone would not lead
    // to category 11.
    if (c.args.size() > 1) args.push_back(c.args[1]);
    ToolResult r = RunTool(folder.path(), args);
    if (c.accepted) {
      EXPECT_EQ(r.out, kImported);
      EXPECT_EQ(r.exitCode, 0);
    } else {
      EXPECT_EQ(r.out, Refused("Checking version compatibility...",
                               "\rError: The file you are trying to import is not compatible with "
                               "the specified category."));
      EXPECT_EQ(r.exitCode, 2);
      ExpectUnchanged(game, header, folder);
    }
  }
}

TEST(Import, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    const char* what;
    Bytes header;
    std::string number;
    std::string out;
  } cases[] = {
      {"number exists", Header(kFormat, 0, 24), "10",
       Lines({"Checking parameters...Done"}) + "Parsing...\rError: PBP number you want to import "
                                               "already exists!\r\n\r\nPress Enter to quit."},
      {"empty header", {}, "7", ""},
      {"one byte", {0x31}, "7", ""},
      {"three bytes", {0x31, 0x50, 0}, "7", ""},
  };
  for (int version : {2000, 2002}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", NHL " + std::to_string(version));
      TempFolder folder;
      Game game(folder.path(), version);
      game.Write(c.header);
      ToolResult r = RunTool(folder.path(), {"-pbp", "-add", "snd", c.number});
      // Headers of 0, 1 and 3 bytes all get this message: the format tag and the number together
      // take four.
      std::string expected =
          c.out.empty() ? Refused("Checking version compatibility...",
                                  "\rError: The header file you are trying to import is too short.")
                        : c.out;
      EXPECT_EQ(r.out, expected);
      EXPECT_EQ(r.exitCode, 2);
      ExpectUnchanged(game, c.header, folder);
    }
  }
}

TEST(Import, AnEmptyDataFileLeavesTheBankAsItWas) {
  TempFolder folder;
  Game game(folder.path(), 2001);
  Bytes header = Header(kFormat, 0, 24);
  game.Write(header, {});
  ASSERT_EQ(RunTool(folder.path(), {"-pbp", "-add", "snd", "7"}).out, kImported);
  // The index still gains an entry although there is no data; its offset is the unchanged length
  // of the bank, just past the last byte.
  Sound added{7, 0x100, WithId(header, 7), static_cast<std::uint32_t>(game.pbpBank.size())};
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp.WithImported(added)));
  EXPECT_EQ(ReadFile(folder.path() / kPbpBank), game.pbpBank);
}

TEST(Import, SoundFilesWithNamesOutsideAscii) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  Bytes header = Header(kFormat, 0, 24), data = Pattern(100, 3);
  game.Write(header, data);
  const std::string name = "ljud/m\xC3\xA5l \xC3\xB6\xC3\xA4";  // "ljud/mål öä"
  WriteFile(folder.path() / (name + ".hdr"), header);
  WriteFile(folder.path() / (name + ".dat"), data);
  // The .wav ending only names the pair: the sound is read from the .hdr and .dat files of the
  // same name.
  ASSERT_EQ(RunTool(folder.path(), {"-pbp", "-add", name + ".wav", "7"}).out, kImported);
  EXPECT_EQ(ReadFile(folder.path() / (name + ".hdr")), WithId(header, 7));
  // The pair that Write made is still there and keeps its number, which shows that the named files
  // were used and not these.
  EXPECT_EQ(ReadFile(folder.path() / "snd.hdr"), header);
}

TEST(Import, TheFirstSoundOfAnEmptyBank) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.pbp.sounds.clear();
  // The header order has to go together with the sounds it belongs to, or the model would no
  // longer agree with itself.
  game.pbp.headerOrder.clear();
  // A tag unlike the usual one is accepted here, as there is no entry left to compare it with.
  Bytes header = Header(0x1234, 0, 24);
  game.Write(header);
  ASSERT_EQ(RunTool(folder.path(), {"-pbp", "-add", "snd", "850"}).out, kImported);
  // The number alone puts 850 into category 3. Only the index was emptied, not the bank, so the
  // data still goes behind the bytes already there.
  Sound added{850, 0x300, WithId(header, 850), static_cast<std::uint32_t>(game.pbpBank.size())};
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp.WithImported(added)));
}

TEST(Import, MembersOfTheArchiveHoldTheirBytes) {
  // A second, independent check on NHL 2002: every member is found again at the offset its
  // directory entry now gives, with its old bytes (the index member with the new ones).
  TempFolder folder;
  Game game(folder.path(), 2002);
  game.Write();
  ASSERT_EQ(RunTool(folder.path(), {"-pbp", "-add", "snd", "7"}).out, kImported);
  Bytes archive = ReadFile(game.PbpContainerPath());
  // The archive's numbers are big-endian: its total size at 4, the member count at 8, and the
  // directory from 16 on.
  EXPECT_EQ(BE32At(archive, 4), archive.size());
  ASSERT_EQ(BE32At(archive, 8), 4u);
  std::size_t at = 16;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t offset = BE32At(archive, at), size = BE32At(archive, at + 4);
    std::string name(reinterpret_cast<const char*>(&archive[at + 8]));
    // An entry is two four-byte numbers and a name ending in a zero byte, hence 9 plus the name's
    // length: 21 bytes for audcrowd.idx.
    at += 9 + name.size();
    Bytes member(archive.begin() + offset, archive.begin() + offset + size);
    // The play-by-play index falls through to the last branch and is compared with itself; its
    // real check is on the counts and the size below.
    const Bytes expected = name == "audcrowd.idx"   ? game.before.data
                           : name == "audmusic.dat" ? game.after.data
                           : name == "audrinke.idx" ? game.rink.Build()
                                                    : member;
    EXPECT_EQ(member, expected) << name;
    if (name == "audpbpe.idx") {
      // Count of category 1 and the total, read straight from the member's head.
      EXPECT_EQ(LE32At(member, 4), 4u);
      EXPECT_EQ(LE32At(member, 84), 7u);
      // The index grows by one 16-byte table entry and the 24 bytes of the new header.
      EXPECT_EQ(size, game.pbp.Build().size() + 16 + 24);
    }
  }
}

}  // namespace
