// The engine's edits on an in-memory game folder, and the identities that tie them to the
// command lines: an import then a delete gives back the old container; a replace is a
// delete and an import; a batch of edits gives the folder the same bytes as its lines run
// one by one with drevmark and drevbank.
#include "bank/folder_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bank/refusal.h"
#include "drevbank/run.h"
#include "drevmark/run.h"
#include "support/fake_platform.h"
#include "support/game_setup.h"

namespace drevmark {
namespace {

using namespace fixture;
using Snapshot = std::map<std::string, Bytes>;

// Years the looping tests run over; in the script test the year is the random seed too, so a
// failing script comes out the same on the next run.
const int kEditions[] = {2000, 2001, 2002, 2003};

/// A game folder in memory with both programs to run on it.
struct Folder {
  // The sounds to import differ in header and data length (24 and 700 bytes for snd, 40 and 333
  // for other), so content taken from the wrong pair shows up in a comparison. The alien pair has
  // another format value, 0x7777, and is there to be refused.
  explicit Folder(int version) : game("", version) {
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    files.Put("other.hdr", Header(kFormat, 0, 40));
    files.Put("other.dat", Pattern(333, 16));
    files.Put("alien.hdr", Header(0x7777, 0, 30));
    files.Put("alien.dat", Pattern(100, 17));
  }
  int Drevmark(const std::vector<std::string>& args) {
    Platform platform{console, files, EmptyRegistry()};
    return Run(args, platform);
  }
  int Drevbank(const std::vector<std::string>& args) {
    Platform platform{console, files, EmptyRegistry()};
    return drevbank::Run(args, platform);
  }
  /// Every file but the history, whose records differ between a batch and its lines run
  /// one by one (history_test.cpp covers it).
  Snapshot Files() const {
    Snapshot all;
    for (const auto& [path, content] : files.Files()) {
      // Searching backwards from position 0 can match only at the start, so this drops paths that
      // begin with the history folder's name. The content is copied, which lets a snapshot outlive
      // later edits of the files.
      if (path.rfind("drevbank.history/", 0) != 0) all[path] = *content;
    }
    return all;
  }
  Bytes Get(const std::string& path) const { return *files.Get(path); }

  Game game;
  MemoryFileSystem files;
  RecordingConsole console;
};

/// The model after the rename of sound `oldId` of `oldCode`: new number and code, its
/// place in the table, on NHL 2002 the new number in its stored header too.
IndexModel Renamed(const IndexModel& before, std::uint16_t oldCode, std::uint16_t oldId,
                   std::uint16_t newCode, std::uint16_t newId, bool headerId) {
  IndexModel after = before;
  // The stored headers' order, as indexes into the sounds. A rename moves the table entry while
  // its header stays where it lies, so the order is spelled out here even where it was left empty,
  // meaning that of the table.
  std::vector<std::size_t> order = before.headerOrder;
  if (order.empty()) {
    for (std::size_t i = 0; i < before.sounds.size(); ++i) order.push_back(i);
  }
  std::size_t from = 0;
  while (!(before.sounds[from].code == oldCode && before.sounds[from].id == oldId)) ++from;
  Sound moved = before.sounds[from];
  moved.code = newCode;
  moved.id = newId;
  if (headerId) {
    // The number is stored low byte first: 850 is 0x0352, so byte 2 becomes 0x52 and byte 3
    // becomes 0x03.
    moved.header[2] = static_cast<unsigned char>(newId);
    moved.header[3] = static_cast<unsigned char>(newId >> 8);
  }
  after.sounds.erase(after.sounds.begin() + static_cast<std::ptrdiff_t>(from));
  // The place is sought after the erase, so it counts positions in the table without the sound.
  // Entries sort by code, then number: 850 of code 0x300 goes behind the lower codes and behind
  // the 0x300 sounds numbered under 850.
  std::size_t to = 0;
  while (to < after.sounds.size() &&
         (after.sounds[to].code < newCode ||
          (after.sounds[to].code == newCode && after.sounds[to].id < newId))) {
    ++to;
  }
  after.sounds.insert(after.sounds.begin() + static_cast<std::ptrdiff_t>(to), moved);
  // Indexes are carried over in two steps: those above the old place drop by one for the erase,
  // then those at or above the new place rise by one for the insert; the moved sound takes the new
  // place itself. With five sounds, from 1 and to 3, the order 0 1 2 3 4 becomes 0 3 1 2 4.
  for (std::size_t& i : order) {
    std::size_t without = i == from ? SIZE_MAX : i > from ? i - 1 : i;
    i = without == SIZE_MAX ? to : without >= to ? without + 1 : without;
  }
  after.headerOrder = order;
  return after;
}

TEST(FolderEdit, ImportsAndRenamesThroughTheEngineAlone) {
  for (int version : kEditions) {
    SCOPED_TRACE(version);
    Folder folder(version);
    const Edition* edition = DetectEdition(folder.files);
    ASSERT_NE(edition, nullptr);
    {
      FolderEdit edit(folder.files, *edition);
      IndexEntry added = edit.Import({BankKind::PlayByPlay, 'e'}, "snd", 7, 0x100);
      EXPECT_EQ(added.DataOffset, folder.game.pbpBank.size());
      edit.Commit();
    }
    Bytes header = Header(kFormat, 0, 24);
    // Matches the editions whose headerCarriesNumber is set: number 7 goes into the stored header
    // and, as LeaveInputs was not called, into snd.hdr, which is compared with the same bytes
    // below.
    if (version > 2000) header[2] = 7, header[3] = 0;
    IndexModel imported = folder.game.pbp.WithImported(
        {7, 0x100, header, static_cast<std::uint32_t>(folder.game.pbpBank.size())});
    EXPECT_EQ(folder.Get(PbpContainerOf(version)), folder.game.PbpContainer(imported));
    Bytes bank = folder.game.pbpBank;
    Add(bank, Pattern(700, 15));
    EXPECT_EQ(folder.Get(kPbpBank), bank);
    EXPECT_EQ(folder.Get("snd.hdr"), header);

    {
      FolderEdit edit(folder.files, *edition);
      edit.Rename({BankKind::PlayByPlay, 'e'}, 5, 850, 0x100, 0x300);
      edit.Commit();
    }
    // Crossing from code 0x100 to 0x300 moves the entry within the table; 2002 is the edition
    // whose renameNumbersHeader is set. The audio bank must come out as the import left it.
    IndexModel renamed = Renamed(imported, 0x100, 5, 0x300, 850, version == 2002);
    EXPECT_EQ(folder.Get(PbpContainerOf(version)), folder.game.PbpContainer(renamed));
    EXPECT_EQ(folder.Get(kPbpBank), bank);
  }
}

TEST(FolderEdit, RefusalsNameWhatIsWrongAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(FolderEdit&)> edit;
    const char* message;
  };
  const BankRef pbp{BankKind::PlayByPlay, 'e'};
  const Case cases[] = {
      {"a taken number", [&](FolderEdit& e) { e.Import(pbp, "snd", 10, 0x100); },
       "the play-by-play bank holds sound 10 of category 1 already: replace it, or delete it "
       "first"},
      {"another format", [&](FolderEdit& e) { e.Import(pbp, "alien", 11, 0x100); },
       "The file you are trying to import is not compatible with the specified category."},
      {"no such pair", [&](FolderEdit& e) { e.Import(pbp, "nothing", 11, 0x100); },
       "nothing.hdr does not exist: a sound is a .hdr and a .dat file of the same name"},
      {"a missing number", [&](FolderEdit& e) { e.Rename(pbp, 6, 8, 0x100, 0x100); },
       "PBP number you want to rename does not exist!"},
      {"delete of a missing number", [&](FolderEdit& e) { e.Delete(pbp, 6, std::nullopt); },
       "sound 6 is not in the bank"},
      {"a number in two categories",
       [&](FolderEdit& e) {
         // This import is accepted and lives in memory alone; the delete then finds number 4 in
         // category 1 as well as 11 and cannot choose. An edit thus works on the state left by
         // those before it in the batch.
         e.Import(pbp, "snd", 4, 0x100);
         e.Delete(pbp, 4, std::nullopt);
       },
       "sound 4 is in categories 1 and 11; give --category"},
      {"two containers",
       [&](FolderEdit& e) {
         e.Delete(pbp, 5, std::nullopt);
         e.Delete({BankKind::RinkSpeech, 'e'}, 30, std::nullopt);
       },
       "the edits would change both required/audmisc/audpbpe.idx and "
       "required/audmisc/audrinke.idx; two files cannot be changed all or nothing, so give "
       "them in two runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder(2003);
    const Snapshot before = folder.Files();
    FolderEdit edit(folder.files, *DetectEdition(folder.files));
    try {
      c.edit(edit);
      ADD_FAILURE() << "not refused";
    } catch (const Refusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), c.message);
    }
    // The snapshot takes in the sound files too, so an import that wrote its number into snd.hdr
    // ahead of the commit would be noticed.
    EXPECT_EQ(folder.Files(), before);
  }
}

// Compares the container alone: the deleted sound's data stays in the audio bank, so the whole
// folder does not return to its old bytes.
TEST(FolderEdit, ImportThenDeleteGivesBackTheOldContainer) {
  struct Case {
    std::vector<std::string> import;
    std::vector<std::string> remove;
  };
  const Case cases[] = {
      {{"-pbp", "-add", "snd", "7"}, {"delete", "pbp", "7"}},           // inside category 1
      {{"-pbp", "-add", "snd", "0"}, {"delete", "pbp", "0"}},           // the first entry
      {{"-pbp", "-add", "snd", "950"}, {"delete", "pbp", "950"}},       // category 3
      {{"-pbp", "-add", "other", "99", "3"}, {"delete", "pbp", "99"}},  // category 1 by number
      {{"-rink", "-add", "other", "35"}, {"delete", "rink", "35"}},     // rink speech
      {{"-pbp", "-add", "snd", "4"}, {"delete", "pbp", "4", "--category", "1"}},
  };
  for (int version : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + " " + c.import[3]);
      Folder folder(version);
      const std::string container =
          c.import[0] == "-pbp" ? PbpContainerOf(version) : RinkContainerOf(version);
      const Bytes before = folder.Get(container);
      ASSERT_EQ(folder.Drevmark(c.import), 0) << folder.console.out;
      // Without this, a pair of commands that did nothing would pass the final comparison.
      ASSERT_NE(folder.Get(container), before);
      ASSERT_EQ(folder.Drevbank(c.remove), 0) << folder.console.err;
      EXPECT_EQ(folder.Get(container), before);
    }
  }
}

// One folder runs the replace, an equal one the delete and the import, and their files outside the
// history must match. The delete has to come first, as an import of a number its category still
// holds is refused.
TEST(FolderEdit, ReplaceIsADeleteAndAnImportInOneCommit) {
  struct Case {
    std::vector<std::string> replace;
    std::vector<std::string> remove;
    std::vector<std::string> import;
  };
  const Case cases[] = {
      {{"replace", "pbp", "10", "other"},
       {"delete", "pbp", "10"},
       {"-pbp", "-add", "other", "10", "1"}},
      {{"replace", "pbp", "900", "snd"},
       {"delete", "pbp", "900"},
       {"-pbp", "-add", "snd", "900", "3"}},
      {{"replace", "pbp", "4", "other", "--category", "11"},
       {"delete", "pbp", "4", "--category", "11"},
       {"-pbp", "-add", "other", "4", "11"}},
      {{"replace", "rink", "30", "snd"},
       {"delete", "rink", "30"},
       {"-rink", "-add", "snd", "30", "5"}},
  };
  for (int version : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(version) + " " + c.replace[2]);
      if (version == 2000 && c.replace[2] == "4") continue;  // NHL 2000 has no category 11
      Folder once(version), twice(version);
      ASSERT_EQ(once.Drevbank(c.replace), 0) << once.console.err;
      ASSERT_EQ(twice.Drevbank(c.remove), 0) << twice.console.err;
      ASSERT_EQ(twice.Drevmark(c.import), 0) << twice.console.out;
      EXPECT_EQ(once.Files(), twice.Files());
    }
  }
}

/// A random line of a script: drevmark imports and renames, drevbank deletes and replaces,
/// mostly of numbers the bank has or had.
std::string RandomLine(std::mt19937& random, int version, std::vector<int>& numbers) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Rink lines are mixed in on 2002, where both banks' indexes lie in one archive, so a script
  // changes a single container.
  const bool rink = version == 2002 && pick(4) == 0;
  const std::string bank = rink ? "rink" : "pbp";
  const char* sounds[] = {"snd", "other", "\"other\""};
  std::string sound = sounds[pick(3)];
  // Two draws in three come from the list and the rest from 0 to 1199, so lines can hit sounds
  // that exist, miss, or make new ones.
  auto number = [&]() {
    return pick(3) == 0 ? static_cast<int>(pick(1200)) : numbers[pick(numbers.size())];
  };
  const std::vector<std::string> categories =
      version == 2000 ? std::vector<std::string>{"", "", "1", "3", "7"}
                      : std::vector<std::string>{"", "", "1", "3", "11"};
  std::string category = rink ? "" : categories[pick(categories.size())];
  switch (pick(4)) {
    case 0: {
      int n = number();
      numbers.push_back(n);
      return (pick(2) ? "drevmark.exe " : "") + std::string("-") + bank + " -add " + sound + " " +
             std::to_string(n) + (category.empty() ? "" : " " + category);
    }
    case 1: {
      int n = number();
      numbers.push_back(n);
      // The old number is drawn after the new one joined the list, so a rename of a number to
      // itself can come up.
      return "-" + bank + " -ren " + std::to_string(number()) + " " + std::to_string(n) +
             (category.empty() ? "" : " " + category);
    }
    // Delete and replace lines give no category, so a number held by several is refused, and the
    // caller leaves such a line out.
    case 2:
      return "delete " + bank + " " + std::to_string(number());
    default:
      return "replace " + bank + " " + std::to_string(number()) + " " + sound;
  }
}

// Runs random lines one at a time on one folder, gathers the accepted ones into a script and
// applies that to a fresh folder as one batch. An edition tries 40 scripts of 12 lines, 480 in
// all, from one generator that runs on between scripts.
TEST(FolderEdit, AScriptAppliedAtOnceEqualsItsLinesRunOneByOne) {
  for (int version : kEditions) {
    std::mt19937 random(static_cast<unsigned>(version));
    int applied = 0;
    for (int script = 0; script < 40; ++script) {
      std::vector<int> numbers = {5, 10, 20, 3, 900, 4, 30, 40};
      Folder single(version);
      std::string text = "# a roster\r\n";
      for (int line = 0; line < 12; ++line) {
        const std::string command = RandomLine(random, version, numbers);
        std::vector<std::string> words;
        std::string word;
        // The added blank flushes the last word. Quotes are dropped rather than honoured, which
        // works because the sound names hold no blanks.
        for (char c : command + " ") {
          if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
          } else if (c != '"') {
            word += c;
          }
        }
        if (words[0] == "drevmark.exe") words.erase(words.begin());
        const int code = words[0][0] == '-' ? single.Drevmark(words) : single.Drevbank(words);
        if (code != 0) continue;  // a refused line changes nothing: leave it out
        text += command + (line % 2 ? "\n" : "\r\n");
        ++applied;
      }
      Folder batch(version);
      batch.files.Put("roster.txt", Bytes(text.begin(), text.end()));
      // The script goes into both folders, as their snapshots would otherwise differ by roster.txt
      // itself.
      single.files.Put("roster.txt", Bytes(text.begin(), text.end()));
      ASSERT_EQ(batch.Drevbank({"apply", "roster.txt"}), 0) << text << batch.console.err;
      ASSERT_EQ(batch.Files(), single.Files()) << text;
    }
    EXPECT_GT(applied, 150) << "the scripts hardly did anything";
  }
}

// Two good lines precede the refused third, and a good one follows. On 2002 the play-by-play and
// rink edits share the archive, so the batch is stopped by the alien format and not by its choice
// of banks.
TEST(FolderEdit, AScriptStopsAtItsFirstRefusedLineAndChangesNothing) {
  Folder folder(2002);
  const std::string text =
      "-pbp -add snd 7\n"
      "delete rink 30\n"
      "-pbp -add alien 8\n"
      "-pbp -add snd 9\n";
  folder.files.Put("roster.txt", Bytes(text.begin(), text.end()));
  const Snapshot before = folder.Files();
  EXPECT_EQ(folder.Drevbank({"apply", "roster.txt"}), 2);
  EXPECT_EQ(folder.console.err,
            "drevbank: line 3: The file you are trying to import is not compatible with the "
            "specified category." +
                std::string(kNativeLineEnd));
  EXPECT_EQ(folder.Files(), before);
  EXPECT_EQ(folder.Drevbank({"apply", "roster.txt", "--dry-run"}), 2);
  EXPECT_EQ(folder.Files(), before);
}

}  // namespace
}  // namespace drevmark
