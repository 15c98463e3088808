/*
 * Lists the banks the game folder's edition declares and writes the list as JSON. FolderBanks
 * walks the edition's banks in their own order, leaves out a German one whose index cannot be
 * read, and fills a BankTabs; RenderJson turns that into one object whose "banks" array keeps the
 * same order.
 */
#include "drevbank/folder_banks.h"

#include "drevbank/bank_names.h"
#include "drevbank/json_writer.h"
#include "drevbank/requested_bank.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// The title of a bank's tab on the page.
const char* TabTitle(const Edition& edition, const BankRef& ref) {
  if (ref.kind == BankKind::RinkSpeech) return "Rink speech";
  if (!edition.HasLanguages()) return "Play-by-play";
  return ref.language == 'g' ? "Play-by-play (German)" : "Play-by-play (English)";
}

}  // namespace

BankTabs FolderBanks(FileSystem& files, std::string folder) {
  const Edition& edition = RequireEdition(files);
  BankTabs banks;
  banks.edition = edition.version;
  banks.folder = std::move(folder);
  banks.languages = edition.HasLanguages();
  for (const BankRef& ref : edition.Banks()) {
    const BankTabs::Tab tab{ref.kind, ref.language, TabTitle(edition, ref)};
    if (ref.language == 'g') {
      // The German index is only there in a German installation.
      try {
        // The result is not used: reading is only the test, and an exception drops this tab while
        // the rest are still listed. Banks in other languages are added without being read here.
        Read(files, edition, tab.kind, tab.language);
      } catch (const std::exception&) {
        continue;
      }
    }
    banks.tabs.push_back(tab);
  }
  return banks;
}

std::string RenderJson(const BankTabs& banks) {
  JsonWriter json;
  json.BeginObject().Member("edition", banks.edition).Member("folder", banks.folder);
  json.Member("languages", banks.languages).Key("banks").BeginArray();
  for (const BankTabs::Tab& tab : banks.tabs) {
    json.BeginObject().Member("bank", BankWord(tab.kind));
    json.Member("lang", std::string(1, tab.language)).Member("title", tab.title).EndObject();
  }
  json.EndArray().EndObject();
  return json.Text();
}

}  // namespace drevbank
