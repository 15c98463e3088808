/// What the commands share about the game folder: the edition (or a refusal when none is
/// installed), one bank read for listing, export and decoding (its index in memory, its
/// audio bank open), the names of banks and categories as printed, and writing a file whole
/// (beside it, then renamed) so an interrupted export never leaves half a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bank/bank_listing.h"
#include "bank/folder_edit.h"
#include "bank/game_folder.h"
#include "bank/index_image.h"
#include "platform/file_system.h"

namespace drevbank {

/// The installed edition; a refusal when the folder holds no game.
const drevmark::Edition& RequireEdition(drevmark::FileSystem& files);

/// One bank read for listing, export or decoding.
struct ReadBank {
  drevmark::BankFiles located;
  drevmark::IndexImage image;
  std::unique_ptr<drevmark::FileStream> audio;
  std::string shownIndex;  // the index as users see it named
};

ReadBank Read(drevmark::FileSystem& files, const drevmark::Edition& edition,
              drevmark::BankKind bank, char language);

/// The edition of the folder and the bank a request names, read.
struct RequestedBank {
  const drevmark::Edition& edition;
  ReadBank bank;
};
RequestedBank ReadRequested(drevmark::FileSystem& files, drevmark::BankKind bank, char language);

/// "pbp" or "rink"; "play-by-play" or "rink-speech".
const char* BankWord(drevmark::BankKind bank);
const char* BankName(drevmark::BankKind bank);
/// "category N" for a category code.
std::string CategoryText(std::uint16_t code);
/// `value` as "0xNNNN".
std::string Hex16(std::uint16_t value);

/// The stored header of `sound`, or a damaged-file failure naming `shownIndex` when it does
/// not lie inside the index.
std::vector<unsigned char> StoredHeader(const ReadBank& bank, const drevmark::SoundListing& sound,
                                        const std::string& shownIndex);

/// Writes the file `path` whole or not at all: `fill` writes its content into a new file
/// beside it, which then replaces `path` with one rename; on any failure the new file is
/// deleted and `path` is as it was.
void WriteFile(drevmark::FileSystem& files, const std::string& path,
               const std::function<void(drevmark::FileStream&)>& fill);
/// Writes `bytes` as the file `path`, whole or not at all.
void WriteWhole(drevmark::FileSystem& files, const std::string& path,
                const std::vector<unsigned char>& bytes);
/// Writes `count` bytes of `source` from `at` as the file `path`, whole or not at all.
void CopyWhole(drevmark::FileSystem& files, const std::string& path, drevmark::FileStream& source,
               std::uint64_t at, std::uint64_t count);

/// `folder` + "\" + `name`, or `name` alone for the current folder.
std::string PathIn(const std::string& folder, const std::string& name);

}  // namespace drevbank
