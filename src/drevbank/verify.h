/// drevbank verify: the findings of every index checked and every recognised sound's streams
/// walked, as text or JSON.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bank/bank_check.h"
#include "drevbank/output.h"
#include "drevbank/typed_requests.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// verify: the findings of every index checked and every recognised sound's streams walked.
struct Verification {
  int edition = 0;
  std::vector<bank::Finding> findings;
  std::size_t errors = 0;  // findings that are errors
  std::size_t notes = 0;   // findings shown as information; the rest are warnings
};
Verification VerifyFolder(const VerifyRequest& request, platform::Platform& platform,
                          platform::Progress& progress);
void RenderText(const Verification& verification, Output& out);
std::string RenderJson(const Verification& verification);

}  // namespace drevbank
