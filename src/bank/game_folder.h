/// The game folder as the engine sees it: which edition is installed (told by the game
/// executable found there), where each bank's index, container and audio bank lie, and
/// making the files an edit writes writable. Paths are in the games' own form, relative to
/// the game folder, with "\" between folder and file.
#pragma once

#include <bitset>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace drevmark {

enum class BankKind { PlayByPlay, RinkSpeech };

struct Edition {
  const char* executable;
  int version;  // 2000 … 2003
  std::initializer_list<int> categories;

  /// The play-by-play categories of the edition, as a set of category numbers.
  std::bitset<256> CategorySet() const;
};

/// The installed edition, or null when no game executable is in the folder. A folder that
/// holds the executables of two editions is taken as the newer one.
const Edition* DetectEdition(FileSystem& files);

/// Where one bank's files lie.
struct BankFiles {
  std::string IndexName;      // the index's file or archive member name, e.g. "audpbpe.idx"
  std::string ContainerPath;  // the file that holds the index: itself, or the archive
  std::string BankPath;       // the audio bank (.big)
};

/// The files of `bank` on edition `version`; `language` is the language letter as typed
/// (only NHL 2002 has more than one play-by-play index).
BankFiles LocateBank(int version, BankKind bank, char language = 'e');

/// Whether a language argument's first letter names a play-by-play language of NHL 2002:
/// `e` (English) or `g` (German), in either case. The letter is used as typed.
inline bool IsLanguageLetter(char first) {
  return first == 'e' || first == 'E' || first == 'g' || first == 'G';
}

/// How an index is named to users: its file, and on NHL 2002 the archive with the member.
std::string IndexShown(FileSystem& files, int version, const BankFiles& located);

/// drevbank's refusal of a container that does not hold the index: on NHL 2002 it names the
/// archive and the member it lacks; otherwise the games' own sentence.
std::string IndexNotFound(FileSystem& files, int version, const BankFiles& located);

/// The archive that holds every index of NHL 2002.
inline constexpr std::string_view kVivArchivePath = "required\\audgame.viv";

enum class WritableFile { Ready, Missing, ReadOnly };

/// Checks that `path` names a file and clears its read-only attribute when it has one.
WritableFile MakeWritable(FileSystem& files, const std::string& path);

}  // namespace drevmark
