/// A file system held in memory, for running whole imports and renames many thousand times
/// a second (the fuzz targets). Paths are compared after "\" becomes "/".
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_stream.h"

namespace fixture {

class MemoryFileSystem : public drevmark::FileSystem {
 public:
  using Content = drevmark::MemoryStream::Content;

  void Put(const std::string& path, std::vector<unsigned char> bytes);
  /// The file's bytes, or null when there is no such file.
  const std::vector<unsigned char>* Get(const std::string& path) const;
  /// Every file, by normalised path.
  const std::map<std::string, Content>& Files() const { return files_; }

  bool FileExists(std::string_view path) override { return Get(std::string(path)) != nullptr; }
  bool IsReadOnly(std::string_view) override { return false; }
  bool ClearReadOnly(std::string_view) override { return true; }
  std::unique_ptr<drevmark::FileStream> Open(std::string_view path,
                                             drevmark::Access access) override;
  std::unique_ptr<drevmark::FileStream> CreateTemporary(const drevmark::FileStream& besides,
                                                        std::string_view prefix) override;
  bool Replace(std::unique_ptr<drevmark::FileStream>& target,
               std::unique_ptr<drevmark::FileStream>& replacement) override;
  std::unique_ptr<drevmark::FileStream> CreateBeside(std::string_view path,
                                                     std::string_view prefix) override;
  bool Publish(std::unique_ptr<drevmark::FileStream>& file, std::string_view path) override;
  bool MakeFolder(std::string_view path) override;
  /// A link shares the bytes of the file, as a hard link does; unless `CannotLink` was
  /// called, which makes the file system one without links (like FAT).
  drevmark::LinkResult Link(std::string_view existing, std::string_view link) override;
  /// A file's identity is a number given to its bytes when first asked, with their size.
  std::optional<drevmark::FileIdentity> Identify(drevmark::FileStream& file) override;
  bool Remove(std::string_view path) override { return files_.erase(Normal(path)) == 1; }
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override;
  void Discard(std::unique_ptr<drevmark::FileStream> stream) noexcept override;
  std::string DisplayForm(std::string_view path) const override { return Normal(path); }

  static std::string Normal(std::string_view path);
  void CannotLink() { canLink_ = false; }

 private:
  std::map<std::string, Content> files_;
  /// The number of each file's bytes; a weak pointer keeps its number from being reused.
  std::map<std::weak_ptr<std::vector<unsigned char>>, std::uint64_t, std::owner_less<>> numbers_;
  int made_ = 0;
  bool canLink_ = true;
};

}  // namespace fixture
