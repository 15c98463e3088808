/// The game folder as a command that reads a bank finds it: the installed edition (or a
/// refusal when none is installed), the checks of what a request asks of that edition (its
/// language, its play-by-play category), and one bank read for listing, export and decoding
/// (its index in memory, its audio bank open), with the stored header of one of its sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_listing.h"
#include "bank/game_folder.h"
#include "bank/index_image.h"
#include "drevbank/command_line.h"
#include "edit/edit.h"
#include "platform/file_system.h"

namespace drevbank {

/// list: one bank, of one play-by-play category when asked.
struct BankRequest {
  bank::BankRef bank;                         // the bank and its language
  std::optional<int> category;                // the category number as given
  std::optional<std::uint16_t> categoryCode;  // and its code
};
/// The bank the line's one word names, with its --lang and --category.
BankRequest ReadBankRequest(const ArgumentLine& line);

/// info, a raw part of a sound (the page's), and the model of encode: one sound of a bank.
struct SoundRequest : BankRequest {
  std::uint16_t number = 0;
};
/// The sound the line's words BANK NUMBER name, with its --lang and --category.
SoundRequest ReadSoundRequest(const ArgumentLine& line);

/// The installed edition; a refusal when the folder holds no game.
const bank::Edition& RequireEdition(platform::FileSystem& files);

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

/// Refuses (`BadRequest`) a play-by-play category, given as `category` in a request of
/// `bank` (nothing for one of no bank), that neither the edition has nor `entries` (the
/// bank's index, read only when needed, when the command reads sounds that are there; empty
/// for an add) holds; alike for every command. The language is checked before, once
/// (`CheckLanguage`, which `Read` makes).
void CheckCategory(const bank::Edition& edition, std::optional<bank::BankKind> bank,
                   std::optional<int> category, const edit::EntriesOf& entries);

/// The refusal of sound `number` of category `code` as the model of a new sound: its header
/// is not recognised.
bank::Refusal NotAModelRefusal(std::uint16_t number, std::uint16_t code);

/// The checks of an edit that drevbank words: `CheckLanguage`, `CheckCategory`, and the
/// refusals of a model sound that is not there or not recognised.
const edit::RequestChecks& EditChecks();

/// Reads a bank; refuses a language the edition does not have, and an index the container
/// does not hold (naming the archive's member on NHL 2002).
ReadBank Read(platform::FileSystem& files, const bank::Edition& edition, bank::BankKind bank,
              char language);

/// The edition of the folder and the bank a request names, read.
struct RequestedBank {
  const bank::Edition& edition;
  ReadBank bank;
};
/// The bank `request` names, read, then its category checked by `CheckCategory`.
RequestedBank ReadRequested(platform::FileSystem& files, const BankRequest& request);

/// The stored header of `sound`, or a damaged-file failure naming `shownIndex` when it does
/// not lie inside the index.
std::vector<unsigned char> StoredHeader(const ReadBank& bank, const bank::SoundListing& sound,
                                        const std::string& shownIndex);

}  // namespace drevbank
