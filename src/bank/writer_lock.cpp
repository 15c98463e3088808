#include "bank/writer_lock.h"

#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/local_time.h"
#include "platform/working_file.h"

namespace bank {

namespace {

/// Opens the lock file for exclusive use, making it first where it is missing: made beside
/// under a working name and published only where no file has its name, so two runs that
/// make it at once both end up opening the one that won. Null where it cannot be made. A
/// name that is no regular file (a symbolic link, dangling or not, a folder, a device) is
/// refused: a lock taken through it would guard another file, or none.
std::unique_ptr<platform::FileStream> OpenLock(platform::FileSystem& files) {
  const std::string path(kWriterLockPath);
  platform::NameKind kind = files.KindOfName(path);
  if (kind == platform::NameKind::Missing) {
    platform::WorkingFile made = platform::WorkingFile::Beside(files, path, kPairWorkingPrefix);
    if (made && !made.PublishNew(path)) made.Discard();  // another run made it first
    kind = files.KindOfName(path);
    if (kind == platform::NameKind::Missing) return nullptr;
  }
  if (kind != platform::NameKind::File) {
    const char* what = kind == platform::NameKind::Link     ? "a symbolic link"
                       : kind == platform::NameKind::Folder ? "a folder"
                                                            : "not a regular file";
    Problem problem = FileProblem(Problem::Kind::LockNotFile, files.DisplayForm(path));
    problem.word = what;
    problem.detail = problem.path + " is " + what +
                     ", not the lock file that keeps two runs from changing this folder at once";
    throw Refusal(problem);
  }
  try {
    return files.OpenReadable(path);
  } catch (const platform::FileBusy& busy) {
    throw WriterBusy(busy, WriterLockHolder(files));
  }
}

/// Writes the holder's note over what the lock file held. Best effort: a note that cannot
/// be written only leaves a waiting run without the holder's name.
void WriteNote(platform::FileStream* lock, std::string_view command) noexcept {
  try {
    if (lock == nullptr) return;
    const std::string text = WriterNoteText({std::string(command), platform::LocalTimeOfDay()});
    lock->Seek(0, platform::SeekOrigin::Begin);
    lock->Write(text.data(), text.size());
    lock->SetSize(text.size());
  } catch (...) {
  }
}

}  // namespace

std::optional<WriterNote> WriterLockHolder(platform::FileSystem& files) {
  const std::optional<std::string> text = files.ReadHeld(kWriterLockPath, kWriterNoteLimit);
  return text ? ParseWriterNote(*text) : std::nullopt;
}

std::unique_ptr<platform::FileStream> HoldWriterLock(platform::FileSystem& files,
                                                     std::string_view command) {
  std::unique_ptr<platform::FileStream> lock = OpenLock(files);
  WriteNote(lock.get(), command);
  return lock;
}

void EmptyWriterNote(platform::FileStream* lock) noexcept {
  try {
    if (lock != nullptr) lock->SetSize(0);
  } catch (...) {
  }
}

}  // namespace bank
