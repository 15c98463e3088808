#include "platform/posix_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/failure.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/tracked_file_stream.h"

namespace drevmark {

namespace {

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
    if (::fdatasync(fd_) != 0) throw StreamWriteError();
  }

  void CopyFrom(FileStream& source, std::uint64_t count) override {
    auto* from = dynamic_cast<PosixFileStream*>(&source);
    if (from == nullptr || !kernelCopy_) return FileStream::CopyFrom(source, count);
    loff_t in = static_cast<loff_t>(from->position_), out = static_cast<loff_t>(position_);
    std::uint64_t done = 0;
    while (done < count) {
      std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1u << 30));
      ssize_t n = ::copy_file_range(from->fd_, &in, fd_, &out, step, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
           errno == EBADF)) {
        // This file system cannot copy in the kernel: copy through a buffer.
        kernelCopy_ = false;
        return FileStream::CopyFrom(source, count);
      }
      if (n < 0) throw StreamWriteError();
      if (n == 0) throw StreamReadError();  // the source ended early
      done += static_cast<std::uint64_t>(n);
      from->Advance(static_cast<std::uint64_t>(n));
      Advance(static_cast<std::uint64_t>(n));
    }
    StartWriteBack(position_ - count, count);
  }

  /// Starts writing a large copied range to disk now, so the flush before the commit has
  /// less left to wait for.
  void StartWriteBack(std::uint64_t from, std::uint64_t count) {
    if (count >= kCopyBlockSize) {
      ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(count),
                        SYNC_FILE_RANGE_WRITE);
    }
  }

  int fd() const { return fd_; }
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

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string Folder(const std::string& native) {
  std::size_t slash = native.rfind('/');
  return slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
}

Failure OpenError(std::string_view path, int error) {
  std::string reason =
      error == EWOULDBLOCK ? "The file is in use by another program" : std::string(strerror(error));
  return Failure("FileOpenError", "Cannot open file \"" + std::string(path) + "\". " + reason,
                 __builtin_return_address(0));
}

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
        std::string match;
        if (DIR* dir = ::opendir(found.empty() ? "." : found.c_str())) {
          while (struct dirent* entry = ::readdir(dir)) {
            if (SameIgnoringCase(entry->d_name, part)) {
              match = entry->d_name;
              break;
            }
          }
          ::closedir(dir);
        }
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

bool PosixFileSystem::FileExists(std::string_view path) {
  struct stat info;
  return ::stat(Locate(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
  std::string native = Locate(path);
  std::string shown = DisplayForm(path);
  int fd = ::open(native.c_str(), (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) throw OpenError(shown, errno);
  // Only a regular file is a game file: a folder or a device is refused.
  struct stat info;
  int error = ::fstat(fd, &info) != 0 ? errno
              : S_ISREG(info.st_mode) ? 0
              : S_ISDIR(info.st_mode) ? EISDIR
                                      : EINVAL;
  if (error != 0) {
    ::close(fd);
    throw OpenError(shown, error);
  }
  if (access == Access::ReadWrite && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    ::close(fd);
    throw OpenError(shown, error);
  }
  return std::make_unique<PosixFileStream>(fd, std::string(path), native,
                                           static_cast<std::uint64_t>(info.st_size));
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
  return NewFileIn(Folder(original->native()), std::string(FolderPart(original->Name())), prefix,
                   mode);
}

std::unique_ptr<FileStream> PosixFileSystem::CreateBeside(std::string_view path,
                                                          std::string_view prefix) {
  return NewFileIn(Folder(Locate(path)), std::string(FolderPart(path)), prefix, 0644);
}

namespace {

/// Flushes `from` and renames it to `native` with one rename, then makes the rename
/// durable; false, with both names as they were, when the flush or the rename fails.
bool RenameDurably(PosixFileStream& from, const std::string& native) {
  if (::fdatasync(from.fd()) != 0) return false;
  if (::rename(from.native().c_str(), native.c_str()) != 0) return false;
  // The content is already on disk, so a failure here leaves either the old or the new
  // file under the name.
  int dir = ::open(Folder(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

bool PosixFileSystem::Publish(std::unique_ptr<FileStream>& file, std::string_view path) {
  auto* from = dynamic_cast<PosixFileStream*>(file.get());
  if (from == nullptr || !RenameDurably(*from, Locate(path))) return false;
  file.reset();
  return true;
}

bool PosixFileSystem::MakeFolder(std::string_view path) {
  std::string native = Locate(path);
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    std::string part = native.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

LinkResult PosixFileSystem::Link(std::string_view existing, std::string_view link) {
  if (::link(Locate(existing).c_str(), Locate(link).c_str()) == 0) return LinkResult::Linked;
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

std::optional<FileIdentity> PosixFileSystem::Identify(FileStream& file) {
  auto* open = dynamic_cast<PosixFileStream*>(&file);
  struct stat info;
  if (open == nullptr || ::fstat(open->fd(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.file = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modified = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

bool PosixFileSystem::Remove(std::string_view path) { return ::unlink(Locate(path).c_str()) == 0; }

std::optional<std::vector<std::string>> PosixFileSystem::ListFiles(std::string_view path) {
  const std::string native = Locate(path);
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
  from->Rename(to->Name(), to->native());
  target = std::move(replacement);
  return true;
}

void PosixFileSystem::Discard(std::unique_ptr<FileStream> stream) noexcept {
  if (auto* file = dynamic_cast<PosixFileStream*>(stream.get())) {
    std::string native = file->native();
    stream.reset();
    ::unlink(native.c_str());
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

Registry& SystemRegistry() { return EmptyRegistry(); }

std::unique_ptr<FileSystem> NewFileSystem(std::string root) {
  return std::make_unique<PosixFileSystem>(std::move(root));
}

}  // namespace drevmark
