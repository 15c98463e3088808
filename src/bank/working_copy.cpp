#include "bank/working_copy.h"

namespace bank {

void WorkingCopy::Adopt(platform::WorkingFile file) { working_ = std::move(file); }

bool WorkingCopy::Commit() {
  if (!working_) return true;
  return working_.Replace(container_);
}

void WorkingCopy::Discard() noexcept { working_.Discard(); }

}  // namespace bank
