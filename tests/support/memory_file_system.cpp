#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace fixture {

using drevmark::FileStream;
using drevmark::SeekOrigin;

namespace {

class SharedStream : public FileStream {
 public:
  SharedStream(std::string name, MemoryFileSystem::Content content)
      : name_(std::move(name)), content_(std::move(content)) {}
  const std::string& Name() const override { return name_; }
  std::uint64_t Size() override { return content_->size(); }
  std::uint64_t Position() override { return position_; }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    position_ = drevmark::SeekTarget(position_, content_->size(), offset, origin);
    return position_;
  }
  std::size_t ReadSome(void* buffer, std::size_t count) override {
    if (position_ >= content_->size()) return 0;
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, content_->size() - position_));
    std::memcpy(buffer, content_->data() + position_, n);
    position_ += n;
    return n;
  }
  void Write(const void* buffer, std::size_t count) override {
    if (count == 0) return;
    if (position_ + count > (1u << 30)) throw drevmark::StreamWriteError();  // a full disk
    if (position_ + count > content_->size()) content_->resize(position_ + count);
    std::memcpy(content_->data() + position_, buffer, count);
    position_ += count;
  }
  void SetSize(std::uint64_t size) override { content_->resize(size); }
  void Flush() override {}

  std::string name_;
  MemoryFileSystem::Content content_;

 private:
  std::uint64_t position_ = 0;
};

}  // namespace

std::string MemoryFileSystem::Normal(std::string_view path) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  return normal;
}

void MemoryFileSystem::Put(const std::string& path, std::vector<unsigned char> bytes) {
  files_[Normal(path)] = std::make_shared<std::vector<unsigned char>>(std::move(bytes));
}

const std::vector<unsigned char>* MemoryFileSystem::Get(const std::string& path) const {
  auto it = files_.find(Normal(path));
  return it == files_.end() ? nullptr : it->second.get();
}

std::unique_ptr<FileStream> MemoryFileSystem::Open(std::string_view path, drevmark::Access) {
  auto it = files_.find(Normal(path));
  if (it == files_.end()) {
    throw drevmark::Failure("FileOpenError", "Cannot open file \"" + Normal(path) + "\"");
  }
  return std::make_unique<SharedStream>(it->first, it->second);
}

std::unique_ptr<FileStream> MemoryFileSystem::CreateTemporary(const FileStream& besides,
                                                              std::string_view prefix) {
  std::string name = Normal(besides.Name());
  std::size_t slash = name.rfind('/');
  name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
         std::string(prefix) + std::to_string(++made_);
  auto content = std::make_shared<std::vector<unsigned char>>();
  files_[name] = content;
  return std::make_unique<SharedStream>(name, content);
}

bool MemoryFileSystem::Replace(std::unique_ptr<FileStream>& target,
                               std::unique_ptr<FileStream>& replacement) {
  auto& to = dynamic_cast<SharedStream&>(*target);
  auto& from = dynamic_cast<SharedStream&>(*replacement);
  files_.erase(from.name_);
  files_[to.name_] = from.content_;
  from.name_ = to.name_;
  target = std::move(replacement);
  return true;
}

void MemoryFileSystem::Discard(std::unique_ptr<FileStream> stream) noexcept {
  if (auto* shared = dynamic_cast<SharedStream*>(stream.get())) files_.erase(shared->name_);
}

}  // namespace fixture
