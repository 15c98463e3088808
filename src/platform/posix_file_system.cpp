#include "platform/posix_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/posix_deferred_close.h"
#include "platform/tracked_file_stream.h"

namespace platform {

namespace {

/// The piece a large copy is made in, each started on its way to disk as the next is copied.
constexpr std::uint64_t kWriteBackPiece = std::uint64_t{8} << 20;

class PosixFileStream : public TrackedFileStream {
 public:
  PosixFileStream(int fd, std::string name, std::string native, std::uint64_t size)
      : TrackedFileStream(std::move(name), size), fd_(fd), native_(std::move(native)) {}
  ~PosixFileStream() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t ReadSome(void* buffer, std::size_t count) override {
    for (;;) {
      ssize_t n = ::pread(fd_, buffer, count, static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw StreamReadError();
      Advance(static_cast<std::uint64_t>(n));
      return static_cast<std::size_t>(n);
    }
  }

  void Write(const void* buffer, std::size_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
      ssize_t n = ::pwrite(fd_, bytes, count, static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ENOSPC) throw DiskFull(name_, __builtin_return_address(0));
      if (n <= 0) throw StreamWriteError();
      bytes += n;
      count -= static_cast<std::size_t>(n);
      Advance(static_cast<std::uint64_t>(n));
    }
  }

  void SetSize(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw StreamWriteError();
    size_ = size;
  }

  void Flush() override {
    // The data and what is needed to read it back (the size); other metadata can wait.
    if (::fdatasync(fd_) != 0) {
      if (errno == ENOSPC) throw DiskFull(name_, __builtin_return_address(0));
      throw StreamWriteError();
    }
  }

  /// Copies in the kernel, in pieces; once a piece is copied, writing the piece before it to
  /// disk is started (not waited for), so the disk writes while the next piece is copied
  /// and the flush before the commit finds little left. A hint on the whole range after the
  /// copy would block for as long as the copy itself, with nothing to overlap.
  void CopyFrom(FileStream& source, std::uint64_t count) override {
    auto* from = dynamic_cast<PosixFileStream*>(&source);
    if (from == nullptr || !kernelCopy_) return FileStream::CopyFrom(source, count);
    loff_t in = static_cast<loff_t>(from->position_), out = static_cast<loff_t>(position_);
    const std::uint64_t start = position_;
    std::uint64_t done = 0, started = 0;  // copied, and handed to the disk
    while (done < count) {
      std::size_t step =
          static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kWriteBackPiece));
      ssize_t n = ::copy_file_range(from->fd_, &in, fd_, &out, step, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
           errno == EBADF)) {
        // This file system cannot copy in the kernel: copy through a buffer.
        kernelCopy_ = false;
        return FileStream::CopyFrom(source, count);
      }
      if (n < 0 && errno == ENOSPC) throw DiskFull(name_, __builtin_return_address(0));
      if (n < 0) throw StreamWriteError();
      if (n == 0) throw StreamReadError();  // the source ended early
      done += static_cast<std::uint64_t>(n);
      from->Advance(static_cast<std::uint64_t>(n));
      Advance(static_cast<std::uint64_t>(n));
      if (done - started >= 2 * kWriteBackPiece) {
        StartWriteBack(start + started, kWriteBackPiece);
        started += kWriteBackPiece;
      }
    }
    StartWriteBack(start + started, count - started);
  }

  /// Starts writing a copied range of at least a copy block to disk now.
  void StartWriteBack(std::uint64_t from, std::uint64_t count) {
    if (count >= kCopyBlockSize) {
      ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(count),
                        SYNC_FILE_RANGE_WRITE);
    }
  }

  int fd() const { return fd_; }
  /// Hands the descriptor over: the stream no longer closes it.
  int TakeFd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  const std::string& native() const { return native_; }
  void Rename(std::string name, std::string native) {
    name_ = std::move(name);
    native_ = std::move(native);
  }

 private:
  int fd_;
  std::string native_;
  bool kernelCopy_ = true;
};

std::string Folder(const std::string& native) {
  std::size_t slash = native.rfind('/');
  return slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
}

[[noreturn]] void ThrowOpenError(std::string_view path, int error) {
  const std::string start = "Cannot open file \"" + std::string(path) + "\". ";
  if (error == EWOULDBLOCK) {
    throw FileBusy(start + "The file is in use by another program", __builtin_return_address(0));
  }
  throw Failure("FileOpenError", start + strerror(error), __builtin_return_address(0));
}

/// 0 once `fd` is locked for exclusive use, else the error.
int LockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

}  // namespace

std::string PosixFileSystem::Locate(std::string_view path) const {
  std::string found;
  std::size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    found.push_back('/');
    start = 1;
  } else if (!root_.empty()) {
    found.append(root_).push_back('/');
  }
  // Most names exist as written, or lie in a folder that does: one or two calls find them.
  std::string written = found;
  for (char c : path.substr(start)) written.push_back(c == '\\' ? '/' : c);
  struct stat known;
  if (::lstat(written.c_str(), &known) == 0) return written;
  const std::size_t slash = written.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : written.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? written : written.substr(slash + 1);
  if (!leaf.empty() && ::stat(folder.c_str(), &known) == 0 && S_ISDIR(known.st_mode)) {
    const std::string match = MatchIgnoringCase(folder, leaf, &known);
    return match.empty() ? written : (slash == std::string::npos ? "" : folder) + match;
  }
  bool matching = true;  // false once a component is missing: the rest is kept as written
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    bool last = end == path.size();
    if (!part.empty()) {
      std::string candidate = found + std::string(part);
      struct stat info;
      if (matching && ::lstat(candidate.c_str(), &info) != 0) {
        std::string match = MatchIgnoringCase(found.empty() ? "." : found, part);
        if (match.empty()) {
          matching = false;
        } else {
          candidate = found + match;
        }
      }
      found = candidate;
      if (!last) found += '/';
    }
    start = end + 1;
  }
  return found;
}

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

bool HasCapital(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::int64_t ModifiedOf(const struct stat& info) {
  return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

std::string PosixFileSystem::MatchIgnoringCase(const std::string& folder, std::string_view part,
                                               const struct stat* known) const {
  struct stat info;
  if (known != nullptr) {
    info = *known;
  } else if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return {};
  }
  std::lock_guard<std::mutex> hold(listingsLock_);
  auto cached = listings_.find(folder);
  if (cached == listings_.end() || cached->second.modified != ModifiedOf(info) ||
      cached->second.inode != info.st_ino) {
    // Listed after the time was read: a change made while listing shows as a newer time.
    Listing listing;
    listing.modified = ModifiedOf(info);
    listing.inode = info.st_ino;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return {};
    while (struct dirent* entry = ::readdir(dir)) {
      if (HasCapital(entry->d_name))
        listing.names[Lower(entry->d_name)].emplace_back(entry->d_name);
    }
    ::closedir(dir);
    cached = listings_.insert_or_assign(folder, std::move(listing)).first;
  }
  // Only names with a capital letter are listed, so that a folder of many names written in
  // small letters (an export's) costs no memory: `part`, missing as written, may be such a
  // name written otherwise, which is looked for as it is. Of several names that differ only
  // in case, the one in small letters is found, else the first listed.
  const std::string lower = Lower(part);
  if (lower != part) {
    struct stat status;
    if (::lstat((folder == "." ? lower : folder + lower).c_str(), &status) == 0) return lower;
  }
  auto name = cached->second.names.find(lower);
  return name == cached->second.names.end() ? std::string() : name->second.front();
}

void PosixFileSystem::Noted(const std::string& native, bool exists) const noexcept {
  std::lock_guard<std::mutex> hold(listingsLock_);
  try {
    NotedLocked(native, exists, nullptr);
  } catch (...) {
    listings_.clear();  // listed again when next needed
  }
}

void PosixFileSystem::NotedRename(const std::string& from, const std::string& to) const noexcept {
  std::lock_guard<std::mutex> hold(listingsLock_);
  try {
    // One look at the folder's time serves both names when they share it.
    struct stat info = {};
    NotedLocked(from, false, &info);
    NotedLocked(to, true, Folder(from) == Folder(to) ? &info : nullptr);
  } catch (...) {
    listings_.clear();
  }
}

void PosixFileSystem::NotedLocked(const std::string& native, bool exists,
                                  struct stat* folderInfo) const {
  const std::string folder = Folder(native);
  auto known = listings_.find(folder);
  if (known == listings_.end()) return;
  struct stat read;
  struct stat& info = folderInfo ? *folderInfo : read;
  if ((folderInfo == nullptr || info.st_ino == 0) && ::stat(folder.c_str(), &info) != 0) {
    listings_.erase(known);
    return;
  }
  // The folder's new time is this change's; a change by another program at the very same
  // moment could hide behind it, which costs only a match that ignores case.
  const std::string leaf = native.substr(native.rfind('/') + 1);
  if (HasCapital(leaf)) {
    std::vector<std::string>& alike = known->second.names[Lower(leaf)];
    auto listed = std::find(alike.begin(), alike.end(), leaf);
    if (exists && listed == alike.end()) alike.push_back(leaf);
    if (!exists && listed != alike.end()) alike.erase(listed);
    if (alike.empty()) known->second.names.erase(Lower(leaf));
  }
  known->second.modified = ModifiedOf(info);
}

bool PosixFileSystem::FileExists(std::string_view path) {
  struct stat info;
  return ::stat(Locate(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

NameKind PosixFileSystem::KindOfName(std::string_view path) {
  struct stat info;
  if (::lstat(Locate(path).c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? NameKind::Missing : NameKind::Other;
  }
  return S_ISREG(info.st_mode)   ? NameKind::File
         : S_ISDIR(info.st_mode) ? NameKind::Folder
         : S_ISLNK(info.st_mode) ? NameKind::Link
                                 : NameKind::Other;
}

bool PosixFileSystem::IsReadOnly(std::string_view path) {
  struct stat info;
  return ::stat(Locate(path).c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool PosixFileSystem::ClearReadOnly(std::string_view path) {
  std::string native = Locate(path);
  struct stat info;
  if (::stat(native.c_str(), &info) != 0) return false;
  return ::chmod(native.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

std::unique_ptr<FileStream> PosixFileSystem::Open(std::string_view path, Access access) {
  std::string shown = DisplayForm(path);
  bool told = false;  // the wait is said once, however often the file is opened again
  for (int attempt = 0;; ++attempt) {
    std::string native = Locate(path);
    // Opened without waiting: a FIFO or a device put under a game file's or a kept file's
    // name (a folder from elsewhere) would otherwise hold the run in `open` until a writer
    // came. Once the file is known to be a regular one, its reads and writes wait as usual.
    int fd = ::open(native.c_str(),
                    (access == Access::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(shown, errno);
    // Only a regular file is a game file: a folder or a device is refused.
    struct stat info;
    int error = ::fstat(fd, &info) != 0 ? errno
                : S_ISREG(info.st_mode) ? 0
                : S_ISDIR(info.st_mode) ? EISDIR
                                        : EINVAL;
    if (error == 0 && ::fcntl(fd, F_SETFL, 0) != 0) error = errno;
    if (error == 0 && access == Access::ReadWrite) {
      error = LockExclusive(fd);
      if (error == EWOULDBLOCK) {
        BusyWait wait = busyWait_;
        if (told) wait.waiting = nullptr;
        told = true;
        WaitUntilFree(wait, shown, [&] { return (error = LockExclusive(fd)) != EWOULDBLOCK; });
      }
    }
    if (error == 0 && access == Access::ReadWrite) {
      // The lock is on the file that was opened. A run that held it may have replaced the
      // file under the name meanwhile (a rename): then the lock guards a file no longer
      // there, and the name is opened again, so the change is made on what the name holds.
      struct stat named;
      if (::fstat(fd, &info) == 0 &&
          (::stat(native.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
           named.st_ino != info.st_ino) &&
          attempt < 1000) {
        ::close(fd);
        continue;
      }
    }
    if (error != 0) {
      ::close(fd);
      ThrowOpenError(shown, error);
    }
    return std::make_unique<PosixFileStream>(fd, std::string(path), native,
                                             static_cast<std::uint64_t>(info.st_size));
  }
}

std::optional<std::string> PosixFileSystem::ReadHeld(std::string_view path, std::size_t limit) {
  const int fd = ::open(Locate(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.emplace(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
      const ssize_t n = ::read(fd, bytes->data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
  }
  ::close(fd);
  return bytes;
}

namespace {

/// A new file named `prefix` and six random letters in the folder `folder` (ending in "/",
/// or "." for the current folder), locked for exclusive use; null when none can be made.
std::unique_ptr<FileStream> NewFileIn(const std::string& folder, const std::string& nameFolder,
                                      std::string_view prefix, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = RandomName(prefix);
    std::string native = (folder == "." ? std::string() : folder) + leaf;
    int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      ::unlink(native.c_str());
      return nullptr;
    }
    return std::make_unique<PosixFileStream>(fd, nameFolder + leaf, native, 0);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<FileStream> PosixFileSystem::CreateTemporary(const FileStream& besides,
                                                             std::string_view prefix) {
  const auto* original = dynamic_cast<const PosixFileStream*>(&besides);
  if (original == nullptr) return nullptr;
  struct stat info;
  mode_t mode = ::fstat(original->fd(), &info) == 0 ? (info.st_mode & 0777) : 0644;
  std::unique_ptr<FileStream> made = NewFileIn(
      Folder(original->native()), std::string(FolderPart(original->Name())), prefix, mode);
  if (made) Noted(static_cast<PosixFileStream&>(*made).native(), true);
  return made;
}

std::unique_ptr<FileStream> PosixFileSystem::CreateBeside(std::string_view path,
                                                          std::string_view prefix) {
  // Only the folder is looked for: one call finds it where it exists as written, whether or
  // not the file does.
  const std::string_view folder = FolderPart(path);
  const std::string native = folder.empty() ? (root_.empty() ? "." : root_ + "/") : Locate(folder);
  std::unique_ptr<FileStream> made = NewFileIn(native, std::string(folder), prefix, 0644);
  if (made) Noted(static_cast<PosixFileStream&>(*made).native(), true);
  return made;
}

namespace {

/// Renames `from` to `native` with one rename; with `durably`, flushes it first and makes
/// the rename durable after. False, with both names as they were, when the flush or the
/// rename fails.
/// Makes a rename into the folder of `native` durable. The content is already on disk, so a
/// failure here leaves either the old or the new file under the name.
void FlushFolderOf(const std::string& native) {
  int dir = ::open(Folder(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool RenameDurably(PosixFileStream& from, const std::string& native, bool durably = true) {
  if (durably && ::fdatasync(from.fd()) != 0) return false;
  if (::rename(from.native().c_str(), native.c_str()) != 0) return false;
  if (durably) FlushFolderOf(native);
  return true;
}

}  // namespace

bool PosixFileSystem::Publish(std::unique_ptr<FileStream>& file, std::string_view path) {
  auto* from = dynamic_cast<PosixFileStream*>(file.get());
  const std::string native = Locate(path);
  if (from == nullptr || !RenameDurably(*from, native)) return false;
  NotedRename(from->native(), native);
  file.reset();
  return true;
}

bool PosixFileSystem::PublishNew(std::unique_ptr<FileStream>& file, std::string_view path) {
  auto* from = dynamic_cast<PosixFileStream*>(file.get());
  const std::string native = Locate(path);
  if (from == nullptr || ::fdatasync(from->fd()) != 0) return false;
  // Renamed only where no file has the name, in one step.
  if (::renameat2(AT_FDCWD, from->native().c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) !=
      0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename so: a link fails as well when the name exists.
    if (::link(from->native().c_str(), native.c_str()) != 0) return false;
    ::unlink(from->native().c_str());
  }
  FlushFolderOf(native);
  NotedRename(from->native(), native);
  file.reset();
  return true;
}

bool PosixFileSystem::PublishLater(std::unique_ptr<FileStream>& file, std::string_view path) {
  auto* from = dynamic_cast<PosixFileStream*>(file.get());
  const std::string native = Locate(path);
  if (from == nullptr || !RenameDurably(*from, native, false)) return false;
  NotedRename(from->native(), native);
  file.reset();
  return true;
}

bool PosixFileSystem::FlushFiles(std::string_view path) {
  // One flush of the folder's file system writes every file and name at once, as `sync`
  // does after `cp`: far less than a flush of each file.
  int dir = ::open(Locate(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool flushed = ::syncfs(dir) == 0;
  ::close(dir);
  return flushed;
}

bool PosixFileSystem::MakeFolder(std::string_view path) {
  std::string native = Locate(path);
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    std::string part = native.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (!part.empty()) Noted(part, true);
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

LinkResult PosixFileSystem::Link(std::string_view existing, std::string_view link) {
  const std::string native = Locate(link);
  // A symbolic link is followed: the new name is the file's, not the symbolic link's.
  if (::linkat(AT_FDCWD, Locate(existing).c_str(), AT_FDCWD, native.c_str(), AT_SYMLINK_FOLLOW) ==
      0) {
    Noted(native, true);
    return LinkResult::Linked;
  }
  switch (errno) {
    case EPERM:  // FAT and other file systems without links
    case EXDEV:
    case EOPNOTSUPP:
    case ENOSYS:
    case EMLINK:
      return LinkResult::Unsupported;
    default:
      return LinkResult::Failed;
  }
}

PathLinks PosixFileSystem::LinksOf(std::string_view path) {
  PathLinks links;
  if (StepsOutOfFolder(path)) {
    links.leaves = true;
    return links;
  }
  const std::string native = Locate(path);
  const std::string root = root_.empty() ? std::string(".") : root_;
  // Each folder below the game folder, then the file itself; a part that is not there ends
  // the walk (nothing below it is reached at all).
  const std::size_t below = root_.empty() ? 0 : root_.size() + 1;
  for (std::size_t slash = native.find('/', below);; slash = native.find('/', slash + 1)) {
    const std::string part = native.substr(0, slash);
    struct stat info;
    if (part.size() > below) {
      if (::lstat(part.c_str(), &info) != 0) break;
      if (S_ISLNK(info.st_mode)) links.throughLink = true;
    }
    if (slash == std::string::npos) break;
  }
  if (!links.throughLink) return links;
  // Where the links lead: the resolved path must lie in the resolved game folder.
  char* folder = ::realpath(root.c_str(), nullptr);
  char* target = ::realpath(native.c_str(), nullptr);
  std::string inside = folder ? std::string(folder) : std::string();
  if (!inside.empty() && inside.back() != '/') inside += '/';
  links.leaves = !folder || !target || std::string_view(target).substr(0, inside.size()) != inside;
  std::free(folder);
  std::free(target);
  return links;
}

std::optional<FileIdentity> PosixFileSystem::Identify(FileStream& file) {
  auto* open = dynamic_cast<PosixFileStream*>(&file);
  struct stat info;
  if (open == nullptr || ::fstat(open->fd(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modified = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  identity.links = static_cast<std::uint64_t>(info.st_nlink);
  return identity;
}

bool PosixFileSystem::Remove(std::string_view path) {
  const std::string native = Locate(path);
  if (::unlink(native.c_str()) != 0) return false;
  Noted(native, false);
  return true;
}

bool PosixFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::string native = Locate(to);
  if (::rename(Locate(from).c_str(), native.c_str()) != 0) return false;
  // The rename is made; a failed flush leaves it to the system to write it back later.
  FlushFolder(to);
  return true;
}

bool PosixFileSystem::FlushFolder(std::string_view path) {
  int dir = ::open(Folder(Locate(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool flushed = ::fsync(dir) == 0;
  ::close(dir);
  return flushed;
}

std::optional<std::uint64_t> PosixFileSystem::FreeSpace(std::string_view path) {
  struct statvfs info;
  if (::statvfs(Folder(Locate(path)).c_str(), &info) != 0) return std::nullopt;
  return std::uint64_t{info.f_bavail} * info.f_frsize;
}

std::optional<std::vector<std::string>> PosixFileSystem::ListFiles(std::string_view path) {
  const std::string native = path.empty() ? (root_.empty() ? "." : root_) : Locate(path);
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(dir)) {
    bool file = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      file = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(info.st_mode);
    }
    if (file) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

bool PosixFileSystem::Replace(std::unique_ptr<FileStream>& target,
                              std::unique_ptr<FileStream>& replacement) {
  auto* from = dynamic_cast<PosixFileStream*>(replacement.get());
  auto* to = dynamic_cast<PosixFileStream*>(target.get());
  if (from == nullptr || to == nullptr || !RenameDurably(*from, to->native())) return false;
  Noted(from->native(), false);
  from->Rename(to->Name(), to->native());
  struct stat status;
  if (deferFreeing_ && ::fstat(to->fd(), &status) == 0 && status.st_nlink == 0) {
    deferred_.push_back(to->TakeFd());
  }
  target = std::move(replacement);
  return true;
}

void PosixFileSystem::FreeDeferred() noexcept {
  CloseAfterExit(deferred_);
  deferred_.clear();
}

void PosixFileSystem::Discard(std::unique_ptr<FileStream> stream) noexcept {
  if (auto* file = dynamic_cast<PosixFileStream*>(stream.get())) {
    std::string native = file->native();
    stream.reset();
    ::unlink(native.c_str());
    Noted(native, false);
  }
}

std::string PosixFileSystem::DisplayForm(std::string_view path) const {
  std::string shown(path);
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
}

FileSystem& SystemFileSystem() {
  static PosixFileSystem files;
  return files;
}

std::unique_ptr<FileSystem> NewFileSystem(std::string root) {
  return std::make_unique<PosixFileSystem>(std::move(root));
}

std::string CurrentFolder() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  path.resize(strlen(path.c_str()));
  return path;
}

}  // namespace platform
