/// The failure raised when a game file does not hold what its own numbers announce: the
/// tool stops before it writes anything and names the file and what is wrong with it.
#pragma once

#include <string>

#include "platform/failure.h"

namespace bank {

inline platform::Failure DamagedFile(const std::string& shownPath, const std::string& reason) {
  return platform::Failure(platform::ErrorKind::Damaged, "DamagedFileError",
                           shownPath + " is damaged: " + reason, __builtin_return_address(0));
}

}  // namespace bank
