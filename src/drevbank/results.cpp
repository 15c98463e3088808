// What the results of the reading commands share: the bank they looked at.
#include "drevbank/results.h"

namespace drevbank {

using namespace drevmark;

ShownBank Shown(FileSystem& files, const Request& request, const RequestedBank& read) {
  ShownBank shown;
  shown.edition = read.edition.version;
  shown.kind = *request.bank;
  // Only NHL 2002 has a play-by-play bank per language.
  if (read.edition.version == 2002 && shown.kind == BankKind::PlayByPlay) {
    shown.language = request.language;
  }
  shown.index = read.bank.shownIndex;
  shown.audio = files.DisplayForm(read.bank.located.BankPath);
  return shown;
}

std::string EditionBankLanguageJson(const ShownBank& bank) {
  return "\"edition\":" + std::to_string(bank.edition) + ",\"bank\":\"" + BankWord(bank.kind) +
         "\",\"lang\":" +
         (bank.language ? JsonString(std::string(1, *bank.language)) : std::string("null"));
}

}  // namespace drevbank
