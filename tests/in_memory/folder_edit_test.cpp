// The engine's edits on an in-memory game folder, and the identities that tie them to the
// command lines: an import then a delete gives back the old container; a replace is a
// delete and an import; a batch of edits, of one bank or both, gives the folder the same
// bytes as its lines run one by one with drevmark and drevbank, and one undo takes it back.
#include "bank/folder_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "bank/bank_check.h"
#include "bank/change.h"
#include "bank/history_store.h"
#include "bank/refusal.h"
#include "drevbank/messages.h"
#include "drevbank/run.h"
#include "drevmark/run.h"
#include "platform/code_page.h"
#include "platform/utf8_text.h"
#include "support/fake_platform.h"
#include "support/game_setup.h"
#include "support/sample_folder.h"
#include "support/sample_sounds.h"

namespace bank {
namespace {

using namespace fixture;
using Snapshot = std::map<std::string, Bytes>;

const int kEditions[] = {2000, 2001, 2002, 2003};

/// A game folder in memory with both programs to run on it.
struct Folder {
  explicit Folder(int version) : game("", version) {
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    files.Put("other.hdr", Header(kFormat, 0, 40));
    files.Put("other.dat", Pattern(333, 16));
    files.Put("alien.hdr", Header(0x7777, 0, 30));
    files.Put("alien.dat", Pattern(100, 17));
    files.Put("J\xC3\xA4gr.hdr", Header(kFormat, 0, 26));  // "Jägr", named in UTF-8
    files.Put("J\xC3\xA4gr.dat", Pattern(90, 18));
  }
  int Drevmark(const std::vector<std::string>& args) {
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    return drevmark::Run(args, platform);
  }
  int Drevbank(const std::vector<std::string>& args) {
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    return drevbank::Run(args, platform);
  }
  /// Every file but the history, whose records differ between a batch and its lines run
  /// one by one (history_test.cpp covers it).
  Snapshot Files() const { return files.Contents({"drevbank.history/", "drevbank.lock"}); }
  /// The files but the sound pairs given to the edits (in the folder's top): the banks, which
  /// a batch must leave as its lines do, though drevmark writes a new number into its input
  /// and drevbank never does.
  Snapshot Banks() const { return Split().first; }
  /// The sound pairs alone.
  Snapshot Inputs() const { return Split().second; }
  std::pair<Snapshot, Snapshot> Split() const {
    std::pair<Snapshot, Snapshot> split;
    for (auto& [path, bytes] : Files()) {
      const bool input =
          path.find('/') == std::string::npos && (path.ends_with(".hdr") || path.ends_with(".dat"));
      (input ? split.second : split.first)[path] = bytes;
    }
    return split;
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
    moved.header[2] = static_cast<unsigned char>(newId);
    moved.header[3] = static_cast<unsigned char>(newId >> 8);
  }
  after.sounds.erase(after.sounds.begin() + static_cast<std::ptrdiff_t>(from));
  std::size_t to = 0;
  while (to < after.sounds.size() &&
         (after.sounds[to].code < newCode ||
          (after.sounds[to].code == newCode && after.sounds[to].id < newId))) {
    ++to;
  }
  after.sounds.insert(after.sounds.begin() + static_cast<std::ptrdiff_t>(to), moved);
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
      Change change(folder.files, "drevbank test");
      FolderEdit edit(folder.files, *edition);
      IndexEntry added = edit.Import({BankKind::PlayByPlay, 'e'}, "snd", 7, 0x100);
      EXPECT_EQ(added.DataOffset, folder.game.pbpBank.size());
      edit.Commit(change);
    }
    Bytes header = Header(kFormat, 0, 24);
    if (version > 2000) header[2] = 7, header[3] = 0;
    IndexModel imported = folder.game.pbp.WithImported(
        {7, 0x100, header, static_cast<std::uint32_t>(folder.game.pbpBank.size())});
    EXPECT_EQ(folder.Get(PbpContainerOf(version)), folder.game.PbpContainer(imported));
    Bytes bank = folder.game.pbpBank;
    Add(bank, Pattern(700, 15));
    EXPECT_EQ(folder.Get(kPbpBank), bank);
    EXPECT_EQ(folder.Get("snd.hdr"), header);

    {
      Change change(folder.files, "drevbank test");
      FolderEdit edit(folder.files, *edition);
      edit.Rename({BankKind::PlayByPlay, 'e'}, 5, 850, 0x100, 0x300);
      edit.Commit(change);
    }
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
       "the sound's format 0x7777 is not the category's 0x5031"},
      {"no such pair", [&](FolderEdit& e) { e.Import(pbp, "nothing", 11, 0x100); },
       "nothing.hdr does not exist: a sound is a .hdr and a .dat file of the same name"},
      {"a missing number", [&](FolderEdit& e) { e.Rename(pbp, 6, 8, 0x100, 0x100); },
       "PBP number you want to rename does not exist!"},
      {"delete of a missing number", [&](FolderEdit& e) { e.Delete(pbp, 6, std::nullopt); },
       "sound 6 is not in the bank"},
      {"a number in two categories",
       [&](FolderEdit& e) {
         e.Import(pbp, "snd", 4, 0x100);
         e.Delete(pbp, 4, std::nullopt);
       },
       "sound 4 is in categories 1 and 11; give --category"},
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
      EXPECT_EQ(drevbank::Message(refusal), c.message);
    }
    EXPECT_EQ(folder.Files(), before);
  }
}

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
      ASSERT_NE(folder.Get(container), before);
      ASSERT_EQ(folder.Drevbank(c.remove), 0) << folder.console.err;
      EXPECT_EQ(folder.Get(container), before);
    }
  }
}

/// An in-memory folder whose files may be read-only, as a file with the read-only attribute
/// on Windows, or one without write permission for a user on Linux, is: it cannot be opened
/// for writing until the attribute is cleared.
class ReadOnlyFiles : public MemoryFileSystem {
 public:
  bool IsReadOnly(std::string_view path) override { return readOnly.contains(std::string(path)); }
  bool ClearReadOnly(std::string_view path) override {
    readOnly.erase(std::string(path));
    return true;
  }
  std::unique_ptr<platform::FileStream> Open(std::string_view path,
                                             platform::Access access) override {
    if (access != platform::Access::Read && IsReadOnly(path)) {
      throw platform::Failure("FileOpenError",
                              "Cannot open file \"" + std::string(path) + "\". Permission denied");
    }
    return MemoryFileSystem::Open(path, access);
  }

  std::set<std::string> readOnly;
};

TEST(FolderEdit, AReadOnlyAudioBankIsMadeWritableForASoundFromAWavAsFromAPair) {
  // A bank of real sounds, so that a sound can be made from a WAV like one of them.
  Game game("", 2003);
  const RealBank real = RealSampleBank(SampleCodes(2003), 12, kSamplePbpTag, 1);
  game.pbp = real.index;
  game.pbpBank = real.audio;
  // A model of category 11, which numbers do not split as they split 1 and 3.
  const Sound& model = *std::find_if(real.index.sounds.begin(), real.index.sounds.end(),
                                     [](const Sound& sound) { return sound.code == 0x0B00; });
  const std::string number = std::to_string(model.id);
  const std::string category = std::to_string(model.code >> 8);
  const std::vector<std::vector<std::string>> edits = {
      {"replace", "pbp", number, "snd", "--category", category},
      {"replace", "pbp", number, "take.wav", "--wav", "--category", category},
      {"add", "pbp", "7000", "snd", "--category", category},
      {"add", "pbp", "7000", "take.wav", "--wav", "--like", number, "--category", category},
  };
  const std::string bankPath = LocateBank(2003, BankKind::PlayByPlay).BankPath;
  for (const std::vector<std::string>& edit : edits) {
    SCOPED_TRACE(edit[0] + " " + edit[3]);
    ReadOnlyFiles files;
    game.Put(files, Header(kSamplePbpTag, 0, 24), Pattern(700, 15));
    files.Put("take.wav", WavBytes(Tone(440.0, 0.2, kSampleRate), kSampleRate, 1));
    files.readOnly.insert(bankPath);
    RecordingConsole console;
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    EXPECT_EQ(drevbank::Run(edit, platform), 0) << console.err;
    EXPECT_FALSE(files.IsReadOnly(bankPath));
    EXPECT_GT(files.Get(bankPath)->size(), real.audio.size()) << "the new sound's data";
  }
}

TEST(FolderEdit, DrevmarkRefusesAReadOnlyHdrBeforeAnythingChanges) {
  // drevmark writes the new number into the `.hdr` only after the index change, but opens it
  // for writing before anything is written: a read-only one stops the run as it always has.
  for (int version : {2001, 2002, 2003}) {
    SCOPED_TRACE(version);
    Game game("", version);
    ReadOnlyFiles files;
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    files.readOnly.insert("snd.hdr");
    const Snapshot before = files.Contents({"drevbank.lock"});
    RecordingConsole console;
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    EXPECT_EQ(drevmark::Run({"-pbp", "-add", "snd", "7"}, platform), 1);
    EXPECT_EQ(console.out,
              "Checking parameters...Done\r\nParsing...Done\r\nChecking version compatibility...");
    EXPECT_EQ(console.err.rfind("Exception FileOpenError in module ", 0), 0u) << console.err;
    EXPECT_NE(console.err.find("snd.hdr"), std::string::npos) << console.err;
    EXPECT_EQ(files.Contents({"drevbank.lock"}), before);
    EXPECT_TRUE(files.IsReadOnly("snd.hdr"));
  }
}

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
      EXPECT_EQ(once.Banks(), twice.Banks());
      EXPECT_EQ(once.Inputs(), Folder(version).Inputs()) << "drevbank leaves its inputs";
    }
  }
}

/// The words of a script line, double quotes dropped.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line + " ") {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c != '"') {
      word += c;
    }
  }
  return words;
}

/// A random line of a script: drevmark imports and renames, drevbank deletes and replaces,
/// mostly of numbers the bank has or had; one line in four is of the rink bank, which
/// outside NHL 2002 has an index file of its own.
std::string RandomLine(std::mt19937& random, int version, std::vector<int>& numbers) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const bool rink = pick(4) == 0;
  const std::string bank = rink ? "rink" : "pbp";
  const char* sounds[] = {"snd", "other", "\"other\"", "J\xC3\xA4gr"};
  std::string sound = sounds[pick(4)];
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
      return "-" + bank + " -ren " + std::to_string(number()) + " " + std::to_string(n) +
             (category.empty() ? "" : " " + category);
    }
    case 2:
      return "delete " + bank + " " + std::to_string(number());
    default:
      return "replace " + bank + " " + std::to_string(number()) + " " + sound;
  }
}

/// A script's line as a batch file may write it: drevmark's program named with "@", ".\\" or
/// a quoted path, and "Jägr" in the ANSI code page (Windows-1252) where that is the system's.
std::string BatchForm(std::mt19937& random, std::string line) {
  const char* programs[] = {"drevmark.exe ", "@drevmark.exe ", ".\\DrevMark.exe ",
                            "\"C:\\NHL 2003\\drevmark.exe\" ", "@"};
  if (line.starts_with("drevmark.exe ")) line.replace(0, 13, programs[random() % 5]);
  const std::size_t accent = line.find("\xC3\xA4");
  if (accent != std::string::npos && random() % 2 && platform::AnsiCodePage() == 1252) {
    line.replace(accent, 2, "\xE4");
  }
  return line;
}

/// `text` as a script's file: UTF-8, with its byte order mark, or UTF-16 of either order
/// with its own; only UTF-8 without a mark keeps a line in the code page as it is.
std::string Encoded(std::mt19937& random, const std::string& text) {
  const bool codePage = !platform::IsUtf8(text);
  switch (codePage ? 0 : random() % 4) {
    case 0:
      return text;
    case 1:
      return "\xEF\xBB\xBF" + text;
    default: {
      const bool big = random() % 2;
      std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
      for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        at += platform::Utf8Sequence(text, at, point);
        // Every character of these scripts is in the basic plane: one UTF-16 unit each.
        const char high = static_cast<char>(point >> 8), low = static_cast<char>(point);
        bytes += big ? std::string{high, low} : std::string{low, high};
      }
      return bytes;
    }
  }
}

TEST(FolderEdit, AScriptAppliedAtOnceEqualsItsLinesRunOneByOne) {
  for (int version : kEditions) {
    std::mt19937 random(static_cast<unsigned>(version));
    int applied = 0;
    for (int script = 0; script < 40; ++script) {
      std::vector<int> numbers = {5, 10, 20, 3, 900, 4, 30, 40};
      Folder single(version);
      std::string text = "# a roster\r\n";
      int commands = 0;
      for (int line = 0; line < 12; ++line) {
        const std::string command = RandomLine(random, version, numbers);
        std::vector<std::string> words = Words(command);
        if (words[0] == "drevmark.exe") words.erase(words.begin());
        const int code = words[0][0] == '-' ? single.Drevmark(words) : single.Drevbank(words);
        if (code != 0) continue;  // a refused line changes nothing: leave it out
        text += BatchForm(random, command) + (line % 2 ? "\n" : "\r\n");
        ++applied;
        ++commands;
      }
      text = Encoded(random, text);
      Folder batch(version);
      batch.files.Put("roster.txt", Bytes(text.begin(), text.end()));
      single.files.Put("roster.txt", Bytes(text.begin(), text.end()));
      ASSERT_EQ(batch.Drevbank({"apply", "roster.txt"}), 0) << text << batch.console.err;
      ASSERT_EQ(batch.Banks(), single.Banks()) << text;
      ASSERT_EQ(batch.Inputs(), Folder(version).Inputs()) << "apply leaves its inputs";
      if (commands == 0) continue;
      // One undo takes the whole script back, whichever banks it changed.
      Folder start(version);
      start.files.Put("roster.txt", Bytes(text.begin(), text.end()));
      ASSERT_EQ(batch.Drevbank({"undo"}), 0) << text << batch.console.err;
      ASSERT_EQ(batch.Banks(), start.Banks()) << text;
    }
    EXPECT_GT(applied, 150) << "the scripts hardly did anything";
  }
}

TEST(FolderEdit, AScriptOfBothBanksIsOneChangeThatOneUndoTakesBack) {
  // Outside NHL 2002 each bank has its own index file: the script changes two containers
  // (and appends to both audio banks) in one commit.
  const std::vector<std::string> scripts[] = {
      {"-pbp -add snd 7", "-rink -add other 35"},
      {"delete rink 30", "replace pbp 10 other", "-pbp -ren 5 850"},
      {"replace rink 40 snd", "delete pbp 900", "rename rink 30 31", "-rink -add snd 36"},
  };
  for (int version : kEditions) {
    for (const std::vector<std::string>& script : scripts) {
      SCOPED_TRACE(std::to_string(version) + ": " + script[0]);
      Folder single(version), batch(version);
      std::string text;
      for (const std::string& line : script) {
        const std::vector<std::string> words = Words(line);
        ASSERT_EQ(words[0][0] == '-' ? single.Drevmark(words) : single.Drevbank(words), 0) << line;
        text += line + "\n";
      }
      Folder start(version);
      for (Folder* folder : {&single, &batch, &start}) {
        folder->files.Put("both.txt", Bytes(text.begin(), text.end()));
      }
      const Snapshot before = batch.Files();
      ASSERT_EQ(batch.Drevbank({"apply", "both.txt", "--dry-run"}), 0) << batch.console.err;
      EXPECT_EQ(batch.Files(), before) << "a dry run changed the folder";

      batch.console = RecordingConsole();
      ASSERT_EQ(batch.Drevbank({"apply", "both.txt"}), 0) << batch.console.err;
      EXPECT_EQ(batch.Banks(), single.Banks());
      const std::string pbp = PbpContainerOf(version), rink = RinkContainerOf(version);
      // The containers in the order the script first uses them.
      const bool rinkFirst = script[0].find("rink") != std::string::npos;
      const std::string to = version == 2002 ? pbp
                             : rinkFirst     ? rink + " and " + pbp
                                             : pbp + " and " + rink;
      EXPECT_NE(
          batch.console.out.find("applied " + std::to_string(script.size()) + " commands to " + to +
                                 std::string(platform::kNativeLineEnd)),
          std::string::npos)
          << batch.console.out;
      for (const auto& [path, bytes] : batch.Files()) {
        EXPECT_EQ(path.find("~p"), std::string::npos) << "a working file is left: " << path;
      }
      EXPECT_EQ(batch.files.Get("drevbank.intent"), nullptr);
      // A state for each container, the second in the first's group.
      const std::vector<HistoryState> states = ReadHistory(batch.files);
      ASSERT_EQ(states.size(), version == 2002 ? 1u : 2u);
      if (states.size() == 2) {
        EXPECT_NE(states[0].container, states[1].container);
        EXPECT_EQ(states[0].group, states[1].number);
        // A drop of the newest state takes the command's other state too.
        batch.console = RecordingConsole();
        ASSERT_EQ(batch.Drevbank({"history", "drop", "--dry-run"}), 0) << batch.console.err;
        for (const HistoryState& state : states) {
          EXPECT_NE(
              batch.console.out.find("would drop state " + std::to_string(state.number) + ":"),
              std::string::npos)
              << batch.console.out;
        }
      }

      ASSERT_EQ(batch.Drevbank({"undo"}), 0) << batch.console.err;
      EXPECT_EQ(batch.Banks(), start.Banks());
      EXPECT_EQ(batch.Drevbank({"undo"}), 2) << "the script was more than one step";
      // Without history: the same change, and no state.
      ASSERT_EQ(batch.Drevbank({"apply", "both.txt", "--no-history"}), 0) << batch.console.err;
      EXPECT_EQ(batch.Banks(), single.Banks());
      EXPECT_TRUE(ReadHistory(batch.files).empty());
    }
  }
}

/// A file whose stream says it is `padding` bytes longer than its bytes, which read as
/// zeros: a container near 4 GiB without 4 GiB of memory.
class PaddedStream : public platform::FileStream {
 public:
  PaddedStream(std::unique_ptr<platform::FileStream> inner, std::uint64_t padding)
      : inner_(std::move(inner)), padding_(padding) {}
  const std::string& Name() const override { return inner_->Name(); }
  std::uint64_t Size() override { return inner_->Size() + padding_; }
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, platform::SeekOrigin origin) override {
    return position_ = platform::SeekTarget(position_, Size(), offset, origin);
  }
  std::size_t ReadSome(void* buffer, std::size_t count) override {
    const std::uint64_t real = inner_->Size();
    std::size_t read = 0;
    if (position_ < real) {
      inner_->Seek(static_cast<std::int64_t>(position_), platform::SeekOrigin::Begin);
      read = inner_->ReadSome(buffer, count);
    } else {
      read = static_cast<std::size_t>(std::min<std::uint64_t>(count, Size() - position_));
      std::fill_n(static_cast<unsigned char*>(buffer), read, 0);
    }
    position_ += read;
    return read;
  }
  void Write(const void*, std::size_t) override { ADD_FAILURE() << "wrote to the container"; }
  void SetSize(std::uint64_t) override { ADD_FAILURE() << "resized the container"; }
  void Flush() override {}

 private:
  std::unique_ptr<platform::FileStream> inner_;
  std::uint64_t padding_;
  std::uint64_t position_ = 0;
};

/// An in-memory folder whose file `padded` is opened as `PaddedStream`.
class PaddingFileSystem : public MemoryFileSystem {
 public:
  PaddingFileSystem(std::string padded, std::uint64_t padding)
      : padded_(std::move(padded)), padding_(padding) {}
  std::unique_ptr<platform::FileStream> Open(std::string_view path,
                                             platform::Access access) override {
    std::unique_ptr<platform::FileStream> stream = MemoryFileSystem::Open(path, access);
    if (Normal(path) != padded_) return stream;
    return std::make_unique<PaddedStream>(std::move(stream), padding_);
  }

 private:
  std::string padded_;
  std::uint64_t padding_;
};

/// An in-memory folder that counts the intent records published in it.
class IntentCount : public MemoryFileSystem {
 public:
  bool Publish(std::unique_ptr<platform::FileStream>& file, std::string_view path) override {
    if (path == "drevbank.intent") ++intents;
    return MemoryFileSystem::Publish(file, path);
  }

  int intents = 0;
};

TEST(FolderEdit, OneContainerIsPublishedByOneRenameAndSeveralWithTheIntentRecord) {
  // A change of one container, its undo included, is one rename and needs no record of
  // intent; a change of several containers (a script of both banks outside NHL 2002) is
  // decided by one, and so is its undo.
  struct Case {
    int version;
    std::vector<std::string> command;
    int intents;  // for the change, and again for its undo
  };
  const Case cases[] = {
      {2003, {"delete", "pbp", "10"}, 0},
      {2003, {"replace", "rink", "30", "snd"}, 0},
      {2003, {"apply", "one.txt"}, 0},
      {2003, {"apply", "both.txt"}, 1},
      {2001, {"apply", "both.txt"}, 1},
      {2002, {"apply", "both.txt"}, 0},  // both indexes are members of one archive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.command[0] + " " + c.command[1]);
    IntentCount files;
    Game("", c.version).Put(files);
    const std::string one = "delete pbp 10\nreplace pbp 900 snd\n";
    const std::string both = "delete pbp 10\nreplace rink 30 snd\n";
    files.Put("one.txt", Bytes(one.begin(), one.end()));
    files.Put("both.txt", Bytes(both.begin(), both.end()));
    const auto before = files.Contents({"drevbank.history/", "drevbank.lock"});
    RecordingConsole console;
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    ASSERT_EQ(drevbank::Run(c.command, platform), 0) << console.err;
    EXPECT_EQ(files.intents, c.intents);
    ASSERT_EQ(drevbank::Run({"undo"}, platform), 0) << console.err;
    EXPECT_EQ(files.intents, 2 * c.intents);
    EXPECT_EQ(files.Contents({"drevbank.history/", "drevbank.lock"}), before);
  }
}

TEST(FolderEdit, BothProgramsRefuseAContainerThatWouldGrowPast4GiB) {
  // The archive holds a small index: only the archive's own length stops the import, a
  // check drevmark once lacked. Its index and its entry take 24 + 16 bytes more.
  const std::string archive = "required/audgame.viv";
  struct Case {
    std::vector<std::string> args;
    bool drevmark;
  };
  const Case cases[] = {
      {{"-pbp", "-add", "snd", "7"}, true},
      {{"-rink", "-add", "snd", "35"}, true},
      {{"add", "pbp", "7", "snd"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Game game("", 2002);
    MemoryFileSystem sizing;
    game.Put(sizing, Header(kFormat, 0, 24), Pattern(700, 15));
    PaddingFileSystem files(archive, 0xFFFFFFFFull - 30 - sizing.Get(archive)->size());
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    // Every file but the history and the writer lock, which drevbank may set up before it
    // edits.
    auto snapshot = [&files] {
      Snapshot all;
      for (const auto& [path, content] : files.Files()) {
        if (path.rfind("drevbank.history/", 0) != 0 && path != "drevbank.lock") {
          all[path] = *content;
        }
      }
      return all;
    };
    const Snapshot before = snapshot();
    RecordingConsole console;
    platform::Platform platform{console, files, platform::EmptyRegistry()};
    const int code = c.drevmark ? drevmark::Run(c.args, platform) : drevbank::Run(c.args, platform);
    EXPECT_EQ(code, 1);
    EXPECT_NE(console.err.find(archive + " is damaged: the sound index cannot grow beyond 4 GiB"),
              std::string::npos)
        << console.err;
    if (c.drevmark) {
      EXPECT_EQ(console.out,
                "Checking parameters...Done\r\nParsing...Done\r\nChecking version "
                "compatibility...");
    }
    EXPECT_TRUE(snapshot() == before) << "a file was changed, added or removed";
  }
}

/// What a run of either program on an in-memory folder said and left.
struct Said {
  int code;
  std::string out;
  std::string err;
};
Said RunEither(MemoryFileSystem& files, const std::vector<std::string>& args) {
  RecordingConsole console;
  platform::Platform platform{console, files, platform::EmptyRegistry()};
  const bool drevmark = args[0].front() == '-';
  const int code = drevmark ? drevmark::Run(args, platform) : drevbank::Run(args, platform);
  return {code, console.out, console.err};
}

/// drevmark's console up to the import's checks, done.
const std::string kCheckedImport =
    "Checking parameters...Done\r\nParsing...Done\r\nChecking version compatibility...Done\r\n";

TEST(FolderEdit, AnAudioBankNear4GiBRefusesTheDataThatWouldPassItAndVerifyWarnsOfIt) {
  // The bank is 100 bytes short of the 4 GiB its data offsets reach; every sound to import
  // is longer. Deleting still works: it appends nothing.
  const std::string bank = kPbpBank;
  const std::string full =
      "the audio bank " + bank + " is full (4 GiB): compact it or delete sounds";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // the start of standard error
  };
  const Case cases[] = {
      {{"add", "pbp", "7", "snd"}, 2, "drevbank: " + full + std::string(platform::kNativeLineEnd)},
      {{"replace", "pbp", "10", "snd"},
       2,
       "drevbank: " + full + std::string(platform::kNativeLineEnd)},
      {{"-pbp", "-add", "snd", "7"}, 1, "Exception DamagedFileError in module "},
      {{"delete", "pbp", "10"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Game game("", 2003);
    PaddingFileSystem files(bank, kAudioBankLimit - 100 - game.pbpBank.size());
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    const Snapshot before = files.Contents({"drevbank.history/", "drevbank.lock"});
    const Said said = RunEither(files, c.args);
    EXPECT_EQ(said.code, c.code) << said.err;
    EXPECT_EQ(said.err.rfind(c.err, 0), 0u) << said.err;
    if (c.args[0] == "-pbp") {
      EXPECT_EQ(said.out, kCheckedImport);
      EXPECT_NE(said.err.find(bank + " is full (4 GiB): compact it or delete sounds."),
                std::string::npos)
          << said.err;
    }
    if (c.code != 0) {
      EXPECT_EQ(files.Contents({"drevbank.history/", "drevbank.lock"}), before);
    }
  }

  // verify warns past 3.5 GiB, and not at it.
  for (const std::uint64_t size : {kAudioBankNearlyFull, kAudioBankNearlyFull + 1}) {
    SCOPED_TRACE(size);
    Game game("", 2003);
    PaddingFileSystem files(bank, size - game.pbpBank.size());
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    const Said said = RunEither(files, {"verify"});
    EXPECT_EQ(said.code, 0) << said.err;
    const std::string warning = "warning bank-nearly-full " + bank + ": the audio bank holds " +
                                std::to_string(size) +
                                " bytes, more than 3.5 GiB of the 4 GiB its sounds' data may "
                                "reach: compact it or delete sounds";
    EXPECT_EQ(said.out.find(warning) != std::string::npos, size > kAudioBankNearlyFull) << said.out;
  }
}

TEST(FolderEdit, BothProgramsRefuseToAppendToAnAudioBankCutShort) {
  // An interrupted copy cut the bank before the data of its last two sounds: data appended
  // at its new end would lie where their offsets point. The refusal is in verify's words.
  // Deleting still works.
  Game game("", 2003);
  std::vector<std::uint32_t> offsets;
  for (const Sound& sound : game.pbp.sounds) offsets.push_back(sound.dataOffset);
  std::sort(offsets.begin(), offsets.end());
  game.pbpBank.resize(offsets[offsets.size() - 2] - 1);  // two sounds lost
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"add", "pbp", "7", "snd"}, 2}, {{"replace", "pbp", "10", "snd"}, 2},
      {{"apply", "script.txt"}, 2},    {{"-pbp", "-add", "snd", "7"}, 1},
      {{"delete", "pbp", "10"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    MemoryFileSystem files;
    game.Put(files, Header(kFormat, 0, 24), Pattern(700, 15));
    const std::string script = "delete pbp 5\n-pbp -add snd 7\n";
    files.Put("script.txt", Bytes(script.begin(), script.end()));
    // verify's errors, of which the refusal repeats one.
    const Said verified = RunEither(files, {"verify", "pbp"});
    std::set<std::string> errors, details;
    for (std::size_t at = verified.out.find("error data-outside-bank "); at != std::string::npos;
         at = verified.out.find("error data-outside-bank ", at + 1)) {
      const std::string error =
          verified.out.substr(at, verified.out.find(platform::kNativeLineEnd, at) - at);
      errors.insert(error);
      details.insert(error.substr(error.find(".idx: ") + 6));
    }
    ASSERT_EQ(errors.size(), 2u) << verified.out;
    const Snapshot before = files.Contents({"drevbank.history/", "drevbank.lock"});
    const Said said = RunEither(files, c.args);
    EXPECT_EQ(said.code, c.code) << said.err;
    const std::string end = std::string(platform::kNativeLineEnd);
    if (c.code == 2) {
      const std::size_t at = said.err.find("error ");
      const std::size_t to = said.err.find("; nothing was changed" + end);
      ASSERT_TRUE(at != std::string::npos && to != std::string::npos) << said.err;
      EXPECT_TRUE(errors.contains(said.err.substr(at, to - at))) << said.err;
    } else if (c.code == 1) {
      EXPECT_EQ(said.out, kCheckedImport);
      EXPECT_EQ(said.err.rfind("Exception DamagedFileError in module ", 0), 0u) << said.err;
      const std::string damaged =
          std::string(kPbpBank) + " is damaged: it is shorter than the data its index refers to (";
      const std::size_t at = said.err.find(damaged);
      const std::size_t to = said.err.find(").\r\n");
      ASSERT_TRUE(at != std::string::npos && to != std::string::npos) << said.err;
      EXPECT_TRUE(details.contains(said.err.substr(at + damaged.size(), to - at - damaged.size())))
          << said.err;
    }
    if (c.code != 0) {
      EXPECT_EQ(files.Contents({"drevbank.history/", "drevbank.lock"}), before);
    }
  }
}

TEST(FolderEdit, BothProgramsRefuseAnArchiveWhoseDirectoryIsDamagedPastTheIndex) {
  // The third member's offset (entries of 21 and 20 bytes after the 16-byte head) points
  // into the directory. The play-by-play index, the second member, is found all the same;
  // drevmark's rename once wrote such an archive without reading the rest of its directory.
  const std::string archive = "required/audgame.viv";
  const std::vector<std::vector<std::string>> commands = {
      {"-pbp", "-ren", "5", "850"}, {"-pbp", "-add", "snd", "7"}, {"delete", "pbp", "5"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    Folder folder(2002);
    Bytes damaged = folder.Get(archive);
    const std::size_t at = 16 + 21 + 20;
    damaged[at] = damaged[at + 1] = damaged[at + 2] = 0;
    damaged[at + 3] = 20;
    folder.files.Put(archive, damaged);
    const Snapshot before = folder.Files();
    const bool drevmark = args[0][0] == '-';
    EXPECT_EQ(drevmark ? folder.Drevmark(args) : folder.Drevbank(args), 1);
    EXPECT_NE(
        folder.console.err.find(archive + " is damaged: its directory runs into the data of its "
                                          "members"),
        std::string::npos)
        << folder.console.err;
    if (drevmark) {
      EXPECT_EQ(folder.console.out, "Checking parameters...Done\r\nParsing...");
    }
    EXPECT_EQ(folder.Files(), before);
  }
}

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
            "drevbank: line 3: the sound's format 0x7777 is not the category's 0x5031" +
                std::string(platform::kNativeLineEnd));
  EXPECT_EQ(folder.Files(), before);
  EXPECT_EQ(folder.Drevbank({"apply", "roster.txt", "--dry-run"}), 2);
  EXPECT_EQ(folder.Files(), before);
}

TEST(FolderEdit, APairChangedAfterItsEditIsNotCopiedIntoTheBank) {
  // A batch that leaves its inputs closes a pair once its edit has read the header and
  // measured the data; the commit copies the data only from the very file measured.
  const Bytes small = Pattern(700, 15), large = Pattern(platform::kCopyBlockSize + 300, 15);
  struct Case {
    const char* name;
    const Bytes& measured;
    Bytes changed;
  };
  const Case cases[] = {
      {"another file of the same length", small, Pattern(700, 99)},
      {"grown", small, Pattern(900, 15)},
      {"shrunk", small, Pattern(500, 15)},
      {"a large one, another of the same length", large,
       Pattern(platform::kCopyBlockSize + 300, 98)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder(2003);
    folder.files.Put("snd.dat", c.measured);
    const Edition* edition = DetectEdition(folder.files);
    ASSERT_NE(edition, nullptr);
    Change change(folder.files, "drevbank test");
    FolderEdit edit(folder.files, *edition);
    edit.LeaveInputs();
    edit.Import({BankKind::PlayByPlay, 'e'}, "snd", 7, 0x100);
    folder.files.Put("snd.dat", c.changed);
    const Snapshot before = folder.Files();
    try {
      edit.Commit(change);
      ADD_FAILURE() << "committed";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "snd.dat was changed after the edit read it; nothing was changed");
    }
    EXPECT_EQ(folder.Files(), before);
  }
}

}  // namespace
}  // namespace bank
