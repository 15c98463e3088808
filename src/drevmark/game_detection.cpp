/*
 * Fills the run state in two steps that depend on their order. DetectGame sets the version,
 * category set and language letter; ResolveFiles then reads the version and letter to locate the
 * bank and stores its paths. A check that fails in either step shows its message and ends the run,
 * so a normal return means that the files the command needs have passed.
 */
#include "drevmark/game_detection.h"

#include "drevmark/console_protocol.h"
#include "drevmark/messages.h"
#include "platform/path_text.h"

namespace drevmark {

namespace {

// Returns only when the file is ready; both other results end the run with the path in its
// displayed form.
void RequireWritable(RunState& state, const std::string& path) {
  FileSystem& files = state.platform.files;
  Console& console = state.platform.console;
  std::string shown = files.DisplayForm(path);
  switch (MakeWritable(files, path)) {
    case WritableFile::Ready:
      return;
    case WritableFile::Missing:
      StopWithMessage(console, {std::string(text::kUnableToOpenBefore) + shown +
                                std::string(text::kUnableToOpenAfter)});
    case WritableFile::ReadOnly:
      StopWithMessage(console, {std::string(text::kReadOnly) + shown});
  }
}

}  // namespace

void DetectGame(RunState& state) {
  const Edition* found = DetectEdition(state.platform.files);
  if (found == nullptr) StopWithMessage(state.platform.console, {text::kUnknownGame});
  state.GameVersion = found->version;
  state.CategorySet = found->CategorySet();

  // Runs before the language is checked, so the registry may be updated even when the command is
  // then refused.
  if (state.GameVersion == 2002) UpdateInstalledFrom(state.platform.registry);

  state.LanguageLetter = 'e';
  // The letter stays 'e' unless all six arguments are given. Only the first character counts, so
  // "german" is judged by its 'g'; an empty argument is tested as a null character.
  if (state.GameVersion == 2002 && state.args.size() == 6) {
    const std::string& language = state.Arg(6);
    char first = language.empty() ? '\0' : language[0];
    if (!IsLanguageLetter(first)) {
      StopWithMessage(state.platform.console, {text::kIncorrectLanguage});
    }
    state.LanguageLetter = first;
  }
}

void UpdateInstalledFrom(Registry& registry) {
  if (!registry.OpenKey(kNhl2002Key)) return;
  // Declared after the key has opened, so its destructor closes the key on every later way out,
  // the throw included.
  struct Closer {
    Registry& registry;
    ~Closer() { registry.CloseKey(); }
  } closer{registry};
  Registry::Value folder = registry.Read("Game Directory");
  if (folder.kind == Registry::ValueKind::Other) {
    throw Failure("RegistryError", "Invalid data type for 'Game Directory'");
  }
  // With nothing to copy, "Installed From" keeps whatever it held.
  if (folder.kind == Registry::ValueKind::Missing || folder.text.empty()) return;
  if (folder.text.back() != '\\') folder.text += '\\';
  registry.WriteText("Installed From", folder.text);
}

void ResolveFiles(RunState& state) {
  const std::string& bankSwitch = state.Arg(1);
  if (bankSwitch == "-pbp") {
    state.Bank = BankKind::PlayByPlay;
  } else if (bankSwitch == "-rink") {
    state.Bank = BankKind::RinkSpeech;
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
  // Needs the version and language letter that DetectGame stored.
  BankFiles bank = LocateBank(state.GameVersion, state.Bank, state.LanguageLetter);
  state.IndexName = bank.IndexName;
  state.BankPath = bank.BankPath;
  state.ContainerPath = bank.ContainerPath;
  RequireWritable(state, state.ContainerPath);
  // A rename needs only the container; the audio bank and the input files matter to an import
  // alone.
  if (command != "-add") return;
  RequireWritable(state, state.BankPath);
  const std::string& sound = state.Arg(3);
  FileSystem& files = state.platform.files;
  // The extension given does not matter: "goal.wav" leads to "goal.hdr" and "goal.dat", and both
  // must exist.
  if (!files.FileExists(ReplaceExtension(sound, ".hdr")) ||
      !files.FileExists(ReplaceExtension(sound, ".dat"))) {
    StopWithMessage(state.platform.console, {text::kMissingDataFiles});
  }
}

}  // namespace drevmark
