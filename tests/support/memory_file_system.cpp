#include "support/memory_file_system.h"

#include <algorithm>

#include "platform/failure.h"

namespace fixture {

using drevmark::FileStream;

namespace {

// A file of the in-memory file system; its bytes stay with the file system.
class SharedStream : public drevmark::MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  void Write(const void* buffer, std::size_t count) override {
    if (count != 0 && Position() + count > (1u << 30)) {
      throw drevmark::StreamWriteError();  // a full disk
    }
    MemoryStream::Write(buffer, count);
  }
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
  return std::make_unique<SharedStream>(it->second, it->first);
}

std::unique_ptr<FileStream> MemoryFileSystem::CreateTemporary(const FileStream& besides,
                                                              std::string_view prefix) {
  return CreateBeside(besides.Name(), prefix);
}

bool MemoryFileSystem::Replace(std::unique_ptr<FileStream>& target,
                               std::unique_ptr<FileStream>& replacement) {
  auto& to = dynamic_cast<SharedStream&>(*target);
  auto& from = dynamic_cast<SharedStream&>(*replacement);
  files_.erase(from.Name());
  files_[to.Name()] = from.Shared();
  from.Rename(to.Name());
  target = std::move(replacement);
  return true;
}

std::unique_ptr<FileStream> MemoryFileSystem::CreateBeside(std::string_view path,
                                                           std::string_view prefix) {
  std::string name = Normal(path);
  std::size_t slash = name.rfind('/');
  name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
         std::string(prefix) + std::to_string(++made_);
  auto content = std::make_shared<std::vector<unsigned char>>();
  files_[name] = content;
  return std::make_unique<SharedStream>(content, name);
}

bool MemoryFileSystem::Publish(std::unique_ptr<FileStream>& file, std::string_view path) {
  auto& from = dynamic_cast<SharedStream&>(*file);
  files_.erase(from.Name());
  files_[Normal(path)] = from.Shared();
  file.reset();
  return true;
}

bool MemoryFileSystem::MakeFolder(std::string_view) { return true; }

drevmark::LinkResult MemoryFileSystem::Link(std::string_view existing, std::string_view link) {
  if (!canLink_) return drevmark::LinkResult::Unsupported;
  auto from = files_.find(Normal(existing));
  if (from == files_.end() || files_.count(Normal(link)) != 0) {
    return drevmark::LinkResult::Failed;
  }
  files_[Normal(link)] = from->second;
  return drevmark::LinkResult::Linked;
}

std::optional<drevmark::FileIdentity> MemoryFileSystem::Identify(FileStream& file) {
  auto* shared = dynamic_cast<SharedStream*>(&file);
  if (shared == nullptr) return std::nullopt;
  auto [known, added] = numbers_.try_emplace(shared->Shared(), numbers_.size() + 1);
  drevmark::FileIdentity identity;
  identity.file = known->second;
  identity.size = shared->Size();
  return identity;
}

std::optional<std::vector<std::string>> MemoryFileSystem::ListFiles(std::string_view path) {
  std::string folder = Normal(path);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  for (const auto& [name, content] : files_) {
    if (name.compare(0, folder.size(), folder) == 0 &&
        name.find('/', folder.size()) == std::string::npos) {
      names.push_back(name.substr(folder.size()));
    }
  }
  return names;
}

void MemoryFileSystem::Discard(std::unique_ptr<FileStream> stream) noexcept {
  if (auto* shared = dynamic_cast<SharedStream*>(stream.get())) files_.erase(shared->Name());
}

}  // namespace fixture
