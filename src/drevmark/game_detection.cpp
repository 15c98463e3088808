#include "drevmark/game_detection.h"

#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "platform/path_text.h"

namespace drevmark {

namespace {

struct Edition {
  const char* executable;
  int version;
  std::initializer_list<int> categories;
};

// In the order they are tested: a folder holding two editions' executables is the newer.
const Edition kEditions[] = {
    {"nhl2003.exe", 2003, {1, 3, 11}},
    {"nhl2002.exe", 2002, {1, 3, 11}},
    {"nhl2001.exe", 2001, {1, 3, 7, 10, 11}},
    {"ELITSERIEN & SM LIIGA 2001.EXE", 2001, {1, 3, 7, 10, 11}},
    {"nhl2k.exe", 2000, {1, 3, 7, 10}},
};

void RequireWritable(RunState& state, const std::string& path) {
  FileSystem& files = state.platform.files;
  Console& console = state.platform.console;
  std::string shown = files.DisplayForm(path);
  if (!files.FileExists(path)) {
    std::string message =
        std::string(text::kUnableToOpenBefore) + shown + std::string(text::kUnableToOpenAfter);
    StopWithMessage(console, {message});
  }
  if (files.IsReadOnly(path) && !files.ClearReadOnly(path)) {
    StopWithMessage(console, {std::string(text::kReadOnly) + shown});
  }
}

}  // namespace

void DetectGame(RunState& state) {
  FileSystem& files = state.platform.files;
  const Edition* found = nullptr;
  for (const Edition& edition : kEditions) {
    if (files.FileExists(edition.executable)) {
      found = &edition;
      break;
    }
  }
  if (found == nullptr) StopWithMessage(state.platform.console, {text::kUnknownGame});
  state.GameVersion = found->version;
  state.CategorySet.reset();
  for (int category : found->categories) state.CategorySet.set(static_cast<std::size_t>(category));

  if (state.GameVersion == 2002) UpdateInstalledFrom(state.platform.registry);

  state.LanguageLetter = 'e';
  if (state.GameVersion == 2002 && state.args.size() == 6) {
    const std::string& language = state.Arg(6);
    char first = language.empty() ? '\0' : language[0];
    char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
    if (upper != 'E' && upper != 'G') {
      StopWithMessage(state.platform.console, {text::kIncorrectLanguage});
    }
    state.LanguageLetter = first;
  }
}

void UpdateInstalledFrom(Registry& registry) {
  if (!registry.OpenKey(kNhl2002Key)) return;
  struct Closer {
    Registry& registry;
    ~Closer() { registry.CloseKey(); }
  } closer{registry};
  Registry::Value folder = registry.Read("Game Directory");
  if (folder.kind == Registry::ValueKind::Other) {
    throw Failure("RegistryError", "Invalid data type for 'Game Directory'");
  }
  if (folder.kind == Registry::ValueKind::Missing || folder.text.empty()) return;
  if (folder.text.back() != '\\') folder.text += '\\';
  registry.WriteText("Installed From", folder.text);
}

void ResolveFiles(RunState& state) {
  const std::string& bankSwitch = state.Arg(1);
  if (bankSwitch == "-pbp") {
    state.IndexName = std::string("audpbp") + state.LanguageLetter + ".idx";
    state.Bank = BankKind::PlayByPlay;
    state.BankPath = "pbp\\" + ReplaceExtension(state.IndexName, ".big");
  } else if (bankSwitch == "-rink") {
    state.IndexName = "audrinke.idx";
    state.Bank = BankKind::RinkSpeech;
    state.BankPath = "rinkspch\\" + ReplaceExtension(state.IndexName, ".big");
  } else {
    StopWithMessage(state.platform.console,
                    {std::string(text::kUnrecognizableParameter) + bankSwitch});
  }
  // An unknown command is refused before any file of the game folder is looked at.
  const std::string& command = state.Arg(2);
  if (command != "-add" && command != "-ren") {
    StopWithMessage(state.platform.console,
                    {std::string(text::kUnrecognizableParameter) + command});
  }
  switch (state.GameVersion) {
    case 2002:
      state.ContainerPath = "required\\audgame.viv";
      break;
    case 2003:
      state.ContainerPath = "required\\audmisc\\" + state.IndexName;
      break;
    default:
      state.ContainerPath = "required\\" + state.IndexName;
  }
  RequireWritable(state, state.ContainerPath);
  if (command != "-add") return;
  RequireWritable(state, state.BankPath);
  const std::string& sound = state.Arg(3);
  FileSystem& files = state.platform.files;
  if (!files.FileExists(ReplaceExtension(sound, ".hdr")) ||
      !files.FileExists(ReplaceExtension(sound, ".dat"))) {
    StopWithMessage(state.platform.console, {text::kMissingDataFiles});
  }
}

}  // namespace drevmark
