/// A file system that passes every call through to a real one and fails the K-th
/// operation that touches a file: an open, a read, a write, a resize, a flush, the
/// creation of a working file, the replacing rename, a rename by name, a link, a deletion or a
/// listing. A clean run counts the operations, so a test can make each of them fail in turn.
#pragma once

#include <memory>

#include "platform/file_system.h"

namespace fixture {

class FaultyFileSystem : public platform::FileSystem {
 public:
  /// `failAt` counts from 1; 0 never fails. With `stop`, that operation and every one after
  /// it fails and nothing more reaches the inner file system, as if the process had
  /// stopped there (a power cut: the test then looks at what the disk may hold).
  FaultyFileSystem(platform::FileSystem& inner, long failAt, bool stop = false)
      : inner_(inner), failAt_(failAt), stop_(stop) {}

  long operations() const { return count_; }
  bool failed() const { return failed_; }
  /// Counts an operation; true when this one is to fail.
  bool Fails() {
    if (++count_ == failAt_) failed_ = true;
    return count_ == failAt_ || Stopped();
  }
  bool Stopped() const { return stop_ && failed_; }

  bool FileExists(std::string_view path) override { return inner_.FileExists(path); }
  platform::NameKind KindOfName(std::string_view path) override { return inner_.KindOfName(path); }
  bool IsReadOnly(std::string_view path) override { return inner_.IsReadOnly(path); }
  bool ClearReadOnly(std::string_view path) override {
    return !Fails() && inner_.ClearReadOnly(path);
  }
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
  platform::LinkResult Link(std::string_view existing, std::string_view link) override {
    return Fails() ? platform::LinkResult::Failed : inner_.Link(existing, link);
  }
  platform::PathLinks LinksOf(std::string_view path) override { return inner_.LinksOf(path); }
  std::optional<platform::FileIdentity> Identify(platform::FileStream& file) override;
  bool Remove(std::string_view path) override { return !Fails() && inner_.Remove(path); }
  bool Rename(std::string_view from, std::string_view to) override {
    return !Fails() && inner_.Rename(from, to);
  }
  bool FlushFolder(std::string_view path) override { return !Fails() && inner_.FlushFolder(path); }
  std::optional<std::uint64_t> FreeSpace(std::string_view path) override {
    return inner_.FreeSpace(path);
  }
  std::optional<std::vector<std::string>> ListFiles(std::string_view path) override {
    if (Fails()) return std::nullopt;
    return inner_.ListFiles(path);
  }
  void Discard(std::unique_ptr<platform::FileStream> stream) noexcept override;
  std::string DisplayForm(std::string_view path) const override { return inner_.DisplayForm(path); }

 private:
  platform::FileSystem& inner_;
  long failAt_;
  bool stop_ = false;
  long count_ = 0;
  bool failed_ = false;
};

}  // namespace fixture
