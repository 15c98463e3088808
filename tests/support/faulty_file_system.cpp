/*
 * Puts a counting layer between the tool and a real file system. Each stream handed out is wrapped
 * in a FaultyStream that shares the owner's counter, so stream and file system operations form one
 * numbered sequence. Fails is asked before the inner call, so an operation chosen to fail never
 * reaches the inner file system. Failure takes the form the interface offers: an exception from
 * Open and the streams, null or false elsewhere.
 */
#include "support/faulty_file_system.h"

#include "platform/failure.h"

namespace fixture {

using platform::FileStream;
using platform::SeekOrigin;

namespace {

platform::Failure Injected() { return platform::Failure("InjectedError", "Injected failure"); }

// Asking for the size or position and seeking are passed on uncounted. `inner` is public so that
// the file system can hand the real stream back to the inner file system. The owner is held by
// reference and must outlive the stream.
class FaultyStream : public FileStream {
 public:
  FaultyStream(std::unique_ptr<FileStream> inner, FaultyFileSystem& owner)
      : inner(std::move(inner)), owner_(owner) {}
  const std::string& Name() const override { return inner->Name(); }
  std::uint64_t Size() override { return inner->Size(); }
  std::uint64_t Position() override { return inner->Position(); }
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return inner->Seek(offset, origin);
  }
  std::size_t ReadSome(void* buffer, std::size_t count) override {
    if (owner_.Fails()) throw Injected();
    return inner->ReadSome(buffer, count);
  }
  void Write(const void* buffer, std::size_t count) override {
    if (owner_.Fails()) throw Injected();
    inner->Write(buffer, count);
  }
  void SetSize(std::uint64_t size) override {
    if (owner_.Fails()) throw Injected();
    inner->SetSize(size);
  }
  void Flush() override {
    if (owner_.Fails()) throw Injected();
    inner->Flush();
  }

  std::unique_ptr<FileStream> inner;

 private:
  FaultyFileSystem& owner_;
};

// Only streams made by this file system may come back to it; the reference cast throws
// std::bad_cast for another kind.
FaultyStream& Unwrap(FileStream& stream) { return dynamic_cast<FaultyStream&>(stream); }
FaultyStream& Unwrap(const std::unique_ptr<FileStream>& stream) { return Unwrap(*stream); }

}  // namespace

std::unique_ptr<FileStream> FaultyFileSystem::Open(std::string_view path, platform::Access access) {
  if (Fails()) throw Injected();
  return std::make_unique<FaultyStream>(inner_.Open(path, access), *this);
}

std::unique_ptr<FileStream> FaultyFileSystem::CreateTemporary(const FileStream& besides,
                                                              std::string_view prefix) {
  if (Fails()) return nullptr;
  auto file = inner_.CreateTemporary(*dynamic_cast<const FaultyStream&>(besides).inner, prefix);
  return file ? std::make_unique<FaultyStream>(std::move(file), *this) : nullptr;
}

bool FaultyFileSystem::Replace(std::unique_ptr<FileStream>& target,
                               std::unique_ptr<FileStream>& replacement) {
  if (Fails()) return false;
  FaultyStream& to = Unwrap(target);
  FaultyStream& from = Unwrap(replacement);
  // The inner call works on the streams inside the wrappers, so `target` stays the same object for
  // the caller. If it fails, neither wrapper is released.
  if (!inner_.Replace(to.inner, from.inner)) return false;
  replacement.reset();  // its file is now the target's, held by `to`
  return true;
}

std::unique_ptr<FileStream> FaultyFileSystem::CreateBeside(std::string_view path,
                                                           std::string_view prefix) {
  if (Fails()) return nullptr;
  auto file = inner_.CreateBeside(path, prefix);
  return file ? std::make_unique<FaultyStream>(std::move(file), *this) : nullptr;
}

bool FaultyFileSystem::Publish(std::unique_ptr<FileStream>& file, std::string_view path) {
  if (Fails()) return false;
  if (!inner_.Publish(Unwrap(file).inner, path)) return false;
  file.reset();
  return true;
}

bool FaultyFileSystem::MakeFolder(std::string_view path) {
  return !Fails() && inner_.MakeFolder(path);
}

std::optional<platform::FileIdentity> FaultyFileSystem::Identify(FileStream& file) {
  return inner_.Identify(*Unwrap(file).inner);
}

// Not counted as an operation. Once stopped, the inner Discard is skipped, so its clean-up does
// not happen, as after a power cut. A null stream fails the cast and is ignored.
void FaultyFileSystem::Discard(std::unique_ptr<FileStream> stream) noexcept {
  if (Stopped()) return;
  if (auto* faulty = dynamic_cast<FaultyStream*>(stream.get()))
    inner_.Discard(std::move(faulty->inner));
}

}  // namespace fixture
