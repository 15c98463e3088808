/// The file system of a POSIX system, rooted at a folder (the game folder). Files opened
/// for writing carry an exclusive, non-blocking `flock`, so a second run cannot open them.
#pragma once

#include "platform/file_system.h"

namespace drevmark {

class PosixFileSystem : public FileSystem {
 public:
  /// `root` is the folder relative paths start from; empty for the current folder.
  explicit PosixFileSystem(std::string root = {}) : root_(std::move(root)) {}

  bool FileExists(std::string_view path) override;
  bool IsReadOnly(std::string_view path) override;
  bool ClearReadOnly(std::string_view path) override;
  std::unique_ptr<FileStream> Open(std::string_view path, Access access) override;
  std::unique_ptr<FileStream> CreateTemporary(const FileStream& besides,
                                              std::string_view prefix) override;
  bool Replace(std::unique_ptr<FileStream>& target,
               std::unique_ptr<FileStream>& replacement) override;
  std::unique_ptr<FileStream> CreateBeside(std::string_view path, std::string_view prefix) override;
  bool Publish(std::unique_ptr<FileStream>& file, std::string_view path) override;
  bool MakeFolder(std::string_view path) override;
  LinkResult Link(std::string_view existing, std::string_view link) override;
  std::optional<FileIdentity> Identify(FileStream& file) override;
  bool Remove(std::string_view path) override;
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override;
  void Discard(std::unique_ptr<FileStream> stream) noexcept override;
  std::string DisplayForm(std::string_view path) const override;

  /// The path on disk for a path in the games' form: "\" becomes "/", and a component that
  /// does not exist as written is matched without regard to case.
  std::string Locate(std::string_view path) const;

 private:
  std::string root_;
};

}  // namespace drevmark
