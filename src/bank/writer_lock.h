/// One writer at a time per game folder. Every run that may change the folder — a change, an
/// undo, a compaction, a script, a change from the page, drevmark's import and rename — holds
/// the file `drevbank.lock` in the game folder open for exclusive use (an operating-system
/// lock, released by the system when the process ends, so a killed run never blocks the
/// next) from before it reads anything its change depends on until its commit and its
/// history state are done. Only the holder finishes a change an interrupted run decided and
/// removes working files other runs left, so no run removes the files of a run still at
/// work. The lock file is made under its name only where none exists, and is never removed:
/// two first runs at the same moment open the same file and take turns. A name
/// `drevbank.lock` that is no regular file is refused, never worked around. It is the one
/// lock a change takes for the folder's own files (the history has none of its own). Runs
/// that only read take no lock and change nothing. While it holds the lock, the holder's
/// note in the lock file (`writer_note.h`: its command line and the time it took the lock)
/// tells a run that waits for it which run it waits for; the holder empties it when it lets
/// go. The lock file is held so that others may read it meanwhile
/// (`FileSystem::OpenReadable`). The lock is held by a `Change` (change.h), which first
/// finishes what interrupted runs left.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "bank/writer_note.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace bank {

inline constexpr std::string_view kWriterLockPath = "drevbank.lock";

/// Another run still holds the folder's writer lock when the wait for it ends: the file
/// system's busy failure, with what the holder's note says of it (none where the holder left
/// no note that can be read: another program, an earlier version).
class WriterBusy : public platform::FileBusy {
 public:
  WriterBusy(const platform::FileBusy& busy, std::optional<WriterNote> holder)
      : FileBusy(busy.what(), busy.Address()), holder_(std::move(holder)) {}
  const std::optional<WriterNote>& Holder() const { return holder_; }

 private:
  std::optional<WriterNote> holder_;
};

/// What the note in the folder's lock file says of the run that holds it; none where it
/// holds no note or cannot be read.
std::optional<WriterNote> WriterLockHolder(platform::FileSystem& files);

/// Takes the lock, waiting as the file system's busy wait says (a `WriterBusy` failure when
/// another run still holds it), and writes its note with `command` (the run's command line,
/// as its front end shows it). Returns the held lock file; null where it cannot be made (a
/// read-only game folder, worked on without it: no run can publish a change there). A
/// `Refusal` where the lock's name is no regular file. Only a change (change.h) takes it.
std::unique_ptr<platform::FileStream> HoldWriterLock(platform::FileSystem& files,
                                                     std::string_view command);
/// Empties the note of the held `lock` (null: none held); the system lets go of the lock as
/// the file is closed.
void EmptyWriterNote(platform::FileStream* lock) noexcept;

}  // namespace bank
