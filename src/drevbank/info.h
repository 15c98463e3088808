/// drevbank info: what a sound holds, its group header and each variation's stream, as text
/// or JSON.
#pragma once

#include <string>

#include "drevbank/output.h"
#include "drevbank/shown_bank.h"
#include "drevbank/sound_view.h"
#include "drevbank/typed_requests.h"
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

}  // namespace drevbank
