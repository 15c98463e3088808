/// The banks of the game folder as the page shows them, a tab each.
#pragma once

#include <string>
#include <vector>

#include "bank/game_folder.h"
#include "platform/file_system.h"

namespace drevbank {

/// The banks of the game folder, one per tab of the page: on NHL 2002 the play-by-play
/// bank per language whose index is in the archive, then rink speech.
struct BankTabs {
  struct Tab {
    bank::BankKind kind;
    char language;
    const char* title;
  };
  int edition = 0;
  std::string folder;      // the game folder, as the page shows it
  bool languages = false;  // a play-by-play bank per language: its requests name theirs
  std::vector<Tab> tabs;
};
BankTabs FolderBanks(platform::FileSystem& files, std::string folder);
std::string RenderJson(const BankTabs& banks);

}  // namespace drevbank
