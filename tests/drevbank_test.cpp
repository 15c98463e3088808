// drevbank as a user runs it, in generated game folders: the command-line grammar, list and
// its JSON on every edition, export and the round trip through drevmark, verify with each
// kind of finding, and delete, replace and apply.
#include <gtest/gtest.h>

#include <functional>

#include "support/game_setup.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// The line ending that drevbank's output is compared with. Exact matches append it and scans step
// over it by its size(), so they hold whatever its length; a literal "\n" in its place would tie
// them to one platform.
std::string Nl() { return BankLineEnd(); }

// Each row is run as a real command line and judged by exit code, by the beginning of standard
// error and, for refusals and help, by the shape of the usage text. A new row must leave the game
// as it found it, since later rows run in the same folder.
TEST(Drevbank, GrammarOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    // An empty string compares equal to the first zero characters of whatever was printed, so rows
    // with "" check the exit code and say nothing about standard error.
    std::string errStart;  // the beginning of standard error
  };
  // Exit code 2 is a refused request. The one row with 1 is a well-formed command whose script
  // cannot be opened. Rows that expect 0 only list, verify or print help, so they change nothing
  // for the rows after them.
  const Case cases[] = {
      {{}, 2, "drevbank: no command given"},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"frobnicate"}, 2, "drevbank: unknown command 'frobnicate'"},
      {{"list"}, 2, "drevbank: wrong number of arguments for 'list'"},
      {{"list", "pbp"}, 0, ""},
      {{"list", "-rink", "--json"}, 0, ""},
      {{"list", "crowd"}, 2, "drevbank: unknown bank 'crowd' (pbp or rink)"},
      {{"list", "pbp", "--category", "$B"}, 0, ""},
      {{"list", "pbp", "--category"}, 2, "drevbank: --category needs a value"},
      {{"list", "pbp", "--category", "eleven"}, 2, "drevbank: category 'eleven' is not a number"},
      {{"list", "pbp", "--out", "x"}, 2, "drevbank: --out does not go with 'list'"},
      {{"list", "pbp", "--lang", "f"}, 2, "drevbank: --lang takes e (English) or g (German)"},
      {{"export", "pbp"}, 2, "drevbank: wrong number of arguments for 'export'"},
      {{"export", "pbp", "70000"}, 2, "drevbank: PBP number must be between 0 and 65535."},
      {{"export", "pbp", "6"}, 2, "drevbank: sound 6 is not in the bank"},
      {{"export", "pbp", "5", "--numbers", "1-9"}, 2, "drevbank: --numbers goes with --all"},
      {{"export", "pbp", "--all", "--numbers", "9-1"}, 2, "drevbank: --numbers 9-1 ends before"},
      {{"list", "pbp", "--frob"}, 2, "drevbank: unknown option --frob"},
      {{"rename", "pbp", "5", "6", "--out", "x"}, 2, "drevbank: --out does not go with 'rename'"},
      {{"rename", "--help"}, 0, ""},
      {{"help", "export"}, 0, ""},
      {{"help", "frob"}, 2, "drevbank: unknown command 'frob'"},
      {{"verify", "pbp", "rink"}, 2, "drevbank: verify takes at most one bank"},
      {{"verify", "--json"}, 0, ""},
      {{"delete", "pbp"}, 2, "drevbank: wrong number of arguments for 'delete'"},
      {{"replace", "pbp", "5"}, 2, "drevbank: wrong number of arguments for 'replace'"},
      {{"apply"}, 2, "drevbank: apply takes one script"},
      {{"serve", "--json"}, 2, "drevbank: --json does not go with 'serve'"},
      {{"replace", "pbp", "5", "a.wav", "--wav", "--codec", "ea-xa", "--bitrate", "40"},
       2,
       "drevbank: --bitrate does not go with --codec ea-xa (it sets a MicroTalk rate)"},
      {{"apply", "missing.txt"}, 1, "drevbank: Cannot open file"},
      {{"replace", "pbp", "5", "a.wav", "-wav"},
       2,
       "drevbank: unknown option -wav (did you mean --wav?)"},
      {{"list", "pbp", "--category=$B", "--lang=e"}, 0, ""},
      {{"list", "pbp", "--json=yes"}, 2, "drevbank: --json takes no value"},
  };
  // One generated NHL 2003 folder serves every row; writing a new one for each would cost time and
  // show nothing more, as none of the rows is meant to change it.
  TempFolder folder;
  Game(folder.path(), 2003).Write();
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    ToolResult r = RunBank(folder.path(), c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Compares just the beginning, so a message may go on after the expected words. Output shorter
    // than the expected beginning gives a nonzero result and fails.
    EXPECT_EQ(r.err.compare(0, c.errStart.size(), c.errStart), 0) << r.err;
    // A refusal of a sound (a number out of range, one the bank lacks) is no mistake of the
    // grammar and shows no usage; a line without a known command shows the whole usage.
    const bool refusal = c.errStart.find("PBP number") != std::string::npos ||
                         c.errStart.find("not in the bank") != std::string::npos;
    // Leaves out the rows that print something other than the command's own usage: the empty
    // command line, the unknown command, and help for an unknown name. Without these exceptions
    // the count of two lines below would be demanded of them too.
    if (c.exitCode == 2 && !refusal && !c.args.empty() && c.args[0] != "help" &&
        c.args[0] != "frobnicate") {
      // One line naming the mistake, then the command's own usage line.
      std::size_t lines = 0;
      // Counts line ends rather than lines, so a last line without its ending would be missed and
      // the count would be 1, not 2. The search goes on from at + 1, which also works where the
      // ending is two characters long.
      for (std::size_t at = r.err.find(Nl()); at != std::string::npos;
           at = r.err.find(Nl(), at + 1)) {
        ++lines;
      }
      EXPECT_EQ(lines, 2u) << r.err;
      // The usage must begin exactly where the second line begins. For the row "list" that is the
      // text "usage: drevbank list " directly after the first line end. If the usage is absent,
      // find gives npos, which differs from that position, so the check fails.
      EXPECT_EQ(r.err.find("usage: drevbank " + c.args[0] + " "), r.err.find(Nl()) + Nl().size())
          << r.err;
    }
    // Both spellings of a command's help reach this branch: "help export" has the name second,
    // "rename --help" has it first. The size test keeps args[1] in range and lets the lone
    // "--help" through to its own check below.
    if (c.exitCode == 0 && c.args.size() == 2 && (c.args[0] == "help" || c.args[1] == "--help")) {
      const std::string name = c.args[0] == "help" ? c.args[1] : c.args[0];
      EXPECT_EQ(r.out.rfind("usage: drevbank " + name + " ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("example: drevbank " + name + " "), std::string::npos) << r.out;
    }
    if (c.args == std::vector<std::string>{"--help"}) {
      // 22 is the length of the literal, both trailing blanks included; the number has to change
      // together with the text.
      EXPECT_EQ(r.out.compare(0, 22, "usage: drevbank list  "), 0) << r.out;
    }
  }
}

// The first half reads the same small bank in the layout of each edition; the second gives NHL
// 2002 another language and compares the whole JSON output, so a renamed, reordered or added key
// fails there.
TEST(Drevbank, ListsEveryEditionAndBothLanguagesOfNhl2002) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Game game(folder.path(), version);
    game.Write();
    ToolResult r = RunBank(folder.path(), {"list", "pbp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The NHL 2002 index is a member of an archive, so the tool shows the archive's path with the
    // member in parentheses; the other editions show the path of the index alone.
    const std::string index = version == 2002 ? Shown("required/audgame.viv") + " (audpbpe.idx)"
                                              : Shown(PbpContainerOf(version));
    // Just the text before the first line end is compared, because the table of sounds follows it.
    EXPECT_EQ(r.out.substr(0, r.out.find(Nl())),
              "NHL " + std::to_string(version) + ", play-by-play bank" +
                  (version == 2002 ? ", language e" : "") + ", " + index + ", 6 sounds");
    // The small bank's sounds 5 (data 0…700) and 4 of category 11 (data 3500 to the bank's
    // end, 5000); their made-up headers give no variations and no length.
    const std::string unknownLength = "           -        -";
    // The row reads category, number, header size, format, data offset and data size. The size is
    // not stored as such: the next sound's data begins at 700, and 700 - 0 gives 700. The line end
    // closes the pattern, so nothing may follow the two dashes.
    EXPECT_NE(r.out.find("       1       5      24  0x5031            0         700" +
                         unknownLength + Nl()),
              std::string::npos)
        << r.out;
    // No data begins after 3500, so this sound runs to the end of the bank: 5000 - 3500 = 1500.
    EXPECT_NE(r.out.find("      11       4      20  0x5031         3500        1500" +
                         unknownLength + Nl()),
              std::string::npos)
        << r.out;
  }

  // NHL 2002 with a German index beside the English one in the archive.
  TempFolder folder;
  Game game(folder.path(), 2002);
  game.Write();
  // Game::Write has already put an archive with the English index alone on disk. Here the model of
  // that archive is built again, gets the German member, and overwrites the file.
  VivModel archive = game.Archive(game.pbp, game.rink);
  IndexModel german;
  // One sound is enough to trace the numbers expected below: code 0x100 is shown as 256, and the
  // header begins at 104, since the table begins at 88 and its one entry takes 16 bytes.
  german.sounds = {{77, 0x100, Header(kFormat, 77, 22), 100}};
  archive.members.push_back({"audpbpg.idx", german.Build()});
  WriteFile(game.PbpContainerPath(), archive.Build());
  // The bank's length decides the size shown: 400 bytes with the only sound at offset 100 leave
  // 300.
  WriteFile(folder.path() / "pbp/audpbpg.big", Pattern(400, 3));
  ToolResult r = RunBank(folder.path(), {"list", "pbp", "--lang", "g", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string shownViv = Shown("required/audgame.viv");
  std::string escaped;
  // JSON doubles a backslash inside a string, and the path as shown may contain some, so the
  // expected text is escaped in the same way before it is compared.
  for (char c : shownViv) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(r.out,
            "{\"edition\":2002,\"bank\":\"pbp\",\"lang\":\"g\",\"index\":\"" + escaped +
                " (audpbpg.idx)\",\"audio\":\"" + (UnderWine() ? "pbp\\\\" : "pbp/") +
                "audpbpg.big\",\"sounds\":[{\"category\":1,\"code\":256,\"number\":77,"
                "\"header_offset\":104,\"header_size\":22,\"format\":20529,"
                "\"data_offset\":100,\"data_size\":300,\"variations\":null,\"seconds\":null}]}" +
                Nl());
  // The rink bank has no language, and its JSON says so with null instead of leaving the key out.
  r = RunBank(folder.path(), {"list", "rink", "--json"});
  EXPECT_NE(r.out.find("\"lang\":null"), std::string::npos) << r.out;
  // The second language must not upset verify: with both indexes in the archive and both banks on
  // disk it still ends with 0.
  r = RunBank(folder.path(), {"verify"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

// A sound's size is the distance to the nearest strictly larger offset or to the end of the bank,
// whichever comes first. The offsets are shared and unsorted so that taking the next entry of the
// table instead would give wrong sizes.
TEST(Drevbank, DataSizesFollowTheNextLargerOffset) {
  // Offsets shared and out of order: 500, 100, 500, 900; the bank is 1000 bytes long.
  TempFolder folder;
  Game game(folder.path(), 2003);
  // Sounds 1 and 3 share offset 500, so both get 900 - 500 = 400; with "larger or equal" they
  // would get 0. Sound 4 at 900 gets 1000 - 900 = 100, because the bank ends before the next
  // offset, 1200. Sound 5 begins past the end and gets 0, not a negative or wrapped size.
  game.pbp.sounds = {{1, 0x100, Header(kFormat, 1, 20), 500},
                     {2, 0x100, Header(kFormat, 2, 20), 100},
                     {3, 0x100, Header(kFormat, 3, 20), 500},
                     {4, 0x100, Header(kFormat, 4, 20), 900},
                     {5, 0x100, Header(kFormat, 5, 20), 1200}};
  // The order refers to sounds by their position in the list, and the list has just been replaced
  // by a shorter one, so the generated order no longer fits it.
  game.pbp.headerOrder.clear();
  game.pbpBank = Pattern(1000, 4);
  game.Write();
  ToolResult r = RunBank(folder.path(), {"list", "pbp", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Naming std::pair in the first element fixes the type of the whole braced list; the other
  // elements are converted to it.
  for (auto [offset, size] : {std::pair{500, 400}, {100, 400}, {900, 100}, {1200, 0}}) {
    EXPECT_NE(r.out.find("\"data_offset\":" + std::to_string(offset) +
                         ",\"data_size\":" + std::to_string(size) + ",\"variations\":null"),
              std::string::npos)
        << offset << " " << r.out;
  }
}

// Follows one sound through export, refusal to overwrite, forced overwrite, import by drevmark and
// a second export, and expects the same audio bytes at the end. Each step uses the files of the
// one before, so the order matters.
TEST(Drevbank, ExportWritesTheStoredHeaderAndTheDataAndRoundTrips) {
  for (int version : {2000, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Game game(folder.path(), version);
    game.Write();
    ToolResult r = RunBank(folder.path(), {"export", "pbp", "10", "--out", "out/one"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Position 1 in the generated list is sound 10. Its data is bytes 700 up to 1400 of the bank,
    // which is the range cut out below.
    const Sound& ten = game.pbp.sounds[1];
    EXPECT_EQ(ReadFile(folder.path() / "out/one/10.hdr"), ten.header);
    EXPECT_EQ(ReadFile(folder.path() / "out/one/10.dat"),
              Bytes(game.pbpBank.begin() + 700, game.pbpBank.begin() + 1400));
    // Refused without --force, nothing written; with it, written again.
    WriteFile(folder.path() / "out/one/10.dat", {1, 2, 3});
    r = RunBank(folder.path(), {"export", "pbp", "10", "--out", "out/one"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(ReadFile(folder.path() / "out/one/10.dat"), Bytes({1, 2, 3}));
    r = RunBank(folder.path(), {"export", "pbp", "10", "--out", "out/one", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(folder.path() / "out/one/10.dat").size(), 700u);
    // Neither the refused nor the forced export may leave a temporary file beside its output.
    EXPECT_TRUE(folder.WorkingFiles("out/one").empty());

    // Imported again under another number: the same header (but its number) and data.
    r = RunTool(folder.path(), {"-pbp", "-add", "out/one/10.wav", "11"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    r = RunBank(folder.path(), {"export", "pbp", "11", "--out", "out/two"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bytes expected = ten.header;
    // In the editions after 2000 tried here, an import writes the sound's new number into header
    // bytes 2 and 3, low byte first, so number 11 becomes 11, 0. The NHL 2000 header must come
    // back exactly as it was exported.
    if (version > 2000) expected[2] = 11, expected[3] = 0;
    EXPECT_EQ(ReadFile(folder.path() / "out/two/11.hdr"), expected);
    EXPECT_EQ(ReadFile(folder.path() / "out/two/11.dat"),
              ReadFile(folder.path() / "out/one/10.dat"));

    r = RunBank(folder.path(), {"export", "pbp", "--all", "--out", "all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --all the file names carry the category as well as the number: sound 4 of category 11
    // becomes c11-4, while the single export above was named by the number alone.
    EXPECT_EQ(ReadFile(folder.path() / "all/c11-4.hdr"), game.pbp.sounds[5].header);
    EXPECT_EQ(ReadFile(folder.path() / "all/c3-900.dat").size(), 700u);
    // The empty braces make the end iterator, so this counts the folder's entries. A stray or
    // absent file fails here even where its name is not checked above.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "all"), {}), 14);
  }
}

/// Sets a 32-bit little-endian field of the built index.
void SetLE32(Bytes& b, std::size_t at, std::uint32_t v) {
  // Writes the low byte first: 99999 is 0x0001869F and becomes 9F 86 01 00. The vector's
  // operator[] does not check the range, so at + 3 must lie inside b.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Breaks one thing at a time in a fresh folder and expects verify to name it in three forms: JSON,
// plain text, and plain text with --all. A new kind of finding needs only another row.
TEST(Drevbank, VerifyFindsEachKindOnASmallFixture) {
  struct Case {
    const char* kind;
    int version;
    // Changes the model before the game is written, for damage the model can express. Null where
    // the damage is done to the finished files instead.
    std::function<void(Game&)> damage;
    // Changes the files after they are written, for damage such as a cut, a removed file or a
    // patched offset. Null where the model was already changed.
    std::function<void(const fs::path&, const Game&)> afterwards;
    // Also settles the severity expected below: 1 means the finding is an error, 0 means a
    // warning, which does not make verify fail.
    int exitCode;
    /// How verify shows the finding; with --all, a warning it shows as information.
    const char* shown = nullptr;
  };
  // Each entry takes 16 bytes and keeps the offset of its header 8 bytes in. For the first entry
  // that field is at 96, for the second at 88 + 16 + 8 = 112. The patches below depend on these
  // positions.
  const std::size_t entry = 88;  // the first entry of the table
  const Case cases[] = {
      {"index-too-short", 2003, nullptr,
       [](const fs::path& dir, const Game&) {
         // 40 bytes end well before 88, where the table would begin, so there is not even a first
         // entry to read.
         WriteFile(dir / PbpContainerOf(2003), Bytes(40, 0));
       },
       1},
      {"counts-past-table", 2003,
       [](Game& g) {
         std::array<std::uint32_t, 16> counts{};
         // The array is indexed by category. A count of 5000 entries at 16 bytes each would need
         // 80000 bytes, far more than the index of a six-sound bank has.
         counts[1] = 5000;
         g.pbp.countsOverride = counts;
       },
       nullptr, 1},
      {"header-outside-index", 2003, nullptr,
       [&](const fs::path& dir, const Game&) {
         Bytes b = ReadFile(dir / PbpContainerOf(2003));
         // Points the first entry's header far past the end of the index file and leaves
         // everything else as written.
         SetLE32(b, entry + 8, 99999);
         WriteFile(dir / PbpContainerOf(2003), b);
       },
       1},
      {"data-outside-bank", 2003, [](Game& g) { g.pbp.sounds[2].dataOffset = 5001; }, nullptr, 1},
      {"archive-damaged", 2002, nullptr,
       [](const fs::path& dir, const Game&) {
         Bytes b = ReadFile(dir / "required/audgame.viv");
         // Twelve bytes keep the beginning of the archive and cut away its members, so the file
         // can be opened but the index inside cannot be read.
         b.resize(12);
         WriteFile(dir / "required/audgame.viv", b);
       },
       1},
      {"index-missing", 2003, nullptr,
       [](const fs::path& dir, const Game&) { fs::remove(dir / RinkContainerOf(2003)); }, 1},
      {"total-mismatch", 2003, [](Game& g) { g.pbp.totalOverride = 7; }, nullptr, 0},
      {"out-of-order", 2003, [](Game& g) { std::swap(g.pbp.sounds[0].id, g.pbp.sounds[1].id); },
       nullptr, 0},
      {"duplicate-number", 2000, [](Game& g) { g.pbp.sounds[1].id = 5; }, nullptr, 0},
      {"count-mismatch", 2003,
       [](Game& g) {
         std::array<std::uint32_t, 16> counts{};
         // The counts still add up to six (4 + 1 + 1 against 3 + 2 + 1 in the table), so only the
         // split between categories 1 and 3 is wrong.
         counts[1] = 4, counts[3] = 1, counts[11] = 1;  // 3, 2 and 1 in the table
         g.pbp.countsOverride = counts;
       },
       nullptr, 0},
      {"header-id-mismatch", 2001, [](Game& g) { g.pbp.sounds[0].header[2] = 99; }, nullptr, 0,
       "info"},
      {"headers-overlap", 2003, nullptr,
       [&](const fs::path& dir, const Game& g) {
         Bytes b = ReadFile(dir / PbpContainerOf(2003));
         // Sound 5's header is 24 bytes long, so a header that begins 2 bytes into it overlaps it.
         // The offset is read from the built file rather than written as a number, which keeps the
         // patch right if the layout of the headers changes.
         SetLE32(b, entry + 16 + 8, LE32At(b, entry + 8) + 2);  // sound 10 inside sound 5
         (void)g;
         WriteFile(dir / PbpContainerOf(2003), b);
       },
       0},
      {"archive-size-mismatch", 2002, nullptr,
       [](const fs::path& dir, const Game&) {
         Bytes b = ReadFile(dir / "required/audgame.viv");
         // A single extra byte at the end leaves every member readable, but the file is now longer
         // than the archive says it is.
         b.push_back(0);
         WriteFile(dir / "required/audgame.viv", b);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFolder folder;
    Game game(folder.path(), c.version);
    // The order is fixed: the model must be changed before Write builds the files from it, and the
    // files can be patched only after they exist. An empty std::function tests false and is passed
    // over.
    if (c.damage) c.damage(game);
    game.Write();
    if (c.afterwards) c.afterwards(folder.path(), game);
    ToolResult r = RunBank(folder.path(), {"verify", "--json"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    // Looks for the kind among whatever was found instead of expecting it alone, because one kind
    // of damage may bring other findings with it.
    EXPECT_NE(r.out.find(std::string("\"kind\":\"") + c.kind + "\""), std::string::npos) << r.out;
    const std::string severity = c.exitCode ? "error" : "warning";
    // Without its own value the finding is shown at its severity. For header-id-mismatch this
    // gives "info" in the JSON and the plain run, and "warning" in the run with --all.
    const std::string shown = c.shown ? c.shown : severity;
    EXPECT_NE(r.out.find("{\"severity\":\"" + shown + "\",\"kind\":\"" + c.kind + "\""),
              std::string::npos)
        << r.out;
    r = RunBank(folder.path(), {"verify"});
    EXPECT_NE(r.out.find(shown + " " + c.kind + " "), std::string::npos) << r.out;
    r = RunBank(folder.path(), {"verify", "--all"});
    EXPECT_NE(r.out.find(severity + " " + c.kind + " "), std::string::npos) << r.out;
  }
}

// Lets drevmark edit a generated game of each edition and runs verify after every edit, so that
// what the older tool normally leaves behind is not reported as an error or a warning.
TEST(Drevbank, SampleFoldersAndDrevmarkEditsVerifyClean) {
  for (int version : {2000, 2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    TempFolder folder;
    Game(folder.path(), version).Write();
    // The edits build on each other in one folder: a sound added to play-by-play, a rename, then a
    // sound added to the rink bank. The first element names its type so that the plain braces
    // after it convert to the same.
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"-pbp", "-add", "snd", "850"},
          {"-pbp", "-ren", "5", "851"},
          {"-rink", "-add", "snd", "41"}}) {
      ASSERT_EQ(RunTool(folder.path(), edit).exitCode, 0);
      ToolResult r = RunBank(folder.path(), {"verify"});
      EXPECT_EQ(r.exitCode, 0) << r.out;
      // The text stops before the line end on purpose: after the rename some editions go on with
      // ", 1 note", and this pattern fits both endings.
      EXPECT_NE(r.out.find(": 0 errors, 0 warnings"), std::string::npos) << r.out;
    }
    // The rename leaves the header's old number where the headers carry one (2001, 2003):
    // information, normal after a rename; --all shows it as the warning it was.
    const bool carries = version == 2001 || version == 2003;
    ToolResult r = RunBank(folder.path(), {"verify"});
    // Reduces the line endings to "\n", so that the patterns below, which contain line ends, need
    // no platform variant.
    r.out = LfLines(r.out);
    // Comparing the result of the search with carries checks both directions: the note must be
    // there for 2001 and 2003 and must be absent for 2000 and 2002.
    EXPECT_EQ(r.out.find("info header-id-mismatch ") != std::string::npos, carries) << r.out;
    EXPECT_EQ(r.out.find("(normal after a rename)\n") != std::string::npos, carries) << r.out;
    EXPECT_EQ(r.out.ends_with(", 1 note\n"), carries) << r.out;
    r = RunBank(folder.path(), {"verify", "--all"});
    r.out = LfLines(r.out);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("warning header-id-mismatch ") != std::string::npos, carries) << r.out;
    EXPECT_EQ(r.out.find(carries ? ": 0 errors, 1 warning\n" : ": 0 errors, 0 warnings\n") !=
                  std::string::npos,
              true)
        << r.out;
  }
}

// One NHL 2002 folder goes through delete, replace, a dry run and a script in turn. Each check
// relies on the changes before it, so the steps cannot be reordered freely.
TEST(Drevbank, DeleteReplaceAndApplyChangeTheFolderAtOnce) {
  TempFolder folder;
  Game game(folder.path(), 2002);
  game.Write();
  const Bytes before = ReadFile(game.PbpContainerPath());
  ToolResult r = RunBank(folder.path(), {"delete", "pbp", "20"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("its audio data stays in"), std::string::npos) << r.out;
  // Builds the index expected after the delete from the model: sound 20 at position 2 is taken
  // out, and its audio remains in the bank file, as the message says.
  IndexModel without = game.pbp;
  without.sounds.erase(without.sounds.begin() + 2);
  // Positions in the shortened list. Taking out position 2 moved the later ones down by one, so 4,
  // 2 and 3 here are the sounds that were at 5, 3 and 4.
  without.headerOrder = {0, 1, 4, 2, 3};
  // Compares the whole archive byte for byte, which also shows that the rink index beside the
  // changed one was left alone.
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.Archive(without, game.rink).Build());

  r = RunBank(folder.path(), {"replace", "rink", "30", "snd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A replacement's audio goes to the end of the bank: the expected file is the old bytes, still
  // complete, followed by the 700 bytes of the new sound.
  Bytes bank = game.rinkBank;
  Add(bank, Pattern(700, 15));
  EXPECT_EQ(ReadFile(folder.path() / kRinkBank), bank);

  WriteFile(folder.path() / "roster.txt", Bytes({'-', 'p', 'b', 'p', ' ', '-', 'r', 'e', 'n', ' ',
                                                 '9', '0', '0', ' ', '9', '\n'}));
  r = RunBank(folder.path(), {"apply", "roster.txt", "--dry-run"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes afterReplace = ReadFile(game.PbpContainerPath());
  // The archive already differs from the first snapshot because of the delete and the replace; the
  // script's rename must then change it once more.
  EXPECT_NE(afterReplace, before);
  r = RunBank(folder.path(), {"apply", "roster.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFile(game.PbpContainerPath()), afterReplace);
  EXPECT_EQ(RunBank(folder.path(), {"verify"}).exitCode, 0);
  // After all the changes no temporary file may be left beside the archive.
  EXPECT_TRUE(folder.WorkingFiles("required").empty());
}

}  // namespace

namespace {

// Every row is run in a fresh folder, as a command line where it is a drevbank command and as a
// one-line script where it can be one. Both must give the same sentence with exit code 2 and leave
// the files as they were.
TEST(Drevbank, AMistakeIsRefusedAlikeOnTheCommandLineAndInAScript) {
  struct Case {
    int version;
    std::vector<std::string> args;  // the command line; its words are also a script's line
    std::string message;            // after "drevbank: " (and "line 1: " in the script)
    bool scripted = true;           // the command can be a script's line
  };
  const std::string noLang = "--lang applies to NHL 2002 only";
  const Case cases[] = {
      {2003, {"list", "pbp", "--lang", "g"}, noLang, false},
      {2000, {"export", "pbp", "5", "--lang", "G"}, noLang, false},
      {2001, {"delete", "pbp", "5", "--lang", "g"}, noLang},
      {2003, {"add", "pbp", "7", "snd", "--lang", "g"}, noLang},
      {2002,
       {"list", "pbp", "--lang", "g"},
       Shown("required/audgame.viv") +
           " holds no member audpbpg.idx: this game has no such play-by-play index",
       false},
      {2002,
       {"delete", "pbp", "5", "--lang", "g"},
       Shown("required/audgame.viv") +
           " holds no member audpbpg.idx: this game has no such play-by-play index"},
      {2003,
       {"add", "pbp", "7", "missing"},
       "missing.hdr does not exist: a sound is a .hdr and a .dat file of the same name"},
      // A WAV named without --wav, by its name or by its bytes (take1 begins RIFF/WAVE).
      {2003,
       {"replace", "pbp", "5", "smith.wav"},
       "smith.wav is a WAV recording; add --wav to make a sound from it"},
      {2003,
       {"add", "pbp", "7", "SMITH.WAV"},
       "SMITH.WAV is a WAV recording; add --wav to make a sound from it"},
      {2003,
       {"add", "pbp", "7", "take1"},
       "take1 is a WAV recording; add --wav to make a sound from it"},
      {2003, {"delete", "pbp", "12abc"}, "sound number '12abc' is not a number"},
      {2003, {"-pbp", "-add", "snd", "809x"}, "sound number '809x' is not a number"},
      {2003,
       {"add", "rink", "30", "snd"},
       "the rink-speech bank holds sound 30 of category 5 already: replace it, or delete it "
       "first"},
      {2003,
       {"-pbp", "-add", "snd", "10"},
       "the play-by-play bank holds sound 10 of category 1 already: replace it, or delete it "
       "first"},
      {2003,
       {"list", "pbp", "--category", "7"},
       "NHL 2003 has no play-by-play category 7 (its categories: 1, 3, 11)",
       false},
      {2003,
       {"add", "pbp", "7", "snd", "--category", "7"},
       "NHL 2003 has no play-by-play category 7 (its categories: 1, 3, 11)"},
      {2000,
       {"delete", "pbp", "4", "--category", "9"},
       "NHL 2000 has no play-by-play category 9 (its categories: 1, 3, 7, 10)"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Joins the words with single blanks to make the script's line, so a word in a row must not
    // contain a blank itself: the script would split it where the command line does not.
    for (const std::string& word : c.args) line += (line.empty() ? "" : " ") + word;
    SCOPED_TRACE(std::to_string(c.version) + ": " + line);
    TempFolder folder;
    Game(folder.path(), c.version).Write();
    // The bytes contain zeros, so the length has to come from sizeof and not from a string
    // function. sizeof counts 17, and one less for the closing zero leaves the 16 bytes that begin
    // a WAV file.
    const char take[] = "RIFF\x24\0\0\0WAVEfmt ";
    WriteFile(folder.path() / "take1", Bytes(take, take + sizeof take - 1));
    // The lock file is left out of the snapshot because a run may create it even when it refuses
    // the command; otherwise the comparison at the end would fail on it.
    const auto before = FilesBelow(folder.path(), {"drevbank.lock"});
    // Rows that begin with a dash are in drevmark's syntax, which drevbank takes inside a script
    // but which is not one of its own command lines.
    if (c.args[0][0] != '-') {
      ToolResult r = RunBank(folder.path(), c.args);
      EXPECT_EQ(r.exitCode, 2);
      // Takes only the first line, since a refusal on the command line may be followed by a usage
      // line. In a script the whole of standard error is compared, so no usage may follow there.
      EXPECT_EQ(r.err.substr(0, r.err.find(Nl())), "drevbank: " + c.message);
    }
    if (c.scripted) {
      WriteFile(folder.path() / "roster.txt", Bytes(line.begin(), line.end()));
      ToolResult r = RunBank(folder.path(), {"apply", "roster.txt"});
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "drevbank: line 1: " + c.message + Nl());
      // The script was not there when the snapshot was taken, so it has to go before the files are
      // compared.
      fs::remove(folder.path() / "roster.txt");
    }
    EXPECT_EQ(FilesBelow(folder.path(), {"drevbank.lock"}), before);
  }
  // A category the edition has not but the bank holds is listed (the small bank holds
  // sound 4 in category 11, which NHL 2000 has not).
  TempFolder folder;
  Game(folder.path(), 2000).Write();
  ToolResult r = RunBank(folder.path(), {"list", "pbp", "--category", "11"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(", 1 sound" + Nl()), std::string::npos) << r.out;
}

// Applies one batch file first as a dry run and then for real, and compares the complete output of
// both. The second run can succeed only because the first changed nothing.
TEST(Drevbank, ApplySkipsABatchFilesOwnLinesAndADryRunSaysWhatItWouldDo) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  const std::string script =
      "@echo off\r\nrem a roster\r\n:: its comment\r\nREM\r\n#ours\r\n\r\ndelete pbp 20\r\n"
      "-pbp -ren 5 7\r\npause\r\n@cls\r\n";
  WriteFile(folder.path() / "roster.bat", Bytes(script.begin(), script.end()));
  const std::string index = Shown("required/audmisc/audpbpe.idx");
  // Builds both reports from one text with only the verbs changed, so a dry run has to announce
  // exactly the lines the real run then prints, in the same order.
  auto expected = [&](bool dry) {
    const std::string skip = dry ? "would skip" : "skipped";
    std::string out;
    for (auto [number, text] : {std::pair<int, std::string>{1, "@echo off"},
                                {2, "rem a roster"},
                                {3, ":: its comment"},
                                {4, "REM"}}) {
      out +=
          "line " + std::to_string(number) + ": " + skip + " a batch file's line: " + text + Nl();
    }
    out += "line 7: " + std::string(dry ? "would delete" : "deleted") +
           " sound 20 (category 1) from " + index + "; its audio data " +
           (dry ? "would stay" : "stays") + " in " + Shown("pbp/audpbpe.big") +
           ", where nothing refers to it any more" + Nl();
    out += "line 8: " + std::string(dry ? "would rename" : "renamed") +
           " sound 5 (category 1) to 7 (category 1) in " + index + Nl();
    out += "line 9: " + skip + " a batch file's line: pause" + Nl();
    out += "line 10: " + skip + " a batch file's line: @cls" + Nl();
    return out;
  };
  ToolResult r = RunBank(folder.path(), {"apply", "roster.bat", "--dry-run"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The count takes in the delete and the rename; the skipped batch lines are not commands and do
  // not raise it.
  EXPECT_EQ(r.out, expected(true) + "dry run: 2 commands checked; nothing was changed" + Nl());
  r = RunBank(folder.path(), {"apply", "roster.bat"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expected(false) + "applied 2 commands to " + index + Nl());

  // One command, one finding: singular.
  WriteFile(folder.path() / "one.txt",
            Bytes({'d', 'e', 'l', 'e', 't', 'e', ' ', 'p', 'b', 'p', ' ', '9', '0', '0'}));
  r = RunBank(folder.path(), {"apply", "one.txt", "--dry-run"});
  EXPECT_NE(r.out.find("dry run: 1 command checked"), std::string::npos) << r.out;
  // The finding comes from the rename above: sound 7 still carries the number 5 in its header.
  // With --all it counts as a warning, without it as a note.
  r = RunBank(folder.path(), {"verify", "--all"});
  EXPECT_NE(r.out.find("NHL 2003: 0 errors, 1 warning" + Nl()), std::string::npos) << r.out;
  r = RunBank(folder.path(), {"verify"});
  EXPECT_NE(r.out.find("NHL 2003: 0 errors, 0 warnings, 1 note" + Nl()), std::string::npos)
      << r.out;
  // Any other line is refused as before.
  WriteFile(folder.path() / "echo.txt", Bytes({'e', 'c', 'h', 'o', ' ', 'h', 'i'}));
  // Being a batch command is not enough to be skipped: "@echo off" was passed over above, while
  // "echo hi" is refused with the number of its line.
  r = RunBank(folder.path(), {"apply", "echo.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "drevbank: line 1: 'echo' is neither a drevmark command nor add, delete, replace or "
            "rename" +
                Nl());
}

}  // namespace

namespace {

/// A sound pair from a CD or a zip is read-only: drevbank imports it and never writes into
/// it, while the banks get drevmark's bytes (the number in the header written into the index).
TEST(Drevbank, NeverChangesItsInputFilesAndGivesDrevmarksBankBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> drevbank;
    std::vector<std::string> drevmark;  // the same import by drevmark; empty: none to compare
  };
  // The script's row names the file written further down, whose line adds snd as 501; the drevmark
  // words beside it must say the same or the two banks will differ.
  const Case cases[] = {
      {"add", {"add", "pbp", "500", "snd"}, {"-pbp", "-add", "snd", "500"}},
      {"a drevmark line of a script", {"apply", "roster.txt"}, {"-pbp", "-add", "snd", "501"}},
      {"replace", {"replace", "pbp", "10", "snd"}, {}},
  };
  for (int version : {2000, 2001, 2002, 2003}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", NHL " + std::to_string(version));
      // Two folders with the same generated game, one for each tool. They must be separate because
      // drevmark writes into its own input, which would spoil the pair drevbank is being tested
      // with.
      TempFolder folder, twin;
      Game game(folder.path(), version), same(twin.path(), version);
      game.Write();
      same.Write();
      const std::string line = "-pbp -add snd 501\n";
      WriteFile(folder.path() / "roster.txt", Bytes(line.begin(), line.end()));
      const Bytes header = ReadFile(folder.path() / "snd.hdr");
      for (const char* name : {"snd.hdr", "snd.dat", "roster.txt"}) {
        // Takes away the write permission, so a tool that tried to store the new number in the
        // input header would fail or have to change the permissions, which is checked afterwards.
        fs::permissions(folder.path() / name, fs::perms::owner_read | fs::perms::group_read);
      }
      ToolResult r = RunBank(folder.path(), c.drevbank);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(ReadFile(folder.path() / "snd.hdr"), header) << "the input is left as it was";
      EXPECT_EQ(fs::status(folder.path() / "snd.hdr").permissions(),
                fs::perms::owner_read | fs::perms::group_read);
      // The replace row has no drevmark command to compare with; for it the checks on the
      // untouched input are the whole test.
      if (c.drevmark.empty()) continue;
      r = RunTool(twin.path(), c.drevmark);
      ASSERT_EQ(r.exitCode, 0) << r.out;
      // The index must be the same byte for byte although the two tools take different ways:
      // drevmark changes the input header as well, while drevbank puts the number into the index
      // alone.
      EXPECT_EQ(ReadFile(game.PbpContainerPath()), ReadFile(same.PbpContainerPath()));
      EXPECT_EQ(ReadFile(folder.path() / kPbpBank), ReadFile(twin.path() / kPbpBank));
      // NHL 2000 is left out because an import there stores the header without writing a number
      // into it, so drevmark's input need not change.
      if (version != 2000) {
        EXPECT_NE(ReadFile(twin.path() / "snd.hdr"), header) << "drevmark writes its input";
      }
    }
  }
}

}  // namespace

namespace {

/// A sound of another format than its category's: drevbank names both formats, on the
/// command line and in a script; drevmark keeps its own sentence.
TEST(Drevbank, AnIncompatibleSoundIsRefusedNamingBothFormats) {
  TempFolder folder;
  Game game(folder.path(), 2003);
  // The argument gives the sample sound snd a header of format 0x5231, while the generated
  // categories hold 0x5031, so every attempt to bring it in must be refused.
  game.Write(Header(0x5231, 0, 24));
  const std::string why = "the sound's format 0x5231 is not the category's 0x5031";
  ToolResult r = RunBank(folder.path(), {"add", "pbp", "7", "snd"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "drevbank: " + why + Nl());
  r = RunBank(folder.path(), {"replace", "pbp", "10", "snd"});
  EXPECT_EQ(r.err, "drevbank: " + why + Nl());
  const std::string line = "-pbp -add snd 7";
  WriteFile(folder.path() / "roster.txt", Bytes(line.begin(), line.end()));
  r = RunBank(folder.path(), {"apply", "roster.txt"});
  EXPECT_EQ(r.err, "drevbank: line 1: " + why + Nl());
  // drevmark reports the refusal on standard output, after a carriage return, and without naming
  // the formats; that is why r.out is searched here and not r.err.
  r = RunTool(folder.path(), {"-pbp", "-add", "snd", "7"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("\rError: The file you are trying to import is not compatible with the "
                       "specified category."),
            std::string::npos)
      << r.out;
  // Checked once at the end: after refusals by add, replace, the script and drevmark the index
  // must still be exactly what was generated.
  EXPECT_EQ(ReadFile(game.PbpContainerPath()), game.PbpContainer(game.pbp));
}

}  // namespace

namespace {

/// The text of `key`'s value in the first JSON object of `json` that has it: a string's
/// characters without the quotes (escapes kept), or a number, true, false or null as written.
std::string Field(const std::string& json, const std::string& key) {
  // The colon belongs to the tag, so a string value that happens to equal the key is not taken for
  // it.
  const std::string tag = "\"" + key + "\":";
  const std::size_t at = json.find(tag);
  // Returning a word instead of failing lets a table row demand that a key be absent, as the rows
  // for lang and newNumber do.
  if (at == std::string::npos) return "<missing>";
  std::size_t from = at + tag.size();
  if (json[from] == '"') {
    // Looks for the closing quote and steps over a backslash together with the character after it,
    // so an escaped quote inside the text does not end the value. The escapes stay in what is
    // returned.
    std::size_t end = from + 1;
    while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    return json.substr(from + 1, end - from - 1);
  }
  // A number or a word such as true ends at the next comma, brace or bracket: from
  // "20,\"category\"" it returns 20.
  return json.substr(from, json.find_first_of(",}]", from) - from);
}

/// Standard output as lines, each of which must be one JSON object.
std::vector<std::string> JsonLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < out.size();) {
    const std::size_t end = out.find(Nl(), from);
    lines.push_back(out.substr(from, end - from));
    // Moves past the whole line ending, or to the end when the last line has none. An empty line
    // in between is kept and then fails the check below, so blank lines in the output do not go
    // unnoticed.
    from = end == std::string::npos ? out.size() : end + Nl().size();
  }
  for (const std::string& line : lines) {
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(!line.empty() && line.front() == '{' && line.back() == '}') << line;
  }
  return lines;
}

/// Every change command takes --json and prints what it did as values: a report object with
/// the changes, the history's state and the warning; apply one object a script line first.
TEST(Drevbank, ChangeCommandsPrintWhatTheyDidAsValuesWithJson) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> fields;  // of the (first) change
    // Begins with the bracket that closes the changes, so it pins exactly which members follow
    // them. A report without "state" has "],\"dropped\"" here, and an unexpected member in between
    // would fail.
    std::string report;  // the end of the report object: dryRun .. warning
  };
  // The rows run in order in one folder and the states count on: delete, replace and add give 1, 2
  // and 3, the dry run adds none, and the rename gives 4. The undo then names state 4 as the one
  // it took back. Inserting a changing row shifts the numbers after it.
  const Case cases[] = {
      {{"delete", "pbp", "20", "--json"},
       {{"kind", "delete"},
        {"bank", "pbp"},
        {"lang", "<missing>"},
        {"number", "20"},
        {"category", "1"},
        {"newNumber", "<missing>"}},
       "],\"state\":1,\"dropped\":0}"},
      {{"replace", "rink", "30", "snd", "--json"},
       {{"kind", "replace"},
        {"bank", "rink"},
        {"number", "30"},
        {"category", "5"},
        {"headerBytes", "24"},
        {"input", "snd"},
        {"codec", "<missing>"}},
       "],\"state\":2,\"dropped\":0}"},
      {{"add", "pbp", "500", "snd", "--json"},
       {{"kind", "add"}, {"number", "500"}, {"category", "1"}, {"input", "snd"}},
       "],\"state\":3,\"dropped\":0}"},
      {{"rename", "pbp", "5", "950", "--dry-run", "--json"},
       {{"kind", "rename"},
        {"number", "5"},
        {"category", "1"},
        {"newNumber", "950"},
        {"newCategory", "3"},
        {"dryRun", "true"}},
       "],\"dropped\":0}"},
      {{"rename", "pbp", "5", "7", "--json"},
       {{"kind", "rename"}, {"newNumber", "7"}, {"newCategory", "1"}, {"dryRun", "false"}},
       "],\"state\":4,\"dropped\":0}"},
      {{"undo", "--json"}, {{"kind", "undo"}, {"state", "4"}}, "],\"dropped\":0}"},
      {{"compact", "rink", "--no-history", "--json"},
       {{"kind", "compact"}, {"bank", "rink"}, {"state", "<missing>"}},
       "],\"dropped\":0}"},
  };
  TempFolder folder;
  Game game(folder.path(), 2003);
  game.Write();
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    // Taken afresh for each row, since the rows before it have changed the index; the dry run is
    // compared with it below.
    const Bytes before = ReadFile(game.PbpContainerPath());
    ToolResult r = RunBank(folder.path(), c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const std::string& json = lines[0];
    EXPECT_EQ(json.rfind("{\"done\":\"", 0), 0u) << json;
    // Cuts off the members before the list, so that Field finds those of the first change. Without
    // "changes" in the output substr throws, which fails the test as well.
    const std::string changes = json.substr(json.find("\"changes\":["));
    for (const auto& [key, value] : c.fields) {
      // dryRun belongs to the report and stands outside the changes, so it alone is looked up in
      // the whole object.
      EXPECT_EQ(Field(key == "dryRun" ? json : changes, key), value) << key << " in " << json;
    }
    EXPECT_NE(Field(changes, "text"), "") << json;
    EXPECT_NE(json.find(c.report), std::string::npos) << json;
    // A change's value holds the members its kind has, the report those it has: none is null.
    EXPECT_EQ(json.find(":null"), std::string::npos) << json;
    if (Field(json, "dryRun") == "true") {
      EXPECT_EQ(ReadFile(game.PbpContainerPath()), before);
    }
    if (c.args[0] == "compact") {
      // Sound 30's old data, replaced above, is what the compaction gives back.
      const std::uint64_t after = fs::file_size(folder.path() / kRinkBank);
      // The size reported must be that of the file now on disk, and the one before must be larger,
      // so a compaction that gave back nothing fails.
      EXPECT_EQ(Field(changes, "after"), std::to_string(after));
      EXPECT_GT(std::stoull(Field(changes, "before")), after);
    }
  }
}

/// apply --json: one object for each line of the script, in order (a batch file's own line
/// too), then the report; a dry run's report says it changed nothing.
TEST(Drevbank, ApplyWithJsonPrintsAValueForEachLineThenTheReport) {
  TempFolder folder;
  Game game(folder.path(), 2002);
  game.Write();
  const std::string script = "@echo off\r\ndelete pbp 20\r\n-pbp -ren 5 7\r\nadd pbp 500 snd\r\n";
  WriteFile(folder.path() / "roster.bat", Bytes(script.begin(), script.end()));
  // The dry run comes first because the real run deletes sound 20, after which the same script is
  // refused.
  for (bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "applied");
    std::vector<std::string> args = {"apply", "roster.bat", "--json"};
    if (dry) args.push_back("--dry-run");
    ToolResult r = RunBank(folder.path(), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = JsonLines(r.out);
    // Four script lines and the report make five. It is an ASSERT because lines[4] is read below
    // and must exist.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // One list for each script line in order. The skipped line has no bank, while the commands
    // carry "lang" because this is NHL 2002, even though the script names no language.
    const std::vector<std::vector<std::pair<std::string, std::string>>> expected = {
        {{"kind", "skip"}, {"bank", "<missing>"}},
        {{"kind", "delete"}, {"lang", "e"}, {"number", "20"}},
        {{"kind", "rename"}, {"lang", "e"}, {"number", "5"}, {"newNumber", "7"}},
        {{"kind", "add"}, {"lang", "e"}, {"number", "500"}, {"input", "snd"}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
      for (const auto& [key, value] : expected[i]) {
        EXPECT_EQ(Field(lines[i], key), value) << key << " in " << lines[i];
      }
    }
    // The text is the sentence of the plain output with its line number in front, so a reader of
    // the JSON can still tell which line of the script it belongs to.
    EXPECT_EQ(Field(lines[1], "text").rfind("line 2: ", 0), 0u) << lines[1];
    EXPECT_EQ(Field(lines[4], "dryRun"), dry ? "true" : "false");
    // The whole script makes a single history state although it changed three sounds, so the first
    // applied script ends at 1. A dry run records nothing and leaves the key out.
    EXPECT_EQ(Field(lines[4], "state"), dry ? "<missing>" : "1");
  }
  ToolResult r = RunBank(folder.path(), {"apply", "roster.bat", "--json"});
  EXPECT_EQ(r.exitCode, 2) << "applied once already: sound 20 is gone";
  // The output format is chosen once for the whole run, so the option is refused inside a script,
  // even on a command that takes it on the command line.
  const std::string misplaced = "delete pbp 5 --json\n";
  WriteFile(folder.path() / "misplaced.txt", Bytes(misplaced.begin(), misplaced.end()));
  r = RunBank(folder.path(), {"apply", "misplaced.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--json goes on the apply command, not on a line"), std::string::npos)
      << r.err;
}

}  // namespace
