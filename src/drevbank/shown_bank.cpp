/*
 * Reads the bank a request names and, along the way, fills in the edition, index and audio names
 * that results print; a second step writes part of them as JSON members.
 */
#include "drevbank/shown_bank.h"

#include "drevbank/bank_names.h"

namespace drevbank {

using namespace bank;
using namespace platform;

ReadBank ReadShown(FileSystem& files, const BankRequest& request, ShownBank& shown) {
  RequestedBank read = ReadRequested(files, request);
  shown.edition = read.edition.version;
  shown.kind = request.bank.kind;
  // Only an edition with several play-by-play languages names the language.
  if (read.edition.HasLanguages() && shown.kind == BankKind::PlayByPlay) {
    shown.language = request.bank.language;
  }
  shown.index = read.bank.shownIndex;
  shown.audio = files.DisplayForm(read.bank.located.BankPath);
  // `bank` is a member of a local, so returning it would copy without the move.
  return std::move(read.bank);
}

void WriteEditionBankLanguage(JsonWriter& json, const ShownBank& bank) {
  json.Member("edition", bank.edition).Member("bank", BankWord(bank.kind));
  json.Member("lang", bank.language ? std::optional(std::string(1, *bank.language)) : std::nullopt);
}

}  // namespace drevbank
