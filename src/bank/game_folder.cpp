/*
 * Turns a fixed table of editions into concrete paths, and checks paths and files against it
 * before they are used. The edition is picked by executable or by year. Its flags and language
 * letters then give the bank paths, and the check of names read from records builds those same
 * paths again rather than keeping a second list. Name checks come before link checks, and a
 * refusal's wording is returned as text, with no value meaning the file may be used. Only the
 * writability check at the end can change something on disk, namely a read-only attribute.
 */
#include "bank/game_folder.h"

#include <algorithm>
#include <stdexcept>

#include "bank/refusal.h"
#include "platform/path_text.h"

namespace bank {

namespace {

// In the order they are tested: a folder holding two editions' executables is the newer.
const Edition kEditions[] = {
    {"nhl2003.exe", 2003, {1, 3, 11}, false, "required\\audmisc\\", "e", true, false, ""},
    {"nhl2002.exe", 2002, {1, 3, 11}, true, "", "eg", true, true, kNhl2002Key},
    {"nhl2001.exe", 2001, {1, 3, 7, 10, 11}, false, "required\\", "e", true, false, ""},
    {"ELITSERIEN & SM LIIGA 2001.EXE",
     2001,
     {1, 3, 7, 10, 11},
     false,
     "required\\",
     "e",
     true,
     false,
     ""},
    {"nhl2k.exe", 2000, {1, 3, 7, 10}, false, "required\\", "e", false, false, ""},
};

}  // namespace

// `set` throws for a number outside 0 to 255, so the table's categories must stay in that range.
std::bitset<256> Edition::CategorySet() const {
  std::bitset<256> set;
  for (int category : categories) set.set(static_cast<std::size_t>(category));
  return set;
}

// The letter given for rink speech is only a filler, since `LocateBank` ignores the language for
// that kind.
std::vector<BankRef> Edition::Banks() const {
  std::vector<BankRef> banks;
  for (char language : languages) banks.push_back({BankKind::PlayByPlay, language});
  banks.push_back({BankKind::RinkSpeech, 'e'});
  return banks;
}

std::span<const Edition> Editions() { return kEditions; }

// The first row of a year wins: 2001 has two rows, which differ only in their executable, and this
// returns the `nhl2001.exe` one. The reference points into the static table, so it stays valid.
const Edition& EditionOf(int version) {
  for (const Edition& edition : kEditions) {
    if (edition.version == version) return edition;
  }
  throw std::invalid_argument("no edition of the year " + std::to_string(version));
}

const Edition* DetectEdition(platform::FileSystem& files) {
  for (const Edition& edition : kEditions) {
    if (files.FileExists(edition.executable)) return &edition;
  }
  return nullptr;
}

// For 2002 and 'g' this gives the index `audpbpg.idx`, the bank `pbp\audpbpg.big` and the archive
// as container. For 2003 and 'e' the container is `required\audmisc\audpbpe.idx`. The letter goes
// in unchecked and with its case kept.
BankFiles LocateBank(const Edition& edition, BankKind bank, char language) {
  BankFiles found;
  if (bank == BankKind::PlayByPlay) {
    found.IndexName = std::string("audpbp") + language + ".idx";
    found.BankPath = "pbp\\" + platform::ReplaceExtension(found.IndexName, ".big");
  } else {
    found.IndexName = "audrinke.idx";
    found.BankPath = "rinkspch\\" + platform::ReplaceExtension(found.IndexName, ".big");
  }
  found.ContainerPath = edition.archive ? std::string(kVivArchivePath)
                                        : std::string(edition.indexFolder) + found.IndexName;
  return found;
}

std::string IndexShown(platform::FileSystem& files, const Edition& edition,
                       const BankFiles& located) {
  std::string shown = files.DisplayForm(located.ContainerPath);
  return edition.archive ? shown + " (" + located.IndexName + ")" : shown;
}

Problem IndexNotFound(platform::FileSystem& files, const Edition& edition,
                      const BankFiles& located) {
  if (!edition.archive) return ProblemOf(Problem::Kind::IndexNotFound);
  return ProblemOf(Problem::Kind::IndexNotFound, files.DisplayForm(located.ContainerPath) +
                                                     " holds no member " + located.IndexName +
                                                     ": this game has no such play-by-play index");
}

namespace {

/// Whether two paths are one name as the file systems map names: letters in either case,
/// "\" and "/" alike.
bool SameName(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, independent of locale; other bytes must match exactly. Nothing is
  // normalized, so a path with ".." or a trailing space does not equal the plain one.
  auto fold = [](char c) {
    if (c == '/') return '\\';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  };
  // The lengths are compared first because `std::equal` would otherwise read past the end of a
  // shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

/// A name from a record as a refusal shows it: control characters (which a console would
/// act on) as "?".
std::string Shown(std::string_view path) {
  std::string shown(path);
  for (char& c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where `char` is signed and would turn
    // into "?" too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

std::optional<std::string> LeavingLink(platform::FileSystem& files, std::string_view path) {
  if (!files.LinksOf(path).leaves) return std::nullopt;
  return Shown(files.DisplayForm(path)) +
         ", which leads out of the game folder through a symbolic link";
}

}  // namespace

bool IsEditionFile(const Edition& edition, std::string_view path) {
  for (const BankRef& bank : edition.Banks()) {
    const BankFiles located = LocateBank(edition, bank.kind, bank.language);
    if (SameName(path, located.ContainerPath) || SameName(path, located.BankPath)) return true;
  }
  return false;
}

std::optional<std::string> ForeignFile(platform::FileSystem& files, const Edition* edition,
                                       std::string_view path) {
  // A null edition is caught before it is dereferenced, and the file system is asked about links
  // only for a name that has passed.
  if (!edition || !IsEditionFile(*edition, path)) {
    return Shown(path) + ", which is not one of this game's own files";
  }
  return LeavingLink(files, path);
}

std::optional<std::string> ForeignKeptFile(platform::FileSystem& files, std::string_view path) {
  return LeavingLink(files, path);
}

std::optional<std::string> ForeignWorkingFile(platform::FileSystem& files, std::string_view working,
                                              std::string_view target, std::string_view prefix) {
  const std::string_view folder = platform::FolderPart(working);
  // The folder part keeps its separator: `pbp\~pcAAAAAA` splits into `pbp\` and `~pcAAAAAA`.
  const std::string_view name = working.substr(folder.size());
  // The name must be longer than the prefix, so a bare `~pc` is refused. A colon would mean a
  // drive or a stream.
  const bool plain = name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
                     name.find_first_of(":\\/") == std::string_view::npos;
  if (!plain || !SameName(folder, platform::FolderPart(target))) {
    return Shown(working) + ", which is no working file beside " + Shown(target);
  }
  return LeavingLink(files, working);
}

WritableFile MakeWritable(platform::FileSystem& files, const std::string& path) {
  if (!files.FileExists(path)) return WritableFile::Missing;
  // The attribute is cleared as part of the check and is not set again here, even if the edit is
  // refused later.
  if (files.IsReadOnly(path) && !files.ClearReadOnly(path)) return WritableFile::ReadOnly;
  return WritableFile::Ready;
}

void RequireWritable(platform::FileSystem& files, const std::string& path,
                     const std::string& missing) {
  switch (MakeWritable(files, path)) {
    case WritableFile::Ready:
      return;
    case WritableFile::Missing:
      if (!missing.empty()) throw Refusal(missing);
      throw Refusal(FileProblem(Problem::Kind::FileMissing, files.DisplayForm(path)));
    case WritableFile::ReadOnly:
      throw Refusal(FileProblem(Problem::Kind::ReadOnly, files.DisplayForm(path)));
  }
}

}  // namespace bank
