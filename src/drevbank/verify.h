/// drevbank verify: the findings of every index checked and every recognised sound's streams
/// walked, as text or JSON.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bank/bank_check.h"
#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// verify: one bank, or none for every bank of the edition; `all` shows every finding as the
/// check makes it (a sound header's number from before a rename as a warning).
struct VerifyRequest {
  std::optional<bank::BankRef> only;
  bool all = false;
};
VerifyRequest ParseVerify(const ArgumentLine& line);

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
int Verify(const VerifyRequest& request, const RunOptions& options, platform::Platform& platform,
           Output& out);

}  // namespace drevbank
