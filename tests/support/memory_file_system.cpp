/*
 * Keeps files as a map from normalized path to a shared byte buffer, so linked names and open
 * streams see the same bytes. Streams report growth and flushes back to the file system, which can
 * refuse growth beyond a set room. Once TrackDurability has been called, it also records what a
 * disk would surely hold: the bytes last flushed and the names whose folder was flushed. Name
 * changes wait by folder until that flush, and CutState draws one possible state after a power cut
 * from these records.
 */
#include "support/memory_file_system.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/path_text.h"

namespace fixture {

using platform::FileStream;

namespace {

// A file of the in-memory file system; its bytes stay with the file system.
class SharedStream : public platform::MemoryStream {
 public:
  // The stream keeps a reference to its owner, so the file system must outlive it.
  SharedStream(MemoryFileSystem& owner, Content bytes, std::string name)
      : MemoryStream(std::move(bytes), std::move(name)), owner_(owner) {}
  void Write(const void* buffer, std::size_t count) override {
    const std::uint64_t end = Position() + count, size = Size();
    if (count != 0 && end > (1u << 30)) {
      throw platform::DiskFull(Name(), nullptr);  // a file no test needs
    }
    // Only bytes past the present end count as growth: writing 20 bytes at position 90 of a
    // 100-byte file asks for 10. Asking comes before writing, so a full disk leaves the file as it
    // was.
    if (end > size) owner_.Grow(Name(), end - size);
    MemoryStream::Write(buffer, count);
  }
  // Makes the bytes durable but not the name, which needs a flush of its folder.
  void Flush() override { owner_.Flushed(Shared()); }

 private:
  MemoryFileSystem& owner_;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The unit in which CutState lets a partly written file reach the disk.
constexpr std::size_t kPage = 4096;

}  // namespace

// Growth that is refused throws before anything is deducted or recorded. Without a set room every
// growth is accepted and still recorded.
void MemoryFileSystem::Grow(const std::string& file, std::uint64_t bytes) {
  if (room_) {
    if (bytes > *room_) throw platform::DiskFull(file, nullptr);
    *room_ -= bytes;
  }
  grown_.push_back(bytes);
}

// Takes the present files as wholly on disk, names and bytes. The bytes are copied because later
// writes change the shared buffer in place.
void MemoryFileSystem::TrackDurability() {
  tracking_ = true;
  durableNames_ = files_;
  pending_.clear();
  flushed_.clear();
  for (const auto& [path, content] : files_) flushed_[content.get()] = {content, *content};
}

void MemoryFileSystem::Flushed(const Content& content) {
  if (tracking_) flushed_[content.get()] = {content, *content};
}

// A change is filed under the folder of its new name, or of the old name for a removal. A move
// between folders therefore becomes durable with the flush of the destination.
void MemoryFileSystem::Changed(NameChange change) {
  if (!tracking_) return;
  pending_[FolderOf(change.to.empty() ? change.from : change.to)].push_back(std::move(change));
}

void MemoryFileSystem::FlushFolderOf(const std::string& path) {
  if (!tracking_) return;
  auto it = pending_.find(FolderOf(path));
  if (it == pending_.end()) return;
  // Changes are replayed in the order they were made. A working file created and then renamed is
  // first added under its working name, then erased and added under the final one.
  for (const NameChange& change : it->second) {
    if (!change.from.empty()) durableNames_.erase(change.from);
    if (!change.to.empty()) durableNames_[change.to] = change.content;
  }
  pending_.erase(it);
}

// What is flushed is the folder part of `path`, the text before its last slash: "a/b.idx" flushes
// "a".
bool MemoryFileSystem::FlushFolder(std::string_view path) {
  FlushFolderOf(Normal(path));
  return true;
}

bool MemoryFileSystem::Remove(std::string_view path) {
  auto it = files_.find(Normal(path));
  if (it == files_.end()) return false;
  // Recorded before the erase, which would invalidate the iterator. Until the folder is flushed, a
  // cut may bring the file back.
  Changed({it->first, std::string(), nullptr});
  files_.erase(it);
  return true;
}

// `made` maps the address of each old buffer to its new one and must cover every buffer in
// `names`, or `at` throws. File numbers and the counter for working names carry over; the room,
// the recorded growth and the durability records do not.
MemoryFileSystem MemoryFileSystem::Copy(const std::map<std::string, Content>& names,
                                        const std::map<const void*, Content>& made) const {
  MemoryFileSystem copy;
  copy.made_ = made_;
  copy.canLink_ = canLink_;
  for (const auto& [path, link] : symbolicLinks_) {
    SymbolicLinkTo copied = link;
    if (auto bytes = link.file.lock()) {
      auto fresh = made.find(bytes.get());
      // A link whose file did not make it into the copy is left pointing at nothing.
      copied.file = fresh == made.end() ? Content() : fresh->second;
    }
    copy.symbolicLinks_[path] = copied;
  }
  copy.freeSpace_ = freeSpace_;
  copy.lastNumber_ = lastNumber_;
  for (const auto& [path, content] : names) copy.files_[path] = made.at(content.get());
  for (const auto& [bytes, number] : numbers_) {
    auto known = bytes.lock();
    if (!known) continue;
    auto fresh = made.find(known.get());
    if (fresh != made.end()) copy.numbers_[fresh->second] = number;
  }
  return copy;
}

MemoryFileSystem MemoryFileSystem::CutState(std::mt19937& rng) const {
  if (!tracking_) return Clone();
  std::map<std::string, Content> names = durableNames_;
  for (const auto& [folder, changes] : pending_) {
    // Each folder keeps a leading run of its waiting changes, from none to all of them, so a later
    // change never survives without the earlier ones in that folder. Folders are drawn
    // independently.
    const std::size_t kept = rng() % (changes.size() + 1);
    for (std::size_t i = 0; i < kept; ++i) {
      if (!changes[i].from.empty()) names.erase(changes[i].from);
      if (!changes[i].to.empty()) names[changes[i].to] = changes[i].content;
    }
  }
  // Each file's bytes: as last flushed, as written, or as written up to a page and as
  // flushed after it. Names that share a file share the choice.
  std::map<const void*, Content> made;
  for (const auto& [path, content] : names) {
    Content& fresh = made[content.get()];
    if (fresh) continue;
    // A file created since tracking began and never flushed has no entry, so its old bytes count
    // as empty.
    auto durable = flushed_.find(content.get());
    const std::vector<unsigned char> empty;
    const std::vector<unsigned char>& old =
        durable == flushed_.end() ? empty : durable->second.second;
    if (old == *content) {
      fresh = std::make_shared<std::vector<unsigned char>>(*content);
      continue;
    }
    switch (rng() % 3) {
      case 0:
        fresh = std::make_shared<std::vector<unsigned char>>(old);
        break;
      case 1:
        fresh = std::make_shared<std::vector<unsigned char>>(*content);
        break;
      default: {
        // For 10000 bytes there are 3 choices: a cut at 0, 4096 or 8192. With 5000 flushed bytes
        // and a cut at 4096, the result is 4096 new bytes and the last 904 old ones; with a cut at
        // 8192 it is just the new bytes up to there.
        const std::size_t pages = content->size() / kPage + 1;
        const std::size_t cut = std::min(content->size(), (rng() % pages) * kPage);
        std::vector<unsigned char> bytes(content->begin(),
                                         content->begin() + static_cast<std::ptrdiff_t>(cut));
        if (old.size() > cut)
          bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(cut), old.end());
        fresh = std::make_shared<std::vector<unsigned char>>(std::move(bytes));
      }
    }
  }
  return Copy(names, made);
}

// Only the slashes are made alike; letter case is kept, so names that differ in case are different
// files.
std::string MemoryFileSystem::Normal(std::string_view path) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  return normal;
}

// Gives the name a new buffer, so streams already open and other names linked to the old one keep
// the old bytes. Neither the room nor the durability records are touched: call it before
// TrackDurability if the file is to count as on disk.
void MemoryFileSystem::Put(const std::string& path, std::vector<unsigned char> bytes) {
  files_[Normal(path)] = std::make_shared<std::vector<unsigned char>>(std::move(bytes));
}

// The pointer leads to the live buffer, not a copy, so later writes show through it.
const std::vector<unsigned char>* MemoryFileSystem::Get(const std::string& path) const {
  auto it = files_.find(Normal(path));
  return it == files_.end() ? nullptr : it->second.get();
}

// The access mode is ignored and nothing is locked, so one file can be open several times.
std::unique_ptr<FileStream> MemoryFileSystem::Open(std::string_view path, platform::Access) {
  auto it = files_.find(Normal(path));
  if (it == files_.end()) {
    throw platform::Failure("FileOpenError", "Cannot open file \"" + Normal(path) + "\"");
  }
  return std::make_unique<SharedStream>(*this, it->second, it->first);
}

std::unique_ptr<FileStream> MemoryFileSystem::CreateTemporary(const FileStream& besides,
                                                              std::string_view prefix) {
  return CreateBeside(besides.Name(), prefix);
}

bool MemoryFileSystem::Replace(std::unique_ptr<FileStream>& target,
                               std::unique_ptr<FileStream>& replacement) {
  auto& to = dynamic_cast<SharedStream&>(*target);
  auto& from = dynamic_cast<SharedStream&>(*replacement);
  // The bytes are flushed before the name changes, and the folder after it, so a cut once this
  // returns finds the target name with the complete new bytes.
  Flushed(from.Shared());
  files_.erase(from.Name());
  files_[to.Name()] = from.Shared();
  Changed({from.Name(), to.Name(), from.Shared()});
  FlushFolderOf(to.Name());
  // The stream takes the target's name so that a later Discard or write acts under the right one.
  // This must come before the assignment below, which destroys the stream `to` refers to.
  from.Rename(to.Name());
  target = std::move(replacement);
  return true;
}

std::unique_ptr<FileStream> MemoryFileSystem::CreateBeside(std::string_view path,
                                                           std::string_view prefix) {
  std::string name = Normal(path);
  std::size_t slash = name.rfind('/');
  // With the prefix "tmp", the first file made beside "a/b.idx" is "a/tmp1". The new name stays
  // pending until its folder is flushed.
  name = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
         std::string(prefix) + std::to_string(++made_);
  auto content = std::make_shared<std::vector<unsigned char>>();
  files_[name] = content;
  Changed({std::string(), name, content});
  return std::make_unique<SharedStream>(*this, content, name);
}

// Flushes in the same order as Replace, but takes over whatever stands at `path` and closes the
// stream instead of handing it back.
bool MemoryFileSystem::Publish(std::unique_ptr<FileStream>& file, std::string_view path) {
  auto& from = dynamic_cast<SharedStream&>(*file);
  Flushed(from.Shared());
  files_.erase(from.Name());
  files_[Normal(path)] = from.Shared();
  Changed({from.Name(), Normal(path), from.Shared()});
  FlushFolderOf(Normal(path));
  file.reset();
  return true;
}

// Folders exist only as the leading part of file names, so there is nothing to create.
bool MemoryFileSystem::MakeFolder(std::string_view) { return true; }

platform::LinkResult MemoryFileSystem::Link(std::string_view existing, std::string_view link) {
  if (!canLink_) return platform::LinkResult::Unsupported;
  auto from = files_.find(Normal(existing));
  if (from == files_.end() || files_.count(Normal(link)) != 0) {
    return platform::LinkResult::Failed;
  }
  // Both names now share one buffer. Unlike Rename, this leaves the change waiting for a folder
  // flush.
  files_[Normal(link)] = from->second;
  Changed({std::string(), Normal(link), from->second});
  return platform::LinkResult::Linked;
}

// A name that holds a file is tied to that file's present buffer, so the mark lapses once the name
// holds another one.
void MemoryFileSystem::SymbolicLink(const std::string& path, bool leaves) {
  auto file = files_.find(Normal(path));
  SymbolicLinkTo link;
  link.leaves = leaves;
  if (file != files_.end()) {
    link.file = file->second;
    link.folder = false;
  }
  symbolicLinks_[Normal(path)] = link;
}

platform::PathLinks MemoryFileSystem::LinksOf(std::string_view path) {
  platform::PathLinks links;
  if (platform::StepsOutOfFolder(path)) {
    links.leaves = true;
    return links;
  }
  const std::string normal = Normal(path);
  // Each leading part of the path is checked in turn: for "a/b/c.idx" these are "a", "a/b" and the
  // whole path.
  for (std::size_t slash = normal.find('/');; slash = normal.find('/', slash + 1)) {
    const std::string part = normal.substr(0, slash);
    auto link = symbolicLinks_.find(part);
    auto file = files_.find(part);
    // The two owner_before tests together ask whether link and name share one buffer, without
    // having to lock the weak reference. After Replace has put a new file there, they no longer
    // do.
    const bool current = link != symbolicLinks_.end() &&
                         (link->second.folder ||
                          (file != files_.end() && !link->second.file.owner_before(file->second) &&
                           !file->second.owner_before(link->second.file)));
    if (current) {
      links.throughLink = true;
      links.leaves = links.leaves || link->second.leaves;
    }
    // Without this stop, adding 1 to npos would wrap to 0 and the search would start over.
    if (slash == std::string::npos) break;
  }
  return links;
}

// Names that share a buffer share the new one as well, so links stay links in the clone.
MemoryFileSystem MemoryFileSystem::Clone() const {
  std::map<const void*, Content> made;
  for (const auto& [path, content] : files_) {
    Content& fresh = made[content.get()];
    if (!fresh) fresh = std::make_shared<std::vector<unsigned char>>(*content);
  }
  return Copy(files_, made);
}

bool MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  auto it = files_.find(Normal(from));
  if (it == files_.end()) return false;
  // Buffer and name are copied out before the erase invalidates `it`. The bytes are not flushed
  // here, so after a cut the new name may still hold older ones.
  Content content = it->second;
  const std::string name = it->first;
  files_.erase(it);
  files_[Normal(to)] = content;
  Changed({name, Normal(to), content});
  FlushFolderOf(Normal(to));
  return true;
}

std::optional<platform::FileIdentity> MemoryFileSystem::Identify(FileStream& file) {
  auto* shared = dynamic_cast<SharedStream*>(&file);
  if (shared == nullptr) return std::nullopt;
  // The number belongs to the buffer, not the name, so it survives a rename and is the same
  // through every link. The counter moves on only when a buffer is seen for the first time.
  auto [known, added] = numbers_.try_emplace(shared->Shared(), lastNumber_ + 1);
  if (added) ++lastNumber_;
  platform::FileIdentity identity;
  identity.file = known->second;
  identity.size = shared->Size();
  identity.links =
      static_cast<std::uint64_t>(std::count_if(files_.begin(), files_.end(), [&](const auto& file) {
        return file.second == shared->Shared();
      }));
  return identity;
}

platform::NameKind MemoryFileSystem::KindOfName(std::string_view path) {
  if (FileExists(path)) return platform::NameKind::File;
  // The added slash keeps "ab/x" from making "a" a folder. The first name not below "a/" in sort
  // order tells whether any file lies under it; a folder without files is Missing.
  const std::string folder = Normal(path) + "/";
  auto below = files_.lower_bound(folder);
  return below != files_.end() && below->first.compare(0, folder.size(), folder) == 0
             ? platform::NameKind::Folder
             : platform::NameKind::Missing;
}

// Gives only the files directly in the folder, sorted by name. An unknown folder gives an empty
// list, not nullopt.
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
  // A null stream or one of another kind fails the cast and is merely released.
  if (auto* shared = dynamic_cast<SharedStream*>(stream.get())) Remove(shared->Name());
}

}  // namespace fixture
