/// The health check of a game folder's banks: reads every index (and on NHL 2002 the
/// archive directory) without changing anything and reports each thing found wrong, with
/// its severity, a kind from a fixed list, the file and what is wrong. Errors are damage
/// that stops an edit or breaks the game's commentary; warnings are inconsistencies the game
/// and the tools live with; information is what is normal though it looks like one (the
/// check itself finds errors and warnings; a caller may show a warning it expects as
/// information).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bank/folder_edit.h"
#include "bank/game_folder.h"
#include "bank/index_format.h"

namespace bank {

enum class Severity { Error, Warning, Info };

struct Finding {
  Severity severity = Severity::Error;
  std::string kind;    // e.g. "index-too-short"
  std::string file;    // the file as shown, with the archive member on NHL 2002
  std::string detail;  // what is wrong, naming the entry where there is one
};

/// A finding in verify's words: "error KIND FILE: DETAIL" (or "warning …"), for the check's
/// own findings (a front end words the information it shows).
std::string FindingText(const Finding& finding);

/// verify's error for `entry`, in `slot` of the index shown as `file`, when its data begins
/// beyond the end of its audio bank of `bankSize` bytes (such as a bank cut short by an
/// interrupted copy); none when it does not.
std::optional<Finding> DataOutsideBank(std::size_t slot, const IndexEntry& entry,
                                       const std::string& file, std::uint64_t bankSize,
                                       const std::string& bankShown);

/// The size past which verify warns that an audio bank is nearly full: 3.5 GiB of the 4 GiB
/// its data offsets reach.
inline constexpr std::uint64_t kAudioBankNearlyFull = kAudioBankLimit / 8 * 7;

/// The banks a check covers: `only`, or every bank of the edition (on NHL 2002 both
/// play-by-play languages; a check passes over a German index the archive does not hold).
std::vector<BankRef> BanksToCheck(const Edition& edition, const std::optional<BankRef>& only);

/// The findings for the banks `BanksToCheck` gives.
std::vector<Finding> CheckFolder(platform::FileSystem& files, const Edition& edition,
                                 const std::optional<BankRef>& only);

/// A warning (`working-file-left`) for each working file that a run which was killed or
/// stopped left in the folder, with its size: beside the containers and audio banks, the
/// intent record's in the game folder (`LeftChangeFiles`) and the history's. The next run
/// that changes the folder removes them; a file that a run still at work holds is passed over.
std::vector<Finding> CheckLeftFiles(platform::FileSystem& files);

/// The findings for one index given as bytes, with its audio bank's length (nothing when
/// the bank is missing); the edition decides whether `HeaderId`s are checked.
std::vector<Finding> CheckIndex(const std::vector<unsigned char>& index, const Edition& edition,
                                const std::string& file, std::optional<std::uint64_t> bankSize,
                                const std::string& bankShown);

}  // namespace bank
