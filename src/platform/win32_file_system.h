/// The file system of Windows, rooted at a folder (the game folder). Every file is opened
/// for writing without sharing, so no other program can open a file while the tool writes
/// it; a lock file's holder (`OpenReadable`) shares reading only.
#pragma once

#include "platform/file_system.h"

namespace platform {

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(std::string root = {}) : root_(std::move(root)) {}

  bool FileExists(std::string_view path) override;
  NameKind KindOfName(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  bool ClearReadOnly(std::string_view path) override;
  std::unique_ptr<FileStream> Open(std::string_view path, Access access) override;
  std::unique_ptr<FileStream> OpenReadable(std::string_view path) override;
  std::optional<std::string> ReadHeld(std::string_view path, std::size_t limit) override;
  std::unique_ptr<FileStream> CreateTemporary(const FileStream& besides,
                                              std::string_view prefix) override;
  bool Replace(std::unique_ptr<FileStream>& target,
               std::unique_ptr<FileStream>& replacement) override;
  std::unique_ptr<FileStream> CreateBeside(std::string_view path, std::string_view prefix) override;
  bool Publish(std::unique_ptr<FileStream>& file, std::string_view path) override;
  bool PublishNew(std::unique_ptr<FileStream>& file, std::string_view path) override;
  void WaitWhenBusy(BusyWait wait) override { busyWait_ = std::move(wait); }
  BusyWait BusyWaiting() const override { return busyWait_; }
  bool MakeFolder(std::string_view path) override;
  LinkResult Link(std::string_view existing, std::string_view link) override;
  PathLinks LinksOf(std::string_view path) override;
  std::optional<FileIdentity> Identify(FileStream& file) override;
  std::optional<FileIdentity> IdentifyPath(std::string_view path) override;
  bool Remove(std::string_view path) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool FlushFolder(std::string_view path) override;
  std::optional<std::uint64_t> FreeSpace(std::string_view path) override;
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override;
  void Discard(std::unique_ptr<FileStream> stream) noexcept override;
  std::string DisplayForm(std::string_view path) const override { return std::string(path); }

 private:
  std::wstring Native(std::string_view path) const;
  /// `Open`, or `OpenReadable` where `readable`.
  std::unique_ptr<FileStream> OpenAs(std::string_view path, Access access, bool readable);
  /// Publishes `file` as `path`, over a file of that name when `replace` is set.
  bool Move(std::unique_ptr<FileStream>& file, std::string_view path, bool replace);
  /// MoveFileExW with `flags`; while the target is open in another program (a reader that
  /// shares it only for reading, which a rename over it must wait for), it is tried again as
  /// the busy wait says. False when it cannot be made.
  bool MoveWaiting(const std::wstring& from, const std::wstring& to, unsigned long flags,
                   const std::string& shown);
  std::string root_;
  BusyWait busyWait_;
};

}  // namespace platform
