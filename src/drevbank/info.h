/// drevbank info: what a sound holds, its group header and each variation's stream, as text
/// or JSON.
#pragma once

#include <string>

#include "drevbank/output.h"
#include "drevbank/requested_bank.h"
#include "drevbank/shown_bank.h"
#include "drevbank/sound_view.h"
#include "platform/platform.h"

namespace drevbank {

/// info: one sound seen through its content.
struct SoundInfo {
  ShownBank bank;
  SoundView view;
};
SoundInfo InfoOf(const SoundRequest& request, platform::Platform& platform);
void RenderText(const SoundInfo& info, Output& out);
std::string RenderJson(const SoundInfo& info);
/// drevbank info: parsed by `ReadSoundRequest`.
int Info(const SoundRequest& request, const RunOptions& options, platform::Platform& platform,
         Output& out);

}  // namespace drevbank
