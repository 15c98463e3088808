/*
 * Makes the copy that is edited in place of a container and swaps it in on commit; until then the
 * container's content is untouched.
 */
#include "bank/working_copy.h"

#include "platform/failure.h"

namespace bank {

bool HasOtherNames(platform::FileSystem& files, platform::FileStream& file) {
  // A file whose identity cannot be read counts as having no other name.
  std::optional<platform::FileIdentity> identity = files.Identify(file);
  return identity && identity->links > 1;
}

platform::WorkingFile CopyBeside(platform::FileSystem& files, platform::FileStream& file,
                                 std::uint64_t count, const std::string& shown) {
  platform::WorkingFile copy = platform::WorkingFile::BesideOpen(files, file, kWorkingCopyPrefix);
  if (!copy) {
    throw platform::Failure("FileCreateError",
                            "Unable to create a working copy of " + shown + " in its folder");
  }
  // The caller's stream may stand anywhere, and the copy must begin at byte 0.
  file.Seek(0, platform::SeekOrigin::Begin);
  copy->CopyFrom(file, count);
  return copy;
}

void WorkingCopy::Adopt(platform::WorkingFile file) { working_ = std::move(file); }

bool WorkingCopy::Commit() {
  if (!working_) return true;
  return working_.Replace(container_);
}

void WorkingCopy::Discard() noexcept { working_.Discard(); }

}  // namespace bank
