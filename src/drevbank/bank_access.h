/// What the commands share about the game folder: the edition (or a refusal when none is
/// installed), one bank read for listing, export and decoding (its index in memory, its
/// audio bank open), the names of banks and categories as printed, and writing a file whole
/// (beside it, then renamed) so an interrupted export never leaves half a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_listing.h"
#include "bank/folder_edit.h"
#include "bank/game_folder.h"
#include "bank/index_image.h"
#include "drevbank/command_line.h"
#include "platform/file_system.h"

namespace drevbank {

/// The installed edition; a refusal when the folder holds no game.
const bank::Edition& RequireEdition(platform::FileSystem& files);

/// The one bank a command that works on every bank unless told (verify, compact) is asked
/// for; none for every bank of the edition.
std::optional<bank::BankRef> OnlyBank(const Request& request);

/// One bank read for listing, export or decoding.
struct ReadBank {
  bank::BankFiles located;
  bank::IndexImage image;
  std::unique_ptr<platform::FileStream> audio;
  std::string shownIndex;  // the index as users see it named
};

/// Refuses (`BadRequest`) a language other than English on an edition with one
/// play-by-play language: every edition but NHL 2002.
void CheckLanguage(const bank::Edition& edition, char language);

/// Refuses what `request` asks of a bank the edition does not have, alike for every
/// command (`BadRequest`): another language than English but on NHL 2002, a play-by-play
/// category that neither the edition has nor `image` (the bank's index, when the command
/// reads sounds that are there; null for an add) holds.
void CheckRequest(const bank::Edition& edition, const Request& request,
                  const bank::IndexImage* image);
/// The same for a request of `bank` (nothing for one of no bank) in `language`, of the
/// category given as `category` (its code `categoryCode`) if any.
void CheckBankChoice(const bank::Edition& edition, std::optional<bank::BankKind> bank,
                     char language, std::optional<int> category,
                     std::optional<std::uint16_t> categoryCode, const bank::IndexImage* image);

/// Reads a bank; refuses a language the edition does not have, and an index the container
/// does not hold (naming the archive's member on NHL 2002).
ReadBank Read(platform::FileSystem& files, const bank::Edition& edition, bank::BankKind bank,
              char language);

/// The edition of the folder and the bank a request names, read.
struct RequestedBank {
  const bank::Edition& edition;
  ReadBank bank;
};
/// The bank `request` names, read after `CheckRequest`.
RequestedBank ReadRequested(platform::FileSystem& files, const Request& request);

/// "pbp" or "rink"; "play-by-play" or "rink-speech".
const char* BankWord(bank::BankKind bank);
const char* BankName(bank::BankKind bank);
/// "category N" for a category code.
std::string CategoryText(std::uint16_t code);
/// `value` as "0xNNNN".
std::string Hex16(std::uint16_t value);

/// The stored header of `sound`, or a damaged-file failure naming `shownIndex` when it does
/// not lie inside the index.
std::vector<unsigned char> StoredHeader(const ReadBank& bank, const bank::SoundListing& sound,
                                        const std::string& shownIndex);

/// When a written file reaches the disk: before its rename, or with the other files of its
/// folder at the end (`FileSystem::FlushFiles`), for the many files of an export.
enum class Flush { Now, Later };

/// Writes the file `path` whole or not at all: `fill` writes its content into a new file
/// beside it, which then replaces `path` with one rename; on any failure the new file is
/// deleted and `path` is as it was.
void WriteFile(platform::FileSystem& files, const std::string& path,
               const std::function<void(platform::FileStream&)>& fill, Flush flush = Flush::Now);
/// Writes `bytes` as the file `path`, whole or not at all.
void WriteWhole(platform::FileSystem& files, const std::string& path,
                const std::vector<unsigned char>& bytes, Flush flush = Flush::Now);
/// Writes `count` bytes of `source` from `at` as the file `path`, whole or not at all.
void CopyWhole(platform::FileSystem& files, const std::string& path, platform::FileStream& source,
               std::uint64_t at, std::uint64_t count, Flush flush = Flush::Now);

/// `folder` + "\" + `name`, or `name` alone for the current folder.
std::string PathIn(const std::string& folder, const std::string& name);

}  // namespace drevbank
