/// The one way the tool reaches the disk. Paths are given in the games' own form,
/// relative to the game folder and with "\" between folder and file; each platform maps
/// them to its own form (on Linux "/" and, where a name does not exist as written, a
/// match that ignores case, since the games' own platform ignores case). Tests substitute
/// an implementation that fails a chosen operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stream.h"

namespace platform {

enum class Access { Read, ReadWrite };

/// Which file a name leads to: the volume and the file's number on it (POSIX device and
/// inode, Windows volume serial number and file index), with its size and the time of its
/// last write (in the platform's own units). A file replaced by a rename, or written to,
/// no longer has the identity it had.
/// `links` (how many names the file has) is told beside the identity and is no part of it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::uint64_t links = 1;
  /// One file, whatever its size and time now: the same volume and file number.
  bool SameFile(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.SameFile(b) && a.size == b.size && a.modified == b.modified;
  }
};

/// What a name in a folder is, told of the name itself: a symbolic link (or, on Windows, any
/// reparse point) is not followed, so a dangling one is a link too.
enum class NameKind { Missing, File, Folder, Link, Other };

/// How a path in the game folder is reached: whether one of its folders or the file itself,
/// below the game folder, is a symbolic link (or on Windows a junction or another reparse
/// point), and whether the path then leads out of the game folder. A link inside the folder
/// to a file inside it leads nowhere else; a path that is absolute or holds a ".." leaves
/// the folder, link or not, and so does a link whose target cannot be told (a link to
/// nothing).
struct PathLinks {
  bool throughLink = false;
  bool leaves = false;
};

enum class LinkResult {
  Linked,
  /// The file system cannot give a file a second name (FAT, or the two names on different
  /// volumes); a copy will have to do.
  Unsupported,
  Failed,
};

/// How long opening a file that another program holds waits for it to come free, and who
/// is told, when a wait begins, which file it waits for (as shown to users).
struct BusyWait {
  std::chrono::milliseconds limit{0};
  std::function<void(const std::string& shown)> waiting;
};

/// Tries `attempt` until it reports the file free (true), for at most `wait.limit`, telling
/// `wait.waiting` before the first pause; false when the time ran out with the file busy.
bool WaitUntilFree(const BusyWait& wait, const std::string& shown,
                   const std::function<bool()>& attempt);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// From now on `Open` waits as `wait` says for a file another program holds, and then
  /// raises a `FileBusy` failure; without a call it raises it at once.
  virtual void WaitWhenBusy(BusyWait wait) { (void)wait; }
  /// The waiting `WaitWhenBusy` set last.
  virtual BusyWait BusyWaiting() const { return {}; }

  /// Whether the path names an existing file; a folder does not count.
  virtual bool FileExists(std::string_view path) = 0;
  /// What the name `path` is (a regular file, a folder, a link, another kind such as a
  /// device), without following a link; `Missing` where nothing has that name.
  virtual NameKind KindOfName(std::string_view path) = 0;
  virtual bool IsReadOnly(std::string_view path) = 0;
  /// Clears the read-only attribute and keeps every other attribute; false on failure.
  virtual bool ClearReadOnly(std::string_view path) = 0;
  /// Opens an existing file (for writing: for exclusive use), or raises a "FileOpenError"
  /// failure; a `FileBusy` one when another program holds it.
  virtual std::unique_ptr<FileStream> Open(std::string_view path, Access access) = 0;
  /// Opens an existing file for exclusive use as `Open(path, Access::ReadWrite)` does, while
  /// letting `ReadHeld` read it meanwhile: a lock file into which its holder writes, for
  /// those that wait for it, who holds it. A program that opens the file for writing still
  /// finds it busy.
  virtual std::unique_ptr<FileStream> OpenReadable(std::string_view path) {
    return Open(path, Access::ReadWrite);
  }
  /// Up to `limit` bytes from the start of the regular file `path`, read even while another
  /// run holds it opened by `OpenReadable`, without waiting; none when it cannot be read
  /// (a file another program holds for its own use, one that is not a regular file).
  virtual std::optional<std::string> ReadHeld(std::string_view path, std::size_t limit) {
    try {
      std::unique_ptr<FileStream> file = Open(path, Access::Read);
      std::string bytes(limit, '\0');
      bytes.resize(file->ReadSome(bytes.data(), limit));
      return bytes;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  /// Creates a new, empty file whose name begins with `prefix` in the folder of
  /// `besides`, for exclusive use, with the permissions of `besides`; null when no such
  /// file can be made.
  virtual std::unique_ptr<FileStream> CreateTemporary(const FileStream& besides,
                                                      std::string_view prefix) = 0;
  /// Makes `replacement`'s content the content of `target`'s file with one rename, after
  /// flushing it to disk. On success `target` is a stream on the target's name holding the
  /// new content; on failure (false) both files are as they were.
  virtual bool Replace(std::unique_ptr<FileStream>& target,
                       std::unique_ptr<FileStream>& replacement) = 0;
  /// From now on a file whose last name `Replace` takes stays open, its space not yet given
  /// back, until `FreeDeferred`; without a call it is closed at once. For a run that ends
  /// soon: freeing a file of hundreds of megabytes takes the file system a while.
  virtual void DeferFreeing() {}
  /// Closes the files `DeferFreeing` kept: where the system allows, in a process of its own
  /// that outlives this one, so that this run ends without waiting for the space to be
  /// given back. Called as a run's last act.
  virtual void FreeDeferred() noexcept {}
  /// Creates a new, empty file in the folder of `path` whose name begins with `prefix`, for
  /// exclusive use; null when none can be made. `Publish` then gives it `path`'s name.
  virtual std::unique_ptr<FileStream> CreateBeside(std::string_view path,
                                                   std::string_view prefix) = 0;
  /// Flushes `file` (made by `CreateBeside`) to disk and renames it to `path`, replacing a
  /// file of that name, and closes it; false, with `file` unchanged, when it cannot.
  virtual bool Publish(std::unique_ptr<FileStream>& file, std::string_view path) = 0;
  /// `Publish` that never replaces a file: false, with `file` unchanged, when `path` exists
  /// (another run made it first) or the rename fails. Two runs that publish the same name at
  /// the same moment cannot both succeed.
  virtual bool PublishNew(std::unique_ptr<FileStream>& file, std::string_view path) {
    return !FileExists(path) && Publish(file, path);
  }
  /// `Publish` that leaves the flush to a later `FlushFiles`: for many files whose loss in a
  /// crash costs no game data (exported copies). The rename still happens at one instant, so
  /// a name never shows a half-written file; a platform that cannot defer flushes at once.
  virtual bool PublishLater(std::unique_ptr<FileStream>& file, std::string_view path) {
    return Publish(file, path);
  }
  /// Makes every file published with `PublishLater` into the folder `path` durable, with
  /// its name; false when it cannot.
  virtual bool FlushFiles(std::string_view /*path*/) { return true; }
  /// Creates the folder `path` and any missing folder above it; false when it cannot.
  virtual bool MakeFolder(std::string_view path) = 0;
  /// Gives the existing file `existing` the second name `link` (a hard link); `link` must
  /// not exist yet. Where `existing` is a symbolic link, the link is made to the file it
  /// leads to, never to the symbolic link itself (`Unsupported` when that file lies on
  /// another volume).
  virtual LinkResult Link(std::string_view existing, std::string_view link) = 0;
  /// How `path` is reached from the game folder (see `PathLinks`): a few calls, one for
  /// each of its folders, and where a link is met one that resolves the whole path.
  virtual PathLinks LinksOf(std::string_view path) = 0;
  /// The identity of an open file; none when the system cannot tell it.
  virtual std::optional<FileIdentity> Identify(FileStream& file) = 0;
  /// The identity of the file `path`, told even while this run holds that file open under
  /// another name (a hard link), where opening it to read would be refused on Windows; none
  /// when it cannot be told (a missing file included).
  virtual std::optional<FileIdentity> IdentifyPath(std::string_view path) {
    if (!FileExists(path)) return std::nullopt;
    std::unique_ptr<FileStream> file = Open(path, Access::Read);
    return Identify(*file);
  }
  /// Deletes the file `path`; false when it cannot (a missing file included).
  virtual bool Remove(std::string_view path) = 0;
  /// Renames the closed file `from` to `to` in the same folder, replacing a file of that
  /// name, and makes the rename durable (the folder is flushed); false, with both names as
  /// they were, when it cannot.
  virtual bool Rename(std::string_view from, std::string_view to) = 0;
  /// Makes the creations, renames and removals of files in the folder that holds `path`
  /// durable; false when it cannot.
  virtual bool FlushFolder(std::string_view path) = 0;
  /// The bytes free for this user on the volume that holds the folder of `path`; none when
  /// the system cannot tell.
  virtual std::optional<std::uint64_t> FreeSpace(std::string_view path) = 0;
  /// The names of the files in the folder `path` (not its folders; "" is the game folder);
  /// none when the folder cannot be read.
  virtual std::optional<std::vector<std::string>> ListFiles(std::string_view path) = 0;
  /// Closes and deletes a file the tool created; failures are ignored.
  virtual void Discard(std::unique_ptr<FileStream> stream) noexcept = 0;
  /// How a path is shown to the user.
  virtual std::string DisplayForm(std::string_view path) const = 0;
};

/// While it lives, `files` opens a file that another program holds at once or fails as busy,
/// without the wait `WaitWhenBusy` set; that wait is back when it ends. For looks that must
/// not hold a run up (what a run still at work holds is simply passed over).
class NoBusyWait {
 public:
  explicit NoBusyWait(FileSystem& files) : files_(files), before_(files.BusyWaiting()) {
    files_.WaitWhenBusy({});
  }
  ~NoBusyWait() { files_.WaitWhenBusy(before_); }
  NoBusyWait(const NoBusyWait&) = delete;
  NoBusyWait& operator=(const NoBusyWait&) = delete;

 private:
  FileSystem& files_;
  BusyWait before_;
};

}  // namespace platform
