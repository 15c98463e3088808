/*
 * Parses the head and directory of a VIV archive into memory and works out which bytes to rewrite
 * when members change length. Both full reads and lookups by name use one walk, which a lookup
 * cuts short at its match. Updating touches no file: it edits a copy of the directory and returns
 * patches for what differs. It therefore needs a directory read to its end, since entries left
 * unread are neither moved nor patched.
 */
#include "bank/viv_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "bank/block_reader.h"
#include "bank/damaged.h"
#include "platform/byte_order.h"

namespace bank {

std::uint32_t VivHeader::ArchiveSize() const {
  return platform::GetBE32(bytes.data() + kArchiveSizeOffset);
}

void VivHeader::SetArchiveSize(std::uint32_t value) {
  platform::PutBE32(bytes.data() + kArchiveSizeOffset, value);
}

std::int32_t VivHeader::DirectoryCount() const {
  return static_cast<std::int32_t>(platform::GetBE32(bytes.data() + kDirectoryCountOffset));
}

std::vector<unsigned char> VivEntry::Encode() const {
  std::vector<unsigned char> record(Length(), 0);
  platform::PutBE32(record.data() + kMemberOffsetOffset, MemberOffset);
  platform::PutBE32(record.data() + kMemberSizeOffset, MemberSize);
  // The buffer starts zeroed and is one byte longer than the numbers and name, so the closing zero
  // is already there: "ab" gives 11 bytes.
  std::memcpy(record.data() + kMemberNameOffset, MemberName.data(), MemberName.size());
  return record;
}

VivDirectory ReadVivDirectory(platform::FileStream& archive, const std::string& shownPath,
                              const std::string* stopAtName) {
  BlockReader reader(archive);
  VivDirectory directory;
  const unsigned char* head = reader.Bytes(0, kVivHeaderSize);
  if (head == nullptr) throw DamagedFile(shownPath, "it is shorter than the archive head");
  std::memcpy(directory.header.bytes.data(), head, kVivHeaderSize);

  std::int32_t count = directory.header.DirectoryCount();
  std::uint64_t position = kVivHeaderSize;
  // The directory must end before the first member's data begins.
  std::uint64_t firstData = std::numeric_limits<std::uint64_t>::max();
  // The count is signed, so zero or a negative number gives an empty directory.
  for (std::int32_t i = 0; i < count; ++i) {
    const unsigned char* window = reader.Bytes(position, kVivWindowSize);
    if (window == nullptr) {
      throw DamagedFile(shownPath, "its directory runs past the end of the archive");
    }
    VivEntry entry;
    entry.position = position;
    entry.MemberOffset = platform::GetBE32(window + VivEntry::kMemberOffsetOffset);
    entry.MemberSize = platform::GetBE32(window + VivEntry::kMemberSizeOffset);
    const char* name = reinterpret_cast<const char*>(window + VivEntry::kMemberNameOffset);
    // The name stops at its zero byte or after 50 bytes, which keeps the scan inside the window (8
    // + 50 = 58).
    entry.MemberName.assign(name, strnlen(name, kVivNameMax));
    // Empty members have no data to run into, so their offsets set no bound.
    if (entry.MemberSize > 0) firstData = std::min<std::uint64_t>(firstData, entry.MemberOffset);
    // The bound includes this entry's own member. A first entry with a five-letter name ends at 16
    // + 14 = 30, so data at 30 passes and data at 29 is refused.
    if (position + entry.Length() > firstData) {
      throw DamagedFile(shownPath, "its directory runs into the data of its members");
    }
    position += entry.Length();
    // Compared before the move below, which may empty the entry's name.
    bool found = stopAtName != nullptr && entry.MemberName == *stopAtName;
    directory.entries.push_back(std::move(entry));
    if (found) break;
  }
  return directory;
}

std::optional<VivEntry> LocateIndex(platform::FileStream& archive, const std::string& name,
                                    const std::string& shownPath) {
  VivDirectory directory = ReadVivDirectory(archive, shownPath, &name);
  // The walk ends at the first match, so only the last entry can be the one sought.
  if (directory.entries.empty() || directory.entries.back().MemberName != name) return {};
  return directory.entries.back();
}

std::vector<BytePatch> UpdateVivDirectory(const VivDirectory& directory, std::uint32_t indexBase,
                                          std::uint32_t growth) {
  return UpdateVivDirectory(directory, std::vector<MemberResize>{{indexBase, growth}});
}

std::vector<BytePatch> UpdateVivDirectory(const VivDirectory& directory,
                                          std::vector<MemberResize> resizes) {
  // With members at 100 and 200 growing by 10 and 20, the one at 200 grows first and then moves to
  // 210. In the other order it would already be at 210, and its own change would no longer find
  // it.
  std::sort(resizes.begin(), resizes.end(),
            [](const MemberResize& a, const MemberResize& b) { return a.indexBase > b.indexBase; });
  VivDirectory after = directory;
  for (const MemberResize& resize : resizes) {
    after.header.SetArchiveSize(after.header.ArchiveSize() + resize.growth);
    for (VivEntry& entry : after.entries) {
      if (entry.MemberOffset == resize.indexBase) {
        entry.MemberSize += resize.growth;
      } else if (entry.MemberOffset > resize.indexBase) {
        entry.MemberOffset += resize.growth;
      }
    }
  }
  std::vector<BytePatch> patches;
  // The head is always patched, even when no entry changed.
  patches.push_back({0, {after.header.bytes.begin(), after.header.bytes.end()}});
  for (std::size_t i = 0; i < after.entries.size(); ++i) {
    const VivEntry& was = directory.entries[i];
    const VivEntry& now = after.entries[i];
    if (now.MemberOffset != was.MemberOffset || now.MemberSize != was.MemberSize) {
      // Names never change here, so the new record exactly covers the old one.
      patches.push_back({now.position, now.Encode()});
    }
  }
  return patches;
}

}  // namespace bank
