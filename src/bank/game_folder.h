/// The game folder as the engine sees it: the editions as data — each knows its executable,
/// categories, banks and languages, whether its indexes are archive members and whether a
/// sound's header carries its number —, which edition is installed (told by the game
/// executable found there), where each bank's index, container and audio bank lie, and
/// making the files an edit writes writable, and which files a record drevbank finds in the
/// folder may name (only the edition's own). Paths are in the games' own form, relative to
/// the game folder, with "\" between folder and file.
#pragma once

#include <bitset>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bank/refusal.h"
#include "platform/file_system.h"

namespace bank {

enum class BankKind { PlayByPlay, RinkSpeech };

/// One bank of a folder: its kind and, for play-by-play, the language letter as typed.
struct BankRef {
  BankKind kind = BankKind::PlayByPlay;
  char language = 'e';  // as typed; only NHL 2002 has a second play-by-play index
};

/// The registry key of NHL 2002 under the local-machine hive.
inline constexpr std::string_view kNhl2002Key = "Software\\EA Sports\\NHL 2002";

/// One edition of the game and everything the tools treat differently on it. The year is
/// for showing and for finding an edition by it; no code asks for a year.
struct Edition {
  const char* executable;
  int version;  // 2000 … 2003, as in the game's name
  std::initializer_list<int> categories;
  /// Every index is a member of the archive `kVivArchivePath`, not a file of its own.
  bool archive;
  /// The folder of the index files, when they are files.
  const char* indexFolder;
  /// The play-by-play languages by letter: more than one, and a language argument is read.
  std::string_view languages;
  /// An import writes the sound's number into its header (`HeaderId`), in the index and in
  /// the `.hdr` it came from; a check expects every stored header to carry its number.
  bool headerCarriesNumber;
  /// A rename writes the new number into the sound's stored header too.
  bool renameNumbersHeader;
  /// The registry key (local-machine hive) whose "Game Directory" drevmark copies into
  /// "Installed From" before an edit; empty when there is none.
  std::string_view registryKey;

  /// The play-by-play categories of the edition, as a set of category numbers.
  std::bitset<256> CategorySet() const;
  /// Whether the play-by-play bank comes in several languages.
  bool HasLanguages() const { return languages.size() > 1; }
  /// Every bank the edition has: a play-by-play bank per language, then rink speech.
  std::vector<BankRef> Banks() const;
};

/// Every edition, newest first.
std::span<const Edition> Editions();

/// The edition of the year `version` (2000 … 2003).
const Edition& EditionOf(int version);

/// The installed edition, or null when no game executable is in the folder. A folder that
/// holds the executables of two editions is taken as the newer one.
const Edition* DetectEdition(platform::FileSystem& files);

/// Where one bank's files lie.
struct BankFiles {
  std::string IndexName;      // the index's file or archive member name, e.g. "audpbpe.idx"
  std::string ContainerPath;  // the file that holds the index: itself, or the archive
  std::string BankPath;       // the audio bank (.big)
};

/// The files of `bank` on `edition`; `language` is the language letter as typed (only NHL
/// 2002 has more than one play-by-play index).
BankFiles LocateBank(const Edition& edition, BankKind bank, char language = 'e');
/// `LocateBank` on the edition of the year `version` (for fixtures that name editions by
/// year).
inline BankFiles LocateBank(int version, BankKind bank, char language = 'e') {
  return LocateBank(EditionOf(version), bank, language);
}

/// Whether a language argument's first letter names a play-by-play language of NHL 2002:
/// `e` (English) or `g` (German), in either case. The letter is used as typed.
inline bool IsLanguageLetter(char first) {
  return first == 'e' || first == 'E' || first == 'g' || first == 'G';
}

/// How an index is named to users: its file, and on NHL 2002 the archive with the member.
std::string IndexShown(platform::FileSystem& files, const Edition& edition,
                       const BankFiles& located);

/// The problem of a container that does not hold the index: on NHL 2002 its account names
/// the archive and the member it lacks; otherwise it has none.
Problem IndexNotFound(platform::FileSystem& files, const Edition& edition,
                      const BankFiles& located);

/// The archive that holds every index of NHL 2002.
inline constexpr std::string_view kVivArchivePath = "required\\audgame.viv";

/// Whether `path` names one of `edition`'s own containers or audio banks as drevbank names
/// them (the paths of `LocateBank`), compared as the file systems map names: in any case,
/// with "\" or "/" between folder and file.
bool IsEditionFile(const Edition& edition, std::string_view path);

/// drevbank's records in the folder (the history's states, the intent record of a change of
/// two files and the states it waits to publish) come from the folder, so from anyone: a
/// file one of them names is used only once these checks pass. Each says why the file may
/// not be used, as words that follow "RECORD names " in a refusal; none when it may.
///
/// `path` must be one of the edition's own files (`IsEditionFile`; without an edition
/// there are none) and not be reached through a symbolic link that leads out of the game
/// folder.
std::optional<std::string> ForeignFile(platform::FileSystem& files, const Edition* edition,
                                       std::string_view path);
/// A file that drevbank keeps itself (in the history) must not lead out of the game folder.
std::optional<std::string> ForeignKeptFile(platform::FileSystem& files, std::string_view path);
/// A working file to be renamed over `target`: a plain name (no folder, drive or stream)
/// beginning with `prefix` in `target`'s folder, not reached through a symbolic link that
/// leads out of the game folder.
std::optional<std::string> ForeignWorkingFile(platform::FileSystem& files, std::string_view working,
                                              std::string_view target, std::string_view prefix);

enum class WritableFile { Ready, Missing, ReadOnly };

/// Checks that `path` names a file and clears its read-only attribute when it has one.
WritableFile MakeWritable(platform::FileSystem& files, const std::string& path);

/// The one check of a file that a change is to write, before anything is written: it must
/// be there and writable (a read-only attribute is cleared). Refuses a missing file
/// (`Problem::Kind::FileMissing`) and one whose read-only attribute stays (`ReadOnly`);
/// `missing`, when given, is the account of a missing file instead (an undo names what it
/// lacks).
void RequireWritable(platform::FileSystem& files, const std::string& path,
                     const std::string& missing = {});

}  // namespace bank
