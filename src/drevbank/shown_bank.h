/// The bank a reading command (list, info) looked at, as its results name it: the edition,
/// the bank and its language, its index and audio bank as users see them.
#pragma once

#include <optional>
#include <string>

#include "bank/game_folder.h"
#include "drevbank/json_writer.h"
#include "drevbank/requested_bank.h"
#include "platform/file_system.h"

namespace drevbank {

/// The bank a reading command looked at, as its results name it.
struct ShownBank {
  int edition = 0;
  bank::BankKind kind = bank::BankKind::PlayByPlay;
  std::optional<char> language;  // shown only where the edition has a bank per language
  std::string index;             // the index, as users see it named
  std::string audio;             // the audio bank
};
/// The bank `request` names, read (see `ReadRequested`), and in `shown` how results name it.
ReadBank ReadShown(platform::FileSystem& files, const BankRequest& request, ShownBank& shown);
/// Its JSON members "edition", "bank" and "lang" (`null` but on NHL 2002).
void WriteEditionBankLanguage(JsonWriter& json, const ShownBank& bank);

}  // namespace drevbank
