// Random edit sequences on an in-memory game folder: the lines run one by one with drevmark
// and drevbank, then the lines that were done applied at once as a drevbank script (of
// either bank or both: outside NHL 2002 two index files in one commit); the two folders must
// hold the same bytes, and one undo of the script gives back the folder from before it.
// Every import done is then deleted again in reverse order, which must give back the
// containers from before the script's imports... when the script only imported.
#include "drevbank/run.h"
#include "drevmark/run.h"
#include "fuzz_input.h"
#include "support/fake_platform.h"
#include "support/game_setup.h"

using namespace bank;
using namespace platform;

namespace {

struct Folder {
  explicit Folder(int version) : game("", version) {
    game.Put(files);
    files.Put("other.hdr", fixture::Header(fixture::kFormat, 0, 40));
    files.Put("other.dat", fixture::Pattern(333, 16));
  }
  int Line(const std::vector<std::string>& words) {
    Platform platform{console, files, EmptyRegistry()};
    return words[0][0] == '-' ? drevmark::Run(words, platform) : drevbank::Run(words, platform);
  }
  /// The folder's game files: not the history, whose records differ between a script and its
  /// lines run one by one (one state against one a line), nor the writer lock, which the first
  /// run that may change the folder makes, nor the sound pairs given to the edits, into whose
  /// `.hdr` drevmark writes the new number where drevbank's script never writes.
  std::map<std::string, std::vector<unsigned char>> Files() const {
    std::map<std::string, std::vector<unsigned char>> all;
    for (const auto& [path, content] : files.Files()) {
      const bool input =
          path.find('/') == std::string::npos && (path.ends_with(".hdr") || path.ends_with(".dat"));
      if (path.rfind("drevbank.history", 0) != 0 && path != "drevbank.lock" && !input) {
        all[path] = *content;
      }
    }
    return all;
  }
  fixture::Game game;
  fixture::MemoryFileSystem files;
  fixture::RecordingConsole console;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  static const int kVersions[] = {2000, 2001, 2002, 2003};
  const int version = kVersions[in.Byte() & 3];
  Folder single(version);
  const std::map<std::string, std::vector<unsigned char>> before = single.Files();
  std::string script;
  std::vector<std::vector<std::string>> imports;
  bool onlyImports = true;
  for (int line = 0; line < 12 && in.size > 0; ++line) {
    const std::uint8_t kind = in.Byte();
    const bool rink = kind & 0x10;
    const std::string bank = rink ? "rink" : "pbp";
    const std::string number = std::to_string(in.Word() % 1200);
    const std::string other = std::to_string(in.Word() % 1200);
    const std::string sound = kind & 0x20 ? "snd" : "other";
    std::vector<std::string> words;
    switch (kind & 3) {
      case 0:
        words = {"-" + bank, "-add", sound, number};
        break;
      case 1:
        words = {"-" + bank, "-ren", other, number};
        break;
      case 2:
        words = {"delete", bank, number};
        break;
      default:
        words = {"replace", bank, number, sound};
    }
    if (kind & 0x40 && !rink) words.push_back(kind & 0x80 ? "3" : "1");
    if (single.Line(words) != 0) continue;  // refused: nothing changed
    for (const std::string& word : words) script += word + " ";
    script += "\n";
    if ((kind & 3) == 0) {
      imports.push_back({"delete", bank, number, "--category",
                         rink ? "5" : std::to_string(std::stoi(number) >= 800 ? 3 : 1)});
    } else {
      onlyImports = false;
    }
  }
  Folder batch(version);
  batch.files.Put("script.txt", std::vector<unsigned char>(script.begin(), script.end()));
  single.files.Put("script.txt", std::vector<unsigned char>(script.begin(), script.end()));
  FUZZ_REQUIRE(batch.Line({"apply", "script.txt"}) == 0);
  FUZZ_REQUIRE(batch.Files() == single.Files());
  if (!script.empty()) {
    FUZZ_REQUIRE(batch.Line({"undo"}) == 0);
    std::map<std::string, std::vector<unsigned char>> undone = batch.Files();
    undone.erase("script.txt");
    FUZZ_REQUIRE(undone == before);
  }

  if (onlyImports && !imports.empty()) {
    for (auto it = imports.rbegin(); it != imports.rend(); ++it) {
      FUZZ_REQUIRE(single.Line(*it) == 0);
    }
    for (const std::string& container :
         {fixture::PbpContainerOf(version), fixture::RinkContainerOf(version)}) {
      FUZZ_REQUIRE(*single.files.Get(container) == before.at(container));
    }
  }
  return 0;
}
