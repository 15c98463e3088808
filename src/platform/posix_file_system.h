/// The file system of a POSIX system, rooted at a folder (the game folder). Files opened
/// for writing carry an exclusive, non-blocking `flock`, so a second run cannot open them.
/// A name that does not exist as written is looked up without regard to case in a listing
/// of its folder, made once and kept while the folder's modification time stays the same,
/// with this file system's own changes noted in it: a run that writes thousands of files
/// into one folder lists it once, not once a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class PosixFileSystem : public FileSystem {
 public:
  /// `root` is the folder relative paths start from; empty for the current folder.
  explicit PosixFileSystem(std::string root = {}) : root_(std::move(root)) {}

  bool FileExists(std::string_view path) override;
  NameKind KindOfName(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  bool ClearReadOnly(std::string_view path) override;
  std::unique_ptr<FileStream> Open(std::string_view path, Access access) override;
  /// Reads without a lock (a lock file's holder holds only an advisory lock), never through
  /// a symbolic link, and without waiting on a file that is not a regular one (a FIFO).
  std::optional<std::string> ReadHeld(std::string_view path, std::size_t limit) override;
  std::unique_ptr<FileStream> CreateTemporary(const FileStream& besides,
                                              std::string_view prefix) override;
  bool Replace(std::unique_ptr<FileStream>& target,
               std::unique_ptr<FileStream>& replacement) override;
  void DeferFreeing() override { deferFreeing_ = true; }
  void FreeDeferred() noexcept override;
  std::unique_ptr<FileStream> CreateBeside(std::string_view path, std::string_view prefix) override;
  bool Publish(std::unique_ptr<FileStream>& file, std::string_view path) override;
  bool PublishNew(std::unique_ptr<FileStream>& file, std::string_view path) override;
  bool PublishLater(std::unique_ptr<FileStream>& file, std::string_view path) override;
  void WaitWhenBusy(BusyWait wait) override { busyWait_ = std::move(wait); }
  BusyWait BusyWaiting() const override { return busyWait_; }
  bool FlushFiles(std::string_view path) override;
  bool MakeFolder(std::string_view path) override;
  LinkResult Link(std::string_view existing, std::string_view link) override;
  PathLinks LinksOf(std::string_view path) override;
  std::optional<FileIdentity> Identify(FileStream& file) override;
  bool Remove(std::string_view path) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool FlushFolder(std::string_view path) override;
  std::optional<std::uint64_t> FreeSpace(std::string_view path) override;
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override;
  void Discard(std::unique_ptr<FileStream> stream) noexcept override;
  std::string DisplayForm(std::string_view path) const override;

  /// The path on disk for a path in the games' form: "\" becomes "/", and a component that
  /// does not exist as written is matched without regard to case.
  std::string Locate(std::string_view path) const;

 private:
  /// A folder's names that hold a capital letter, by their lower-case form (in the order
  /// listed), as listed when the folder had the modification time `modified` (nanoseconds) and
  /// the inode `inode`. A name in small letters alone is looked for as it is.
  struct Listing {
    std::int64_t modified = 0;
    ino_t inode = 0;
    std::unordered_map<std::string, std::vector<std::string>> names;
  };
  /// The name in the folder `folder` ("." or ending in "/") that equals `part` but for case;
  /// empty when there is none.
  /// `known` is the folder's status when the caller has just read it.
  std::string MatchIgnoringCase(const std::string& folder, std::string_view part,
                                const struct stat* known = nullptr) const;
  /// Notes in the folder's listing that this file system made (`exists`) or removed
  /// `native`.
  void Noted(const std::string& native, bool exists) const noexcept;
  /// Notes a rename of `from` to `to`: with one look at the folder's time when they share it.
  void NotedRename(const std::string& from, const std::string& to) const noexcept;
  /// `folderInfo`, when given, holds the folder's status once read (st_ino 0 until then).
  void NotedLocked(const std::string& native, bool exists, struct stat* folderInfo) const;

  std::string root_;
  BusyWait busyWait_;
  bool deferFreeing_ = false;
  std::vector<int> deferred_;        // descriptors of replaced files without a name, to be closed
  mutable std::mutex listingsLock_;  // the server looks names up from several threads
  mutable std::map<std::string, Listing> listings_;
};

}  // namespace platform
