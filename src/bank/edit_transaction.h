/// One edit of the game folder, all or nothing: it may change one container (an index file,
/// or the NHL 2002 archive with any of its indexes) and append to the audio banks of that
/// container's banks. The new container is written into a working file beside the old one;
/// the audio data is appended, and each bank flushed once after all its appends; then the
/// change that holds the edit (folder_change.h) makes the new container current. If anything
/// fails before that change is decided, every bank is cut back to its old length and the
/// working file is deleted, so the folder is exactly as it was. Files outside the folder (a
/// sound's `.hdr`) are the batch's to write once the change is published (folder_edit.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bank/index_image.h"
#include "bank/viv_archive.h"
#include "bank/working_copy.h"

namespace bank {

class EditTransaction {
 public:
  /// `container` is the caller's open stream on the container; after a commit it holds a
  /// stream on the new content.
  /// `prefix` begins the working copy's name (see `WorkingCopy`).
  EditTransaction(platform::FileSystem& files, std::unique_ptr<platform::FileStream>& container,
                  std::string_view prefix = kWorkingCopyPrefix)
      : copy_(files, container, prefix) {}
  ~EditTransaction() { Rollback(); }
  EditTransaction(const EditTransaction&) = delete;
  EditTransaction& operator=(const EditTransaction&) = delete;

  /// Writes the working copy: the container with each image's index replaced by the image's
  /// bytes, in one pass; on the archive (`directory` given, read whole) its head and
  /// directory follow every index's change of length. False when no working file can be
  /// made; nothing is written then.
  bool WriteContainer(std::span<const IndexImage* const> images, const VivDirectory* directory);

  /// Appends the `count` bytes of `data` from its start to the end of `bank`; `Prepare`
  /// flushes the bank.
  void AppendAudio(platform::FileStream& bank, platform::FileStream& data, std::uint64_t count);
  /// From now on the bank appended to through `from` is reached through `to` (the stream a
  /// copy of the bank that replaced it left: on some platforms another object).
  void BankMoved(const platform::FileStream* from, platform::FileStream& to);

  /// Flushes every bank appended to (a failure to is raised, and everything rolled back
  /// later); the working copy, still open, for the change that publishes it
  /// (`FolderChange::StageOpen`), which leaves it empty or releases it.
  platform::WorkingFile& Prepare();
  /// The change of the prepared working copy was decided: nothing is rolled back any more.
  void Decided() noexcept;
  /// Undoes every change made so far; nothing after a commit.
  void Rollback() noexcept;

 private:
  struct Append {
    platform::FileStream* bank;
    std::uint64_t oldSize;
  };

  WorkingCopy copy_;
  std::vector<Append> appends_;
};

}  // namespace bank
