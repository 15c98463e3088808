/// A file system held in memory, for running whole imports and renames many thousand times
/// a second (the fuzz targets). Paths are compared after "\" becomes "/".
///
/// It can also tell what a power cut may leave on disk (`TrackDurability`, `CutState`),
/// as ext4 in its default mode and NTFS allow: data written to a file since its last flush
/// may be lost, wholly or from any page on; creations, renames and removals in a folder
/// since that folder's last flush may be undone, the later ones first. A rename that
/// flushes its folder (`Replace`, `Publish`, `Rename`) flushes the renamed file first.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_stream.h"

namespace fixture {

class MemoryFileSystem : public platform::FileSystem {
 public:
  using Content = platform::MemoryStream::Content;

  void Put(const std::string& path, std::vector<unsigned char> bytes);
  /// The file's bytes, or null when there is no such file.
  const std::vector<unsigned char>* Get(const std::string& path) const;
  /// A copy with bytes of its own: names that share bytes (links) still share them, and
  /// each file keeps its identity.
  MemoryFileSystem Clone() const;
  /// Every file, by normalised path.
  const std::map<std::string, Content>& Files() const { return files_; }
  /// Every file's bytes, but those whose path starts with one of `skipped` (a folder such as
  /// "drevbank.history/", whose records differ between runs that leave the same banks, or
  /// the writer lock "drevbank.lock", which the first run that may change the folder makes).
  std::map<std::string, std::vector<unsigned char>> Contents(
      std::initializer_list<std::string_view> skipped = {}) const {
    std::map<std::string, std::vector<unsigned char>> all;
    for (const auto& [path, content] : files_) {
      bool skip = false;
      for (std::string_view prefix : skipped) skip = skip || path.rfind(prefix, 0) == 0;
      if (!skip) all[path] = *content;
    }
    return all;
  }

  bool FileExists(std::string_view path) override { return Get(std::string(path)) != nullptr; }
  /// A file, else a folder where a file lies below the name (folders are not kept apart).
  platform::NameKind KindOfName(std::string_view path) override;
  bool IsReadOnly(std::string_view) override { return false; }
  bool ClearReadOnly(std::string_view) override { return true; }
  std::unique_ptr<platform::FileStream> Open(std::string_view path,
                                             platform::Access access) override;
  std::unique_ptr<platform::FileStream> CreateTemporary(const platform::FileStream& besides,
                                                        std::string_view prefix) override;
  bool Replace(std::unique_ptr<platform::FileStream>& target,
               std::unique_ptr<platform::FileStream>& replacement) override;
  std::unique_ptr<platform::FileStream> CreateBeside(std::string_view path,
                                                     std::string_view prefix) override;
  bool Publish(std::unique_ptr<platform::FileStream>& file, std::string_view path) override;
  bool MakeFolder(std::string_view path) override;
  /// A link shares the bytes of the file, as a hard link does; unless `CannotLink` was
  /// called, which makes the file system one without links (like FAT).
  platform::LinkResult Link(std::string_view existing, std::string_view link) override;
  /// What `SymbolicLink` made of the path's folders and the file itself.
  platform::PathLinks LinksOf(std::string_view path) override;
  /// Makes the folder or file `path` (a file that is there) one reached through a symbolic
  /// link, leading out of the game folder when `leaves` is set; the file's bytes stay where
  /// they are. A file replaced under its name (a rename over it) is a file of its own again,
  /// as a rename over a symbolic link replaces the link.
  void SymbolicLink(const std::string& path, bool leaves);
  /// A file's identity is a number given to its bytes when first asked, with their size.
  std::optional<platform::FileIdentity> Identify(platform::FileStream& file) override;
  bool Remove(std::string_view path) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool FlushFolder(std::string_view path) override;
  /// What `SetFreeSpace` gave: by default a terabyte.
  std::optional<std::uint64_t> FreeSpace(std::string_view) override { return freeSpace_; }
  void SetFreeSpace(std::optional<std::uint64_t> bytes) { freeSpace_ = bytes; }
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override;
  void Discard(std::unique_ptr<platform::FileStream> stream) noexcept override;
  std::string DisplayForm(std::string_view path) const override { return Normal(path); }

  /// A disk with room for `bytes` more bytes (none: no end): a write that makes a file
  /// longer than that raises a full disk, naming the file; overwriting bytes takes no room.
  void FillAfter(std::optional<std::uint64_t> bytes) { room_ = bytes; }
  /// By how many bytes each write that made a file longer did so, in order.
  const std::vector<std::uint64_t>& Grown() const { return grown_; }
  /// Called by the streams: `file` grows by `bytes`.
  void Grow(const std::string& file, std::uint64_t bytes);

  static std::string Normal(std::string_view path);
  void CannotLink() { canLink_ = false; }

  /// Counts everything there now as on disk and starts tracking what is not yet.
  void TrackDurability();
  /// One of the states a power cut now may leave, chosen by `rng`; without tracking, a
  /// copy. Each file's identity is kept.
  MemoryFileSystem CutState(std::mt19937& rng) const;
  /// Called by the streams: `content` was flushed.
  void Flushed(const Content& content);

 private:
  std::map<std::string, Content> files_;
  /// The number of each file's bytes; a weak pointer keeps its number from being reused.
  std::map<std::weak_ptr<std::vector<unsigned char>>, std::uint64_t, std::owner_less<>> numbers_;
  /// A change of a name: `content` under `to` (none: removed), `from` gone (unless empty).
  struct NameChange {
    std::string from;
    std::string to;
    Content content;
  };
  void Changed(NameChange change);
  void FlushFolderOf(const std::string& path);
  MemoryFileSystem Copy(const std::map<std::string, Content>& names,
                        const std::map<const void*, Content>& made) const;

  bool tracking_ = false;
  std::map<std::string, Content> durableNames_;
  std::map<std::string, std::vector<NameChange>> pending_;  // by folder, oldest first
  std::map<const void*, std::pair<Content, std::vector<unsigned char>>> flushed_;
  std::uint64_t lastNumber_ = 0;
  int made_ = 0;
  bool canLink_ = true;
  /// The symbolic links by path: whether each leaves the folder, and for a file the bytes
  /// it led to (none for a folder).
  struct SymbolicLinkTo {
    bool leaves = false;
    std::weak_ptr<std::vector<unsigned char>> file;
    bool folder = true;
  };
  std::map<std::string, SymbolicLinkTo> symbolicLinks_;
  std::optional<std::uint64_t> freeSpace_ = std::uint64_t{1} << 40;
  std::optional<std::uint64_t> room_;
  std::vector<std::uint64_t> grown_;
};

}  // namespace fixture
