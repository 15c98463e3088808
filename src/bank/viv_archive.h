/// The VIV archive that holds the NHL 2002 sound indexes: a 16-byte head (`VivHeader`),
/// then a directory of `VivEntry` records naming each member with its big-endian offset and
/// size. `LocateIndex` finds the index member; `UpdateVivDirectory` brings the head and
/// directory up to date after index members have grown or shrunk.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/byte_patch.h"
#include "platform/file_stream.h"

namespace bank {

inline constexpr std::uint32_t kVivHeaderSize = 16;
/// Each directory entry is read through a window of this many bytes: two numbers and up
/// to 50 bytes of name.
inline constexpr std::uint32_t kVivWindowSize = 58;
inline constexpr std::uint32_t kVivNameMax = 50;

struct VivHeader {
  static constexpr int kArchiveSizeOffset = 4;
  static constexpr int kDirectoryCountOffset = 8;

  std::array<unsigned char, kVivHeaderSize> bytes{};
  std::uint32_t ArchiveSize() const;
  void SetArchiveSize(std::uint32_t value);
  std::int32_t DirectoryCount() const;
};

struct VivEntry {
  static constexpr int kMemberOffsetOffset = 0;
  static constexpr int kMemberSizeOffset = 4;
  static constexpr int kMemberNameOffset = 8;

  std::uint64_t position = 0;  // where the record begins in the archive
  std::uint32_t MemberOffset = 0;
  std::uint32_t MemberSize = 0;
  std::string MemberName;

  /// The record's length on disk: the two numbers, the name and its zero byte.
  std::uint32_t Length() const { return 9 + static_cast<std::uint32_t>(MemberName.size()); }
  /// The record as written back: numbers in big-endian form, the name, a zero byte.
  std::vector<unsigned char> Encode() const;
};

struct VivDirectory {
  VivHeader header;
  std::vector<VivEntry> entries;
};

/// Reads the head and walks the directory, stopping after the entry named `name` when
/// `name` is given; raises a damaged-file failure when the directory runs past the end
/// of the archive or into its members' data. `shownPath` names the archive in messages.
VivDirectory ReadVivDirectory(platform::FileStream& archive, const std::string& shownPath,
                              const std::string* stopAtName = nullptr);

/// The member named exactly `name` (case-sensitive), or nothing.
std::optional<VivEntry> LocateIndex(platform::FileStream& archive, const std::string& name,
                                    const std::string& shownPath);

/// The changes to the head and directory after the member at `indexBase` grew by `growth`
/// bytes: the archive size grows, that member's size grows, every member behind it moves.
/// Entries of members before it are not rewritten. The arithmetic is 32-bit, so a member
/// that shrank by n bytes grew by 2^32 − n.
std::vector<BytePatch> UpdateVivDirectory(const VivDirectory& directory, std::uint32_t indexBase,
                                          std::uint32_t growth);

/// One member's change of length.
struct MemberResize {
  std::uint32_t indexBase = 0;  // where the member begins before any change
  std::uint32_t growth = 0;     // 32-bit, as above
};

/// The same for several members changed at once: each change is applied in turn, the member
/// furthest into the archive first, so every `indexBase` is still where the member begins
/// when its change is applied. Only the head and entries that change are written.
std::vector<BytePatch> UpdateVivDirectory(const VivDirectory& directory,
                                          std::vector<MemberResize> resizes);

}  // namespace bank
