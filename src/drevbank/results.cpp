// What the results of the reading commands share (the bank they looked at), and the banks of
// the folder as the page shows them.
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

BankTabs FolderBanks(FileSystem& files, std::string folder) {
  const Edition& edition = RequireEdition(files);
  BankTabs banks;
  banks.edition = edition.version;
  banks.folder = std::move(folder);
  std::vector<BankTabs::Tab> tabs;
  if (edition.version == 2002) {
    tabs = {{BankKind::PlayByPlay, 'e', "Play-by-play (English)"},
            {BankKind::PlayByPlay, 'g', "Play-by-play (German)"}};
  } else {
    tabs = {{BankKind::PlayByPlay, 'e', "Play-by-play"}};
  }
  tabs.push_back({BankKind::RinkSpeech, 'e', "Rink speech"});
  for (const BankTabs::Tab& tab : tabs) {
    if (tab.language == 'g') {
      // The German index is only there in a German installation.
      try {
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
  std::string json = "{\"edition\":" + std::to_string(banks.edition) +
                     ",\"folder\":" + JsonString(banks.folder) + ",\"banks\":[";
  for (std::size_t i = 0; i < banks.tabs.size(); ++i) {
    const BankTabs::Tab& tab = banks.tabs[i];
    json += i ? "," : "";
    json += std::string("{\"bank\":\"") + BankWord(tab.kind) + "\",\"lang\":\"" + tab.language +
            "\",\"title\":" + JsonString(tab.title) + "}";
  }
  return json + "]}";
}

}  // namespace drevbank
