#include "bank/writer_lock.h"

#include "bank/history_store.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/working_file.h"

namespace bank {

namespace {

/// Opens the lock file for exclusive use, making it first where it is missing: made beside
/// under a working name and published only where no file has its name, so two runs that
/// make it at once both end up opening the one that won. Null where it cannot be made.
std::unique_ptr<platform::FileStream> OpenLock(platform::FileSystem& files) {
  const std::string path(kWriterLockPath);
  if (!files.FileExists(path)) {
    platform::WorkingFile made = platform::WorkingFile::Beside(files, path, kPairWorkingPrefix);
    if (made && !made.PublishNew(path)) made.Discard();  // another run made it first
    if (!files.FileExists(path)) return nullptr;
  }
  return files.Open(path, platform::Access::ReadWrite);
}

/// Removes the history's files that no record counts (kept by a run that stopped before it
/// recorded its state, or whose change was never made), so none outlives the next writer.
/// Best effort: a history that cannot be tidied now is tidied by the next change that keeps
/// a state.
void TidyAnyHistory(platform::FileSystem& files) noexcept {
  try {
    if (std::unique_ptr<platform::FileStream> lock = LockHistory(files, false)) TidyHistory(files);
  } catch (...) {
  }
}

}  // namespace

FolderWriter::FolderWriter(platform::FileSystem& files)
    : lock_(OpenLock(files)), recovery_(RecoverFolder(files)) {
  TidyAnyHistory(files);
}

}  // namespace bank
