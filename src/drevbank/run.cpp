#include "drevbank/run.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "bank/bank_check.h"
#include "bank/bank_listing.h"
#include "bank/category_codes.h"
#include "bank/damaged.h"
#include "bank/folder_edit.h"
#include "bank/index_scan.h"
#include "bank/int_conversion.h"
#include "bank/refusal.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/script.h"
#include "platform/failure.h"

namespace drevbank {

namespace {

using namespace drevmark;

const char* kVersion = "drevbank 3.1";

const char* BankWord(BankKind bank) { return bank == BankKind::PlayByPlay ? "pbp" : "rink"; }
const char* BankName(BankKind bank) {
  return bank == BankKind::PlayByPlay ? "play-by-play" : "rink-speech";
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

const Edition& RequireEdition(FileSystem& files) {
  const Edition* edition = DetectEdition(files);
  if (edition == nullptr) {
    throw Refusal(
        "Unable to determine the version of NHL game; run drevbank in the game's main folder.");
  }
  return *edition;
}

/// One bank read for listing or export: its index in memory and its audio bank open.
struct ReadBank {
  BankFiles located;
  IndexImage image;
  std::unique_ptr<FileStream> audio;
};

ReadBank Read(FileSystem& files, const Edition& edition, BankKind bank, char language) {
  ReadBank read;
  read.located = LocateBank(edition.version, bank, language);
  std::unique_ptr<FileStream> container = files.Open(read.located.ContainerPath, Access::Read);
  std::optional<IndexImage> image = ScanIndex(*container, edition.version, read.located.IndexName,
                                              files.DisplayForm(read.located.ContainerPath));
  if (!image) throw Refusal(std::string(refusal::kIndexNotFound));
  read.image = std::move(*image);
  read.audio = files.Open(read.located.BankPath, Access::Read);
  return read;
}

int List(const Request& request, FileSystem& files, Output& out) {
  const Edition& edition = RequireEdition(files);
  ReadBank bank = Read(files, edition, *request.bank, request.language);
  std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  if (request.categoryCode) {
    std::erase_if(sounds, [&](const SoundListing& s) { return s.code != *request.categoryCode; });
  }
  const std::string index = IndexShown(files, edition.version, bank.located);
  const std::string audio = files.DisplayForm(bank.located.BankPath);
  const bool languages = edition.version == 2002;
  if (request.json) {
    std::string json = "{\"edition\":" + std::to_string(edition.version) + ",\"bank\":\"" +
                       BankWord(*request.bank) + "\",\"lang\":" +
                       (languages && *request.bank == BankKind::PlayByPlay
                            ? JsonString(std::string(1, request.language))
                            : std::string("null")) +
                       ",\"index\":" + JsonString(index) + ",\"audio\":" + JsonString(audio) +
                       ",\"sounds\":[";
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      const SoundListing& s = sounds[i];
      json += (i ? "," : "") + std::string("{\"category\":") + std::to_string(CategoryOf(s.code)) +
              ",\"code\":" + std::to_string(s.code) + ",\"number\":" + std::to_string(s.number) +
              ",\"header_offset\":" + std::to_string(s.headerOffset) +
              ",\"header_size\":" + std::to_string(s.headerSize) +
              ",\"format\":" + (s.format ? std::to_string(*s.format) : "null") +
              ",\"data_offset\":" + std::to_string(s.dataOffset) +
              ",\"data_size\":" + std::to_string(s.dataSize) + "}";
    }
    json += "]}";
    out.Line(json);
    return kExitSuccess;
  }
  std::string language = "";
  if (languages && *request.bank == BankKind::PlayByPlay) {
    language = std::string(", language ") + request.language;
  }
  out.Line("NHL " + std::to_string(edition.version) + ", " + BankName(*request.bank) + " bank" +
           language + ", " + index + ", " + std::to_string(sounds.size()) + " sounds");
  out.Line("category  number  header  format  data offset   data size");
  for (const SoundListing& s : sounds) {
    char row[128];
    std::snprintf(row, sizeof row, "%8d  %6u  %6u  %6s  %11u  %10llu", CategoryOf(s.code),
                  unsigned{s.number}, unsigned{s.headerSize},
                  s.format ? Hex16(*s.format).c_str() : "-", unsigned{s.dataOffset},
                  static_cast<unsigned long long>(s.dataSize));
    out.Line(row);
  }
  return kExitSuccess;
}

/// Writes `count` bytes — `bytes`, or read from `source` at `at` — as the file `path`, whole
/// or not at all: into a new file beside it, then renamed over it.
void WriteWhole(FileSystem& files, const std::string& path, const std::vector<unsigned char>* bytes,
                FileStream* source, std::uint64_t at, std::uint64_t count) {
  std::unique_ptr<FileStream> file = files.CreateBeside(path, "~pv");
  if (!file) {
    throw Failure("FileCreateError", "Unable to create a file beside " + files.DisplayForm(path));
  }
  try {
    if (bytes != nullptr) {
      file->WriteExact(bytes->data(), bytes->size());
    } else {
      source->Seek(static_cast<std::int64_t>(at), SeekOrigin::Begin);
      file->CopyFrom(*source, count);
    }
    if (!files.Publish(file, path)) {
      throw Failure("FileReplaceError", "Unable to write " + files.DisplayForm(path));
    }
  } catch (...) {
    if (file) files.Discard(std::move(file));
    throw;
  }
}

int Export(const Request& request, FileSystem& files, Output& out) {
  const Edition& edition = RequireEdition(files);
  ReadBank bank = Read(files, edition, *request.bank, request.language);
  const std::uint64_t bankSize = bank.audio->Size();
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bankSize);
  struct Target {
    std::size_t sound;
    std::string name;
  };
  std::vector<Target> targets;
  if (request.all) {
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      std::string name =
          "c" + std::to_string(CategoryOf(sounds[i].code)) + "-" + std::to_string(sounds[i].number);
      // A number twice in one category: the later entries are told apart by their slot.
      if (std::find(taken.begin(), taken.end(), name) != taken.end()) {
        name += "-entry" + std::to_string(i);
      }
      taken.push_back(name);
      targets.push_back({i, name});
    }
  } else {
    FoundSound found = FindSound(bank.image.Entries(), *request.number, request.categoryCode);
    targets.push_back({found.slot, std::to_string(*request.number)});
  }

  const std::string folder = request.outFolder;
  auto pathOf = [&](const std::string& name) {
    return folder.empty() ? name : folder + "\\" + name;
  };
  if (!request.force) {
    for (const Target& target : targets) {
      for (const char* extension : {".hdr", ".dat"}) {
        if (files.FileExists(pathOf(target.name + extension))) {
          throw Refusal(files.DisplayForm(pathOf(target.name + extension)) +
                        " exists already; give --force to overwrite it");
        }
      }
    }
  }
  const std::string shownIndex = IndexShown(files, edition.version, bank.located);
  for (const Target& target : targets) {
    const SoundListing& s = sounds[target.sound];
    if (!s.headerInside || s.headerSize < SoundHeader::kInterpretedSize) {
      throw DamagedFile(shownIndex, "the sound header of sound " + std::to_string(s.number) +
                                        " lies outside the sound index");
    }
  }
  if (!folder.empty() && !files.MakeFolder(folder)) {
    throw Failure("FileCreateError", "Unable to create the folder " + files.DisplayForm(folder));
  }
  // The audio bank is read from its start to its end.
  std::vector<Target> byData = targets;
  std::stable_sort(byData.begin(), byData.end(), [&](const Target& a, const Target& b) {
    return sounds[a.sound].dataOffset < sounds[b.sound].dataOffset;
  });
  for (const Target& target : byData) {
    const SoundListing& s = sounds[target.sound];
    const std::vector<unsigned char> header(
        bank.image.bytes.begin() + s.headerOffset,
        bank.image.bytes.begin() + s.headerOffset + s.headerSize);
    WriteWhole(files, pathOf(target.name + ".hdr"), &header, nullptr, 0, 0);
    WriteWhole(files, pathOf(target.name + ".dat"), nullptr, bank.audio.get(), s.dataOffset,
               s.dataSize);
    if (!request.all) {
      out.Line("exported sound " + std::to_string(s.number) + " (category " +
               std::to_string(CategoryOf(s.code)) +
               "): " + files.DisplayForm(pathOf(target.name + ".hdr")) + " (" +
               std::to_string(s.headerSize) + " bytes), " +
               files.DisplayForm(pathOf(target.name + ".dat")) + " (" + std::to_string(s.dataSize) +
               " bytes)");
    }
  }
  if (request.all) {
    out.Line("exported " + std::to_string(targets.size()) + " sounds of " + shownIndex + " to " +
             (folder.empty() ? std::string("the current folder") : files.DisplayForm(folder)));
  }
  return kExitSuccess;
}

int Verify(const Request& request, FileSystem& files, Output& out) {
  const Edition& edition = RequireEdition(files);
  std::optional<BankRef> only;
  if (request.bank) only = BankRef{*request.bank, request.language};
  const std::vector<Finding> findings = CheckFolder(files, edition, only);
  std::size_t errors = 0;
  for (const Finding& f : findings) errors += f.severity == Severity::Error;
  if (request.json) {
    std::string json = "[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& f = findings[i];
      json += (i ? "," : "") + std::string("{\"severity\":") +
              (f.severity == Severity::Error ? "\"error\"" : "\"warning\"") +
              ",\"kind\":" + JsonString(f.kind) + ",\"file\":" + JsonString(f.file) +
              ",\"detail\":" + JsonString(f.detail) + "}";
    }
    out.Line(json + "]");
  } else {
    for (const Finding& f : findings) {
      out.Line(std::string(f.severity == Severity::Error ? "error" : "warning") + " " + f.kind +
               " " + f.file + ": " + f.detail);
    }
    out.Line("NHL " + std::to_string(edition.version) + ": " + std::to_string(errors) +
             " errors, " + std::to_string(findings.size() - errors) + " warnings");
  }
  return errors > 0 ? kExitFailure : kExitSuccess;
}

std::string CategoryText(std::uint16_t code) {
  return "category " + std::to_string(CategoryOf(code));
}

/// One edit of a batch, from a request of the command line or a line of a script; what it
/// did, in one line.
std::string Edit(FolderEdit& edit, const Edition& edition, const Request& request,
                 FileSystem& files) {
  const BankRef bank{*request.bank, request.language};
  const BankFiles located = LocateBank(edition.version, bank.kind, bank.language);
  const std::string index = IndexShown(files, edition.version, located);
  if (request.command == Command::Delete) {
    IndexEntry gone = edit.Delete(bank, *request.number, request.categoryCode);
    return "deleted sound " + std::to_string(gone.Id) + " (" + CategoryText(gone.Code) + ") from " +
           index + "; its audio data stays in " + files.DisplayForm(located.BankPath) +
           ", where nothing refers to it any more";
  }
  IndexEntry added = edit.Replace(bank, *request.number, request.categoryCode, request.sound);
  return "replaced sound " + std::to_string(added.Id) + " (" + CategoryText(added.Code) + ") of " +
         index + " with " + request.sound + " (" + std::to_string(added.HeaderSize) +
         "-byte header; its audio data appended to " + files.DisplayForm(located.BankPath) + ")";
}

std::int32_t CheckedNumber(const std::string& text) {
  std::int32_t number = ConvertIntegerOrFail(text);
  if (!IsSoundNumber(number)) throw Refusal(std::string(refusal::kNumberRange));
  return number;
}

/// A drevmark command line in a script, checked by drevmark's rules.
std::string DrevmarkLine(FolderEdit& edit, const Edition& edition, std::vector<std::string> args) {
  if (args.size() < 4 || args.size() > 6) {
    throw Refusal("a drevmark command takes 4 to 6 arguments: (-pbp|-rink) (-add|-ren) ...");
  }
  char language = 'e';
  if (edition.version == 2002 && args.size() == 6) {
    const char first = args[5].empty() ? '\0' : args[5][0];
    if (!IsLanguageLetter(first)) throw Refusal(std::string(refusal::kIncorrectLanguage));
    language = first;
  }
  BankKind kind;
  if (args[0] == "-pbp") {
    kind = BankKind::PlayByPlay;
  } else if (args[0] == "-rink") {
    kind = BankKind::RinkSpeech;
  } else {
    throw Refusal(std::string(refusal::kUnrecognizableParameter) + args[0]);
  }
  if (args[1] != "-add" && args[1] != "-ren") {
    throw Refusal(std::string(refusal::kUnrecognizableParameter) + args[1]);
  }
  const bool rename = args[1] == "-ren";
  const CategoryChoice choice =
      ChooseCategory(kind, edition.CategorySet(), rename ? EditKind::Rename : EditKind::Import,
                     args.size() >= 5 ? args[4] : std::string());
  if (!choice.valid) throw Refusal(std::string(refusal::kBadCategory));
  const std::int32_t newId = CheckedNumber(args[3]);
  const std::int32_t oldId = rename ? CheckedNumber(args[2]) : 0;
  const std::uint16_t target = choice.byNumber ? CodeByNumber(newId) : choice.code;
  const std::uint16_t source = choice.byNumber ? CodeByNumber(oldId) : choice.code;
  const BankRef bank{kind, language};
  if (rename) {
    edit.Rename(bank, oldId, newId, source, target);
    return "renamed sound " + std::to_string(oldId) + " (" + CategoryText(source) + ") to " +
           std::to_string(newId) + " (" + CategoryText(target) + ") in the " + BankName(kind) +
           " bank";
  }
  IndexEntry added = edit.Import(bank, args[2], static_cast<std::uint16_t>(newId), target);
  return "imported " + args[2] + " as sound " + std::to_string(added.Id) + " (" +
         CategoryText(added.Code) + ") into the " + BankName(kind) + " bank";
}

std::string ScriptLineEdit(FolderEdit& edit, const Edition& edition, std::vector<std::string> words,
                           FileSystem& files) {
  std::string first = words[0];
  std::transform(first.begin(), first.end(), first.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (first == "drevmark" || first == "drevmark.exe") words.erase(words.begin());
  if (words.empty()) throw Refusal("a drevmark command without arguments");
  if (!words[0].empty() && words[0][0] == '-') return DrevmarkLine(edit, edition, words);
  if (words[0] != "delete" && words[0] != "replace") {
    throw Refusal("'" + words[0] + "' is neither a drevmark command nor delete or replace");
  }
  Request request;
  try {
    request = ParseCommandLine(words);
  } catch (const UsageError& error) {
    throw Refusal(error.what());
  }
  return Edit(edit, edition, request, files);
}

int Apply(const Request& request, FileSystem& files, Output& out) {
  std::string text;
  {
    std::unique_ptr<FileStream> script = files.Open(request.script, Access::Read);
    text.resize(static_cast<std::size_t>(script->Size()));
    script->ReadExact(text.data(), text.size());
  }
  const Edition& edition = RequireEdition(files);
  FolderEdit edit(files, edition);
  const std::vector<ScriptLine> lines = ReadScript(text);
  std::vector<std::string> done;
  for (const ScriptLine& line : lines) {
    const std::string where = "line " + std::to_string(line.number) + ": ";
    try {
      done.push_back(where + ScriptLineEdit(edit, edition, line.words, files));
    } catch (const Refusal& refusal) {
      throw Refusal(where + refusal.what());
    } catch (const Failure& failure) {
      throw Failure(failure.Kind(), where + failure.what(), failure.Address());
    }
  }
  for (const std::string& line : done) out.Line(line);
  if (request.dryRun) {
    out.Line("dry run: " + std::to_string(lines.size()) + " commands checked; nothing was changed");
    return kExitSuccess;
  }
  edit.Commit();
  out.Line("applied " + std::to_string(lines.size()) + " commands" +
           (edit.ContainerShown().empty() ? std::string() : " to " + edit.ContainerShown()));
  return kExitSuccess;
}

int Dispatch(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  switch (request.command) {
    case Command::Help:
      for (const char* const* line = kUsage; *line != nullptr; ++line) out.Line(*line);
      return kExitSuccess;
    case Command::Version:
      out.Line(kVersion);
      return kExitSuccess;
    case Command::List:
      return List(request, files, out);
    case Command::Export:
      return Export(request, files, out);
    case Command::Verify:
      return Verify(request, files, out);
    case Command::Apply:
      return Apply(request, files, out);
    default: {  // delete, replace
      const Edition& edition = RequireEdition(files);
      FolderEdit edit(files, edition);
      std::string did = Edit(edit, edition, request, files);
      edit.Commit();
      out.Line(did);
      return kExitSuccess;
    }
  }
}

void Error(Console& console, const std::string& message) {
  std::string line = "drevbank: " + message;
  line += kNativeLineEnd;
  console.WriteError(line);
}

}  // namespace

int Run(const std::vector<std::string>& arguments, Platform& platform) {
  Console& console = platform.console;
  try {
    Request request = ParseCommandLine(arguments);
    Output out(console);
    int code = Dispatch(request, platform, out);
    out.Flush();
    return code;
  } catch (const UsageError& error) {
    std::string text = "drevbank: " + std::string(error.what());
    text += kNativeLineEnd;
    for (const char* const* line = kUsage; *line != nullptr; ++line) {
      text += *line;
      text += kNativeLineEnd;
    }
    try {
      console.WriteError(text);
    } catch (...) {
    }
    return kExitRefused;
  } catch (const Refusal& refusal) {
    try {
      Error(console, refusal.what());
    } catch (...) {
    }
    return kExitRefused;
  } catch (const std::bad_alloc&) {
    try {
      Error(console, "out of memory");
    } catch (...) {
    }
  } catch (const std::exception& failure) {
    try {
      Error(console, failure.what());
    } catch (...) {
    }
  }
  return kExitFailure;
}

}  // namespace drevbank
