#include "bank/working_copy.h"

namespace drevmark {

void WorkingCopy::Adopt(std::unique_ptr<FileStream> file) {
  Discard();
  working_ = std::move(file);
}

bool WorkingCopy::Commit() {
  if (!working_) return true;
  return files_.Replace(container_, working_);
}

void WorkingCopy::Discard() noexcept {
  if (working_) files_.Discard(std::move(working_));
}

}  // namespace drevmark
