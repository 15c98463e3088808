/*
 * Carries out the file operations through Win32 calls. UTF-8 paths become UTF-16 ones in `Native`,
 * below the root if there is one, and open files become streams that own a handle and remember
 * their native path. New content is written to a file beside its destination, then flushed, closed
 * and renamed into place; `Move` and `Replace` share that order and try to reopen what they closed
 * when the rename fails. Opens and renames that meet another program's hold go through
 * `WaitUntilFree` with `busyWait_`. Operations on a stream recognise their own kind by
 * `dynamic_cast`.
 */
#include "platform/win32_file_system.h"

#include <windows.h>

#include "platform/failure.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/tracked_file_stream.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

// On failure returns INVALID_HANDLE_VALUE and leaves the reason in `GetLastError`, which the
// caller must fetch before another system call replaces it. `readable` makes a difference only for
// a writer.
HANDLE OpenHandle(const std::wstring& native, Access access, DWORD disposition,
                  bool readable = false) {
  DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Readers share with readers (drevbank serve reads a bank for several requests at once);
  // a writer shares with nobody, and nobody writes while a reader has the file. A writer
  // that is `readable` (a lock file's holder) lets readers in, never another writer.
  DWORD share = access == Access::Read || readable ? FILE_SHARE_READ : 0;
  return CreateFileW(native.c_str(), rights, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// A failed query gives 0, the same as an empty file.
std::uint64_t SizeOf(HANDLE handle) {
  LARGE_INTEGER size;
  return GetFileSizeEx(handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// Owns its handle and passes the offset of each transfer explicitly, so `position_` from the base
// class is what counts and not the system's file pointer. The native path is kept so that the file
// can be renamed, deleted or opened again after the handle is closed.
class Win32FileStream : public TrackedFileStream {
 public:
  Win32FileStream(HANDLE handle, std::string name, std::wstring native, Access access)
      : TrackedFileStream(std::move(name), SizeOf(handle)),
        handle_(handle),
        native_(std::move(native)),
        access_(access) {}
  ~Win32FileStream() override { Close(); }

  std::size_t ReadSome(void* buffer, std::size_t count) override {
    DWORD got = 0;
    OVERLAPPED at = At(position_);
    // A `size_t` count may not fit a DWORD, so one call asks for at most 1 GiB; callers must
    // expect fewer bytes than they asked for.
    DWORD ask = static_cast<DWORD>(count > (1u << 30) ? (1u << 30) : count);
    // With an explicit offset, a read at the end of the file fails with ERROR_HANDLE_EOF; that is
    // no error here but a result of 0 bytes.
    if (!ReadFile(handle_, buffer, ask, &got, &at) && GetLastError() != ERROR_HANDLE_EOF) {
      throw StreamReadError();
    }
    Advance(got);
    return got;
  }

  void Write(const void* buffer, std::size_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Goes on until everything is written: 2.5 GiB takes at least three calls, of 1, 1 and 0.5
    // GiB. Position and size advance after each call, so when a later one throws they still match
    // what was written.
    while (count > 0) {
      DWORD put = 0;
      OVERLAPPED at = At(position_);
      DWORD ask = static_cast<DWORD>(count > (1u << 30) ? (1u << 30) : count);
      // A call that succeeds but writes nothing counts as a failure, since the loop would
      // otherwise not end.
      if (!WriteFile(handle_, bytes, ask, &put, &at) || put == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
          throw DiskFull(name_, __builtin_return_address(0));
        }
        throw StreamWriteError();
      }
      bytes += put;
      count -= put;
      Advance(put);
    }
  }

  void SetSize(std::uint64_t size) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(size);
    // `SetEndOfFile` cuts or extends at the system's file pointer, so that is moved first.
    // Transfers are not disturbed, as they carry their own offsets. `position_` stays where it
    // was, even when the file shrinks below it.
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
      throw StreamWriteError();
    }
    size_ = size;
  }

  void Flush() override {
    if (!FlushFileBuffers(handle_)) throw StreamWriteError();
  }

  HANDLE handle() const { return handle_; }
  const std::wstring& native() const { return native_; }
  // May be called more than once: the handle is marked invalid, so the destructor does nothing
  // after an explicit close.
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  /// Opens the stream's file again after `Close`; false when it cannot.
  bool Reopen() {
    handle_ = OpenHandle(native_, access_, OPEN_EXISTING);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    // The path may by now name other content, as it does for the target after `Replace`, so the
    // size is asked again and reading starts from 0.
    size_ = SizeOf(handle_);
    position_ = 0;
    return true;
  }

 private:
  static OVERLAPPED At(std::uint64_t position) {
    OVERLAPPED at{};
    // The offset travels in two halves: 0x100000010 becomes `Offset` 0x10 and `OffsetHigh` 1.
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
  }

  HANDLE handle_;
  std::wstring native_;
  Access access_;
};

// Takes the error code as an argument because building the message could change `GetLastError`. A
// sharing violation gets its own exception type, so callers can tell a busy file from other
// failures.
[[noreturn]] void ThrowOpenError(std::string_view path, DWORD error) {
  const std::string start = "Cannot open file \"" + std::string(path) + "\". ";
  if (error == ERROR_SHARING_VIOLATION) {
    throw FileBusy(start + "The file is in use by another program", __builtin_return_address(0));
  }
  throw Failure("FileOpenError", start + ErrorText(error), __builtin_return_address(0));
}

// The separator stays on the result, so a leaf name can be appended directly: "C:\games\a.bin"
// gives "C:\games\", "C:a" gives "C:", and a bare "a" gives nothing.
std::wstring FolderOf(const std::wstring& native) {
  std::size_t cut = native.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? std::wstring() : native.substr(0, cut + 1);
}

}  // namespace

std::wstring Win32FileSystem::Native(std::string_view path) const {
  // A drive letter or a leading slash bypasses the root. Any other path is put below it, or left
  // to the process's current folder when the root is empty.
  bool absolute = path.size() >= 2 && (path[1] == ':' || path[0] == '\\' || path[0] == '/');
  if (root_.empty() || absolute) return Widen(path);
  return Widen(root_ + "\\" + std::string(path));
}

bool Win32FileSystem::FileExists(std::string_view path) {
  DWORD attributes = GetFileAttributesW(Native(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out before a single bit is
  // tested.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

NameKind Win32FileSystem::KindOfName(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(Native(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Only these two errors show that the name is absent. Others, such as a refused access, give
    // `Other`, so that a name which may be taken is not reported as missing.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameKind::Missing
                                                                          : NameKind::Other;
  }
  // A symbolic link, a junction or any other reparse point, dangling or not, is a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameKind::Link;
  // Must follow the link test, since a junction carries the folder attribute too.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return NameKind::Other;
  return NameKind::File;
}

bool Win32FileSystem::IsReadOnly(std::string_view path) {
  DWORD attributes = GetFileAttributesW(Native(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool Win32FileSystem::ClearReadOnly(std::string_view path) {
  std::wstring native = Native(path);
  DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // A file whose only attribute was read-only leaves 0 here; the absence of attributes is written
  // as FILE_ATTRIBUTE_NORMAL.
  return SetFileAttributesW(native.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

std::unique_ptr<FileStream> Win32FileSystem::Open(std::string_view path, Access access) {
  return OpenAs(path, access, false);
}

std::unique_ptr<FileStream> Win32FileSystem::OpenReadable(std::string_view path) {
  return OpenAs(path, Access::ReadWrite, true);
}

// Returns at most `limit` bytes from the start of the file, or nothing when it cannot be opened or
// is not a disk file. It does not wait for a busy file.
std::optional<std::string> Win32FileSystem::ReadHeld(std::string_view path, std::size_t limit) {
  // Shares writing with the holder that lets readers in; not the target of a link.
  HANDLE handle = CreateFileW(Native(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> bytes;
  // Pipes and character devices are left unread, as a read from them could block.
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    bytes.emplace(limit, '\0');
    std::size_t got = 0;
    DWORD n = 0;
    // One read may bring less than was asked, so it repeats until the limit, the end or an error;
    // what came before an error is kept.
    while (got < limit &&
           ReadFile(handle, bytes->data() + got, static_cast<DWORD>(limit - got), &n, nullptr) &&
           n > 0) {
      got += n;
    }
    bytes->resize(got);
  }
  CloseHandle(handle);
  return bytes;
}

// Waits only for a sharing violation; any other error is raised at once. Either a valid stream is
// returned or an exception leaves, never null.
std::unique_ptr<FileStream> Win32FileSystem::OpenAs(std::string_view path, Access access,
                                                    bool readable) {
  std::wstring native = Native(path);
  HANDLE handle = OpenHandle(native, access, OPEN_EXISTING, readable);
  DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (error == ERROR_SHARING_VIOLATION) {
    // The callback returns true when waiting has no more point, which covers success (error 0) as
    // well as a different failure. `handle` and `error` are captured by reference and hold the
    // last attempt's result afterwards.
    WaitUntilFree(busyWait_, std::string(path), [&] {
      handle = OpenHandle(native, access, OPEN_EXISTING, readable);
      error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      return error != ERROR_SHARING_VIOLATION;
    });
  }
  if (handle == INVALID_HANDLE_VALUE) ThrowOpenError(path, error);
  return std::make_unique<Win32FileStream>(handle, std::string(path), native, access);
}

namespace {

/// A new file named `prefix` and six random letters in `folder`, for exclusive use; null
/// when none can be made.
std::unique_ptr<FileStream> NewFileIn(const std::wstring& folder, const std::string& nameFolder,
                                      std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = RandomName(prefix);
    std::wstring native = folder + Widen(leaf);
    // CREATE_NEW fails on a name that exists, so another file is not overwritten. Only that
    // collision leads to a new random name, at most 100 times in all; other errors end the search.
    HANDLE handle = OpenHandle(native, Access::ReadWrite, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    // The stream gets two names: the native path for system calls and the caller's spelling of the
    // folder for `Name()`.
    return std::make_unique<Win32FileStream>(handle, nameFolder + leaf, native, Access::ReadWrite);
  }
  return nullptr;
}

}  // namespace

// Goes by the open stream's native path, in which the root is already applied. Being in the same
// folder lets `Replace` finish with a rename. Null for a stream of another kind.
std::unique_ptr<FileStream> Win32FileSystem::CreateTemporary(const FileStream& besides,
                                                             std::string_view prefix) {
  const auto* original = dynamic_cast<const Win32FileStream*>(&besides);
  if (original == nullptr) return nullptr;
  return NewFileIn(FolderOf(original->native()), std::string(FolderPart(original->Name())), prefix);
}

std::unique_ptr<FileStream> Win32FileSystem::CreateBeside(std::string_view path,
                                                          std::string_view prefix) {
  return NewFileIn(FolderOf(Native(path)), std::string(FolderPart(path)), prefix);
}

// After true, `file` is null and its content stands under `path`, replacing a file already there;
// after false the caller still owns the stream.
bool Win32FileSystem::Publish(std::unique_ptr<FileStream>& file, std::string_view path) {
  return Move(file, path, true);
}

bool Win32FileSystem::PublishNew(std::unique_ptr<FileStream>& file, std::string_view path) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails where the name exists.
  return Move(file, path, false);
}

bool Win32FileSystem::MoveWaiting(const std::wstring& from, const std::wstring& to,
                                  unsigned long flags, const std::string& shown) {
  if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
  // Reads the last error, so it must run straight after a failed move. Access denied counts as in
  // use because Windows reports it when the file to be replaced is open.
  auto inUse = [] {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
  };
  if (!inUse()) return false;
  bool moved = false;
  WaitUntilFree(busyWait_, shown, [&] {
    moved = MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
    // `moved` is tested first, since after a success the last error says nothing about this move.
    // An error that waiting cannot cure ends the wait too.
    return moved || !inUse();
  });
  return moved;
}

bool Win32FileSystem::Move(std::unique_ptr<FileStream>& file, std::string_view path, bool replace) {
  auto* from = dynamic_cast<Win32FileStream*>(file.get());
  if (from == nullptr) return false;
  // The content must reach the disk before the new name does; otherwise a power loss after the
  // rename could leave the final name on incomplete data.
  if (!FlushFileBuffers(from->handle())) return false;
  // A file opened without sharing cannot be renamed while open.
  from->Close();
  bool moved = MoveWaiting(from->native(), Native(path),
                           (replace ? MOVEFILE_REPLACE_EXISTING : 0) | MOVEFILE_WRITE_THROUGH,
                           std::string(path));
  if (!moved) {
    // The file is still under its old name, so the stream is opened there again and its position
    // returns to 0.
    from->Reopen();
    return false;
  }
  file.reset();
  return true;
}

bool Win32FileSystem::MakeFolder(std::string_view path) {
  std::wstring native = Native(path);
  // Creates each leading part in turn: "C:\a\b" skips "C:", then makes "C:\a" and "C:\a\b".
  // Starting at 1 keeps a leading separator from giving an empty part.
  for (std::size_t cut = native.find_first_of(L"\\/", 1);;
       cut = native.find_first_of(L"\\/", cut + 1)) {
    std::wstring part = native.substr(0, cut);
    bool drive = part.size() == 2 && part[1] == L':';
    if (!part.empty() && !drive && !CreateDirectoryW(part.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
    if (cut == std::wstring::npos) break;
  }
  // ERROR_ALREADY_EXISTS is also reported when a plain file has the name, so the end result must
  // be seen to be a folder.
  DWORD attributes = GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

/// The path the open handle's file has once every link on the way is resolved ("\\?\C:\…");
/// empty when it cannot be told.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    // On success the returned length leaves out the closing null and is smaller than the buffer.
    // Otherwise it is the size needed, and the second attempt uses a buffer of that size.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(length + 1, L'\0');
  }
  return {};
}

/// `FinalPath` of the file or folder `native`, opened without access to its data (which
/// meets no sharing mode) and following every link; empty when it cannot be told.
std::wstring FinalPathOf(const std::wstring& native) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all.
  HANDLE handle =
      CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path = FinalPath(handle);
  CloseHandle(handle);
  return path;
}

// Looks at the name itself and not at what it leads to, so a dangling link counts; a missing name
// does not.
bool IsReparsePoint(const std::wstring& native) {
  const DWORD attributes = GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

PathLinks Win32FileSystem::LinksOf(std::string_view path) {
  PathLinks links;
  // Decided from the text of the path alone, before the disk is asked.
  if (StepsOutOfFolder(path)) {
    links.leaves = true;
    return links;
  }
  // Each folder below the game folder, then the file itself; a part that is not there ends
  // the walk.
  for (std::size_t end = path.find_first_of("\\/");; end = path.find_first_of("\\/", end + 1)) {
    // For "a\b\c.bin" the parts are "a", "a\b" and the whole path, each taken below the root.
    const std::wstring part = Native(path.substr(0, end));
    if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    if (IsReparsePoint(part)) links.throughLink = true;
    if (end == std::string_view::npos) break;
  }
  // With no link on the way the path stays below the folder, so the handles that resolving needs
  // are not opened.
  if (!links.throughLink) return links;
  std::wstring inside = FinalPathOf(Native("."));
  const std::wstring target = FinalPathOf(Native(path));
  // The closing separator makes the comparison stop at a whole folder name: "C:\game\" does not
  // match the start of "C:\game2\x", as "C:\game" would.
  if (!inside.empty() && inside.back() != L'\\') inside += L'\\';
  // A folder or target that cannot be resolved counts as leaving. The length test must come before
  // the comparison, which reads `inside.size()` characters of `target`; TRUE makes it ignore case.
  links.leaves = inside.size() <= 1 || target.size() < inside.size() ||
                 CompareStringOrdinal(target.data(), static_cast<int>(inside.size()), inside.data(),
                                      static_cast<int>(inside.size()), TRUE) != CSTR_EQUAL;
  return links;
}

LinkResult Win32FileSystem::Link(std::string_view existing, std::string_view link) {
  // A symbolic link is followed: the new name is the file's, not the link's.
  std::wstring from = Native(existing);
  if (IsReparsePoint(from)) {
    from = FinalPathOf(from);
    if (from.empty()) return LinkResult::Failed;
  }
  if (CreateHardLinkW(Native(link).c_str(), from.c_str(), nullptr)) {
    return LinkResult::Linked;
  }
  // `Unsupported` tells the caller that no hard link can be had between these places or for this
  // file; other errors, such as a name already taken, are `Failed`.
  switch (GetLastError()) {
    case ERROR_INVALID_FUNCTION:  // FAT and other file systems without links
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS:
      return LinkResult::Unsupported;
    default:
      return LinkResult::Failed;
  }
}

namespace {

// Volume and file index together name the file itself, so two hard links to it give the same pair.
// The 64-bit values arrive in halves: high 1 and low 2 make 0x100000002.
std::optional<FileIdentity> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  identity.links = info.nNumberOfLinks;
  return identity;
}

}  // namespace

// Asks the open handle and not the path, so the answer is about this stream's file even if the
// name has since passed to another.
std::optional<FileIdentity> Win32FileSystem::Identify(FileStream& file) {
  auto* open = dynamic_cast<Win32FileStream*>(&file);
  if (open == nullptr) return std::nullopt;
  return IdentityOf(open->handle());
}

std::optional<FileIdentity> Win32FileSystem::IdentifyPath(std::string_view path) {
  // A handle that asks for no access to the file's data meets no sharing mode, so it opens
  // while another handle (this run's, under another name) holds the file unshared.
  HANDLE handle =
      CreateFileW(Native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Links are followed, so this is the target's identity. A folder cannot be opened with these
  // flags and gives nothing, like a missing file.
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = IdentityOf(handle);
  CloseHandle(handle);
  return identity;
}

// Makes one attempt without waiting; a file that is in use or read-only gives false.
bool Win32FileSystem::Remove(std::string_view path) {
  return DeleteFileW(Native(path).c_str()) != 0;
}

// Replaces an existing `to` and waits while either name is in use.
bool Win32FileSystem::Rename(std::string_view from, std::string_view to) {
  return MoveWaiting(Native(from), Native(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
                     std::string(to));
}

bool Win32FileSystem::FlushFolder(std::string_view) {
  // NTFS journals a folder's changes, and every rename here is made with
  // MOVEFILE_WRITE_THROUGH, which returns once it is on disk.
  return true;
}

std::optional<std::uint64_t> Win32FileSystem::FreeSpace(std::string_view path) {
  std::wstring folder = FolderOf(Native(path));
  ULARGE_INTEGER available;
  // Asks for the space available to the calling user, which a quota can make smaller than the
  // disk's free space. A null folder stands for the current one.
  if (!GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.c_str(), &available, nullptr,
                           nullptr)) {
    return std::nullopt;
  }
  return std::uint64_t{available.QuadPart};
}

// An empty list means a folder without files, while no value means that it could not be read in
// full. The names come without their folder, and subfolders are left out.
std::optional<std::vector<std::string>> Win32FileSystem::ListFiles(std::string_view path) {
  WIN32_FIND_DATAW found;
  const std::wstring folder = path.empty() ? Native(".") : Native(path);
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has no "." entry to find, so this error means no files.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>();
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      names.push_back(Narrow(found.cFileName));
    }
  } while (FindNextFileW(search, &found));
  // `FindNextFileW` returns zero both at the end and on an error; only the last error tells them
  // apart, and it must be read before `FindClose`. A partial list is dropped.
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (!complete) return std::nullopt;
  return names;
}

// Puts the replacement's file under the target's name while `target` stays the same object. After
// true, `replacement` is null and `target` reads the new content from position 0. After false both
// are still owned by the caller. An exception is raised when the target cannot be opened again,
// whether or not the move succeeded.
bool Win32FileSystem::Replace(std::unique_ptr<FileStream>& target,
                              std::unique_ptr<FileStream>& replacement) {
  auto* from = dynamic_cast<Win32FileStream*>(replacement.get());
  auto* to = dynamic_cast<Win32FileStream*>(target.get());
  if (from == nullptr || to == nullptr) return false;
  if (!FlushFileBuffers(from->handle())) return false;
  // Files opened without sharing cannot be renamed over while open.
  from->Close();
  to->Close();
  bool moved = MoveWaiting(from->native(), to->native(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, to->Name());
  if (!moved) {
    from->Reopen();
    if (!to->Reopen()) ThrowOpenError(to->Name(), GetLastError());
    return false;
  }
  replacement.reset();
  if (!to->Reopen()) ThrowOpenError(to->Name(), GetLastError());
  return true;
}

void Win32FileSystem::Discard(std::unique_ptr<FileStream> stream) noexcept {
  if (auto* file = dynamic_cast<Win32FileStream*>(stream.get())) {
    // The path is copied because the stream that owns it is destroyed next. That closes the
    // handle, which must happen first: a file open without delete sharing cannot be deleted.
    std::wstring native = file->native();
    stream.reset();
    DeleteFileW(native.c_str());
  }
}

FileSystem& SystemFileSystem() {
  static Win32FileSystem files;
  return files;
}

std::unique_ptr<FileSystem> NewFileSystem(std::string root) {
  return std::make_unique<Win32FileSystem>(std::move(root));
}

std::string CurrentFolder() {
  // With no buffer the call returns the size including the closing null, and with one the length
  // without it: 5 and then 4 for "C:\a". A second result that is not smaller means the folder
  // changed to a longer one in between, which gives an empty string.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring path(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, path.data());
  if (written == 0 || written >= length) return {};
  path.resize(written);
  return Narrow(path);
}

}  // namespace platform
