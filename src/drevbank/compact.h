/// drevbank compact: the space of audio data no sound refers to any more given back, a bank
/// at a time.
#pragma once

#include <functional>

#include "bank/change.h"
#include "drevbank/change_text.h"
#include "drevbank/typed_requests.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// compact: each bank compacted (or with --dry-run, what compacting it would free) is a
/// change of its own, reported as it is made, so what was done before a later bank failed
/// is still shown.
void CompactRequested(bank::Change& change, const CompactRequest& request,
                      platform::Platform& platform, platform::Progress& progress,
                      const std::function<void(const ChangeReport&)>& each);

}  // namespace drevbank
