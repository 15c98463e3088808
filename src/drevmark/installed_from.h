/// The classic command line's registry step: on the edition that has one (NHL 2002) it
/// copies the game folder from one registry value into another before anything else is
/// looked at.
#pragma once

#include <string_view>

#include "bank/game_folder.h"
#include "platform/registry.h"

namespace drevmark {

/// Copies "Game Directory" of `key` into "Installed From", with a final backslash.
void UpdateInstalledFrom(platform::Registry& registry, std::string_view key = bank::kNhl2002Key);

}  // namespace drevmark
