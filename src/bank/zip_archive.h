/// The ZIP container of a mod package, read and written by the engine: local headers, the
/// central directory and its end record, CRC-32, stored and deflate entries (through zlib),
/// without ZIP64 (what would need it is refused). Every record's layout is written once here,
/// with its offsets, and read and written through the little-endian helpers.
///
/// `ZipReader` works from the central directory: it reads the end record and the directory,
/// refuses at once what the directory shows is wrong (see `zip_problem.h` and `zip_names.h`:
/// names, links, encryption, methods, limits, overlaps), and reads an entry's data only on
/// demand, through the one stream it was given, checking the local header against the
/// directory and the data against the sizes and CRC-32 while it inflates, never allocating by
/// what a header says. `ZipWriter` writes entries to a stream one after the other, each
/// deflated unless stored keeps it smaller or within the ratio limit, and the directory at
/// the end; it refuses what the reader would refuse, so a package it wrote reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bank/block_reader.h"
#include "bank/zip_problem.h"
#include "platform/file_stream.h"

namespace bank {

/// What a package may hold. The defaults are a package's; tests give smaller ones.
struct ZipLimits {
  std::uint64_t totalSize = std::uint64_t{1} << 30;    // all entries unpacked
  std::uint64_t entrySize = std::uint64_t{256} << 20;  // one entry unpacked
  std::uint32_t ratio = 200;                           // unpacked over packed bytes, at most
  std::uint32_t entries = 100000;
};

/// The local file header before each entry's data; its name and extra field follow.
struct ZipLocalHeader {
  static constexpr std::uint32_t kSignature = 0x04034B50;
  static constexpr std::size_t kSize = 30;
  static constexpr int kSignatureOffset = 0;
  static constexpr int kVersionNeededOffset = 4;
  static constexpr int kFlagsOffset = 6;
  static constexpr int kMethodOffset = 8;
  static constexpr int kTimeOffset = 10;
  static constexpr int kDateOffset = 12;
  static constexpr int kCrcOffset = 14;
  static constexpr int kPackedSizeOffset = 18;
  static constexpr int kSizeOffset = 22;
  static constexpr int kNameLengthOffset = 26;
  static constexpr int kExtraLengthOffset = 28;
};

/// The data descriptor that follows the data of an entry whose flags say so (bit 3): an
/// optional signature, then CRC-32, packed and unpacked size.
struct ZipDataDescriptor {
  static constexpr std::uint32_t kSignature = 0x08074B50;
  static constexpr std::size_t kSize = 12;  // without the signature
  static constexpr int kCrcOffset = 0;
  static constexpr int kPackedSizeOffset = 4;
  static constexpr int kSizeOffset = 8;
};

/// A central directory record; its name, extra field and comment follow.
struct ZipCentralHeader {
  static constexpr std::uint32_t kSignature = 0x02014B50;
  static constexpr std::size_t kSize = 46;
  static constexpr int kSignatureOffset = 0;
  static constexpr int kVersionMadeByOffset = 4;
  static constexpr int kVersionNeededOffset = 6;
  static constexpr int kFlagsOffset = 8;
  static constexpr int kMethodOffset = 10;
  static constexpr int kTimeOffset = 12;
  static constexpr int kDateOffset = 14;
  static constexpr int kCrcOffset = 16;
  static constexpr int kPackedSizeOffset = 20;
  static constexpr int kSizeOffset = 24;
  static constexpr int kNameLengthOffset = 28;
  static constexpr int kExtraLengthOffset = 30;
  static constexpr int kCommentLengthOffset = 32;
  static constexpr int kDiskOffset = 34;
  static constexpr int kInternalAttributesOffset = 36;
  static constexpr int kExternalAttributesOffset = 38;
  static constexpr int kLocalHeaderOffset = 42;
};

/// The end of central directory record, the archive's last record before its comment.
struct ZipEndRecord {
  static constexpr std::uint32_t kSignature = 0x06054B50;
  static constexpr std::size_t kSize = 22;
  static constexpr int kSignatureOffset = 0;
  static constexpr int kDiskOffset = 4;
  static constexpr int kDirectoryDiskOffset = 6;
  static constexpr int kDiskEntriesOffset = 8;
  static constexpr int kEntriesOffset = 10;
  static constexpr int kDirectorySizeOffset = 12;
  static constexpr int kDirectoryOffsetOffset = 16;
  static constexpr int kCommentLengthOffset = 20;
  static constexpr std::size_t kCommentMax = 0xFFFF;
};

/// The ZIP64 end record's locator, which stands just before the end record of an archive
/// that needs ZIP64.
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr std::size_t kZip64LocatorSize = 20;

/// General purpose flags.
inline constexpr std::uint16_t kZipFlagEncrypted = 1 << 0;
inline constexpr std::uint16_t kZipFlagDescriptor = 1 << 3;
inline constexpr std::uint16_t kZipFlagStrongEncryption = 1 << 6;
inline constexpr std::uint16_t kZipFlagUtf8 = 1 << 11;
inline constexpr std::uint16_t kZipFlagMaskedHeaders = 1 << 13;

inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflate = 8;

/// An entry as the central directory gives it, checked.
struct ZipEntry {
  std::string name;  // as stored
  std::uint16_t flags = 0;
  std::uint16_t method = kZipStored;
  std::uint16_t time = 0;  // MS-DOS time and date
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t packedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localOffset = 0;
  /// Where the next entry's local header or the central directory begins: the data and its
  /// descriptor must end there or before.
  std::uint32_t end = 0;

  bool IsFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class ZipReader {
 public:
  /// Reads and checks the end record and the central directory of `archive`, which stays
  /// the caller's and is read through for every entry; raises a `ZipRefusal` for what is
  /// wrong, and a stream failure when the file cannot be read.
  explicit ZipReader(platform::FileStream& archive, ZipLimits limits = {});

  /// The entries in the central directory's order.
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  /// The file entry whose name Windows takes for `name` (in either case, "\" for "/"), or
  /// null.
  const ZipEntry* Find(std::string_view name) const;

  /// Passes the entry's data to `sink` in blocks, as it is read and inflated, and raises a
  /// `ZipRefusal` once the data is not what the headers say (the sink may have had part of
  /// it then). Nothing is allocated by a header's sizes.
  void Read(const ZipEntry& entry, const std::function<void(std::span<const unsigned char>)>& sink);
  /// The entry's data whole, read as `Read` does.
  std::vector<unsigned char> ReadAll(const ZipEntry& entry);
  /// Reads every entry's data in the archive's order, as a test of the whole package.
  void CheckAll();

 private:
  BlockReader reader_;  // over the archive's stream
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, std::size_t> byKey_;
};

/// An entry's time of last change, in the MS-DOS form a ZIP record keeps (1980 … 2107, two
/// seconds apart).
struct ZipTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint16_t DosTime() const;
  std::uint16_t DosDate() const;
};

class ZipWriter {
 public:
  /// Writes from `out`'s position on; `out` stays the caller's.
  explicit ZipWriter(platform::FileStream& out, ZipLimits limits = {});

  /// Adds a file entry of `source`'s whole content (read from its start), deflated or stored.
  void Add(std::string_view name, platform::FileStream& source, ZipTime when = {});
  void Add(std::string_view name, std::span<const unsigned char> bytes, ZipTime when = {});
  /// Writes the central directory and the end record. Nothing may be added after it.
  void Finish();

 private:
  void Check(std::string_view name, std::uint64_t size);

  platform::FileStream& out_;
  ZipLimits limits_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, std::size_t> byKey_;
  std::uint64_t total_ = 0;
  bool finished_ = false;
};

}  // namespace bank
