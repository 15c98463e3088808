/*
 * Reads and writes ZIP archives of stored and deflated entries, without ZIP64, encryption or
 * several disks. The reader checks the whole central directory as it is constructed: names, kinds,
 * sizes, duplicates and where each entry's room ends. Reading an entry then holds its local
 * header, data and descriptor against that record and hands the unpacked blocks to a sink. The
 * writer puts entries one after another into a seekable stream, goes back to complete each local
 * header once the packed size and CRC-32 are known, and writes the directory last. Anything that
 * breaks a rule or a limit ends in a `ZipRefusal`.
 */
#include "bank/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "bank/zip_names.h"
#include "platform/byte_order.h"
#include "platform/memory_stream.h"

namespace bank {

using platform::GetLE16;
using platform::GetLE32;
using platform::PutLE16;
using platform::PutLE32;

namespace {

/// Data is read, inflated and deflated this many bytes at a time.
constexpr std::size_t kChunk = 256 * 1024;

/// A 32-bit field at its largest: the value that says "look in the ZIP64 record".
constexpr std::uint32_t kZip64Mark32 = 0xFFFFFFFF;
// The same mark in a 16-bit field, used here for the number of entries.
constexpr std::uint16_t kZip64Mark16 = 0xFFFF;

/// The host of "version made by" whose external attributes carry a Unix mode in their upper
/// half: Unix and OS X.
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostOsX = 19;
// The bits of a Unix mode that give the file's type; the values below are compared after this
// mask, with the permission bits gone.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::uint32_t kUnixFile = 0100000;
constexpr std::uint32_t kUnixFolder = 0040000;
/// The Windows attribute of a symbolic link or junction (a reparse point).
constexpr std::uint32_t kWindowsReparsePoint = 0x400;
/// The method number of an AES-encrypted entry.
constexpr std::uint16_t kMethodAes = 99;

/// What the writer says it is: made on Unix by a writer of the 3.0 format, a regular file
/// readable by all and writable by its owner.
constexpr std::uint16_t kMadeBy = (kHostUnix << 8) | 30;
// The mode goes into the upper half, where `CheckKind` looks for it: 0100000 | 0644 is 0x81A4, so
// the field is 0x81A40000.
constexpr std::uint32_t kFileAttributes = (kUnixFile | 0644) << 16;
// Versions are written as ten times their number: 1.0 reads stored entries, 2.0 reads deflated
// ones.
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionDeflate = 20;

/// The flags the local header and the central record must agree on: how the entry is
/// encrypted, whether a descriptor follows, how its name is encoded.
constexpr std::uint16_t kAgreedFlags = kZipFlagEncrypted | kZipFlagDescriptor |
                                       kZipFlagStrongEncryption | kZipFlagUtf8 |
                                       kZipFlagMaskedHeaders;

/// The fields that a local header and a central record share, at the offsets of `Header`
/// (`ZipLocalHeader` or `ZipCentralHeader`): its signature, the version needed, flags,
/// method, time, CRC-32, sizes and name, with no extra field. `h` has room for the name.
template <class Header>
void PutEntryFields(unsigned char* h, const ZipEntry& entry) {
  PutLE32(h + Header::kSignatureOffset, Header::kSignature);
  PutLE16(h + Header::kVersionNeededOffset,
          entry.method == kZipDeflate ? kVersionDeflate : kVersionStored);
  PutLE16(h + Header::kFlagsOffset, entry.flags);
  PutLE16(h + Header::kMethodOffset, entry.method);
  PutLE16(h + Header::kTimeOffset, entry.time);
  PutLE16(h + Header::kDateOffset, entry.date);
  PutLE32(h + Header::kCrcOffset, entry.crc);
  PutLE32(h + Header::kPackedSizeOffset, entry.packedSize);
  PutLE32(h + Header::kSizeOffset, entry.size);
  PutLE16(h + Header::kNameLengthOffset, static_cast<std::uint16_t>(entry.name.size()));
  // With no extra field, an entry's data starts right after its name, so the header's length
  // depends on the name alone.
  PutLE16(h + Header::kExtraLengthOffset, 0);
  std::copy(entry.name.begin(), entry.name.end(), h + Header::kSize);
}

/// The fields of the same, read into `entry`: flags, method, time, CRC-32 and sizes.
template <class Header>
void GetEntryFields(const unsigned char* h, ZipEntry& entry) {
  // The name is left to the callers, since its length must first be checked against the room the
  // record has.
  entry.flags = GetLE16(h + Header::kFlagsOffset);
  entry.method = GetLE16(h + Header::kMethodOffset);
  entry.time = GetLE16(h + Header::kTimeOffset);
  entry.date = GetLE16(h + Header::kDateOffset);
  entry.crc = GetLE32(h + Header::kCrcOffset);
  entry.packedSize = GetLE32(h + Header::kPackedSizeOffset);
  entry.size = GetLE32(h + Header::kSizeOffset);
}

std::string Bytes(std::uint64_t count) { return std::to_string(count) + " bytes"; }

// The detail of a refusal by a limit, such as "70000, at most 65000".
std::string AtMost(std::uint64_t value, std::uint64_t limit) {
  return std::to_string(value) + ", at most " + std::to_string(limit);
}

// The cast matters where `char` is signed: a byte such as 0xC3 would be negative there and pass as
// below 0x80.
bool IsAscii(std::string_view name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// What the central record of `entry` says of its kind, its method and its flags, refused
/// when it is not a plain file or folder that this reader can read.
void CheckKind(const ZipEntry& entry, std::uint16_t madeBy, std::uint32_t attributes) {
  // Encryption shows itself in the flags or in the method number, so both are asked before the
  // method is judged unknown.
  if ((entry.flags & (kZipFlagEncrypted | kZipFlagStrongEncryption | kZipFlagMaskedHeaders)) != 0 ||
      entry.method == kMethodAes) {
    throw ZipRefusal(ZipProblem::Encrypted, entry.name);
  }
  if (entry.method != kZipStored && entry.method != kZipDeflate) {
    throw ZipRefusal(ZipProblem::UnknownMethod, entry.name,
                     "method " + std::to_string(entry.method));
  }
  // The upper byte of "version made by" is the host: 0x031E gives 3, Unix. For other hosts the
  // upper half of the attributes is not read as a mode.
  const unsigned host = madeBy >> 8;
  if (host == kHostUnix || host == kHostOsX) {
    const std::uint32_t type = (attributes >> 16) & kUnixTypeMask;
    if (type == kUnixLink) throw ZipRefusal(ZipProblem::Link, entry.name);
    // A type of 0 is let through: the archive gives no type, and the entry counts as a file or a
    // folder by its name.
    if (type != 0 && type != kUnixFile && type != kUnixFolder) {
      throw ZipRefusal(ZipProblem::SpecialFile, entry.name);
    }
  }
  // Asked whatever the host says, as this attribute lies in the lower half, apart from the Unix
  // mode.
  if ((attributes & kWindowsReparsePoint) != 0) throw ZipRefusal(ZipProblem::Link, entry.name);
  if (entry.IsFolder() && entry.size != 0) {
    throw ZipRefusal(ZipProblem::SpecialFile, entry.name,
                     "a folder that holds " + Bytes(entry.size));
  }
}

/// The sizes of `entry` against the limits; `total` is what the entries before it unpack to.
void CheckSizes(const ZipEntry& entry, const ZipLimits& limits, std::uint64_t& total) {
  // The size limit comes first, so a single oversized entry is reported as such and not as an
  // oversized package.
  if (entry.size > limits.entrySize) {
    throw ZipRefusal(ZipProblem::EntryTooLarge, entry.name, AtMost(entry.size, limits.entrySize));
  }
  // The sum cannot overflow: at most 65535 sizes of 32 bits go into 64 bits.
  total += entry.size;
  if (total > limits.totalSize) {
    throw ZipRefusal(ZipProblem::PackageTooLarge, entry.name, AtMost(total, limits.totalSize));
  }
  // Stored data is its own packed form, so two different sizes contradict each other.
  if (entry.method == kZipStored && entry.packedSize != entry.size) {
    throw ZipRefusal(ZipProblem::SizeMismatch, entry.name,
                     "stored " + Bytes(entry.packedSize) + " of " + Bytes(entry.size));
  }
  // The product is taken in 64 bits, as it could overflow 32. With a ratio of 100, 10 packed bytes
  // may give 1000 bytes but not 1001; no packed bytes may give none.
  if (entry.method == kZipDeflate && entry.size > std::uint64_t{limits.ratio} * entry.packedSize) {
    throw ZipRefusal(ZipProblem::RatioTooHigh, entry.name,
                     Bytes(entry.size) + " from " + Bytes(entry.packedSize) + ", at most " +
                         std::to_string(limits.ratio) + " to 1");
  }
}

/// The bytes from `position` to the end of the record at `limit`, or a damaged archive.
const unsigned char* Within(BlockReader& reader, std::uint64_t position, std::size_t count,
                            std::uint64_t limit, const std::string& entry) {
  // The limit is asked before the reader is, so nothing past the record's room is fetched. A null
  // from the reader is treated like a record that passes its limit.
  const unsigned char* bytes = position + count <= limit ? reader.Bytes(position, count) : nullptr;
  if (bytes == nullptr) throw ZipRefusal(ZipProblem::Damaged, entry, "a record is cut short");
  return bytes;
}

/// Where each entry's room ends: at the next entry's local header, or at the central
/// directory. Entries whose least extent reaches past it overlap.
void PlaceEntries(std::vector<ZipEntry>& entries, std::uint32_t directoryOffset) {
  // Indexes are sorted and not the entries, because `byKey_` refers to entries by their place in
  // directory order.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].localOffset < entries[b].localOffset;
  });
  for (std::size_t i = 0; i < order.size(); ++i) {
    ZipEntry& entry = entries[order[i]];
    // Two entries at the same offset are caught as well: the first of them gets an end equal to
    // its own start, which is less than its least extent.
    entry.end = i + 1 < order.size() ? entries[order[i + 1]].localOffset : directoryOffset;
    // Least, because the length of the local extra field is not known before the local header is
    // read; `Read` repeats the check with it. An entry at 100 with a 5-byte name and 10 packed
    // bytes needs at least 100 + 30 + 5 + 10 = 145. A descriptor is counted without its optional
    // signature.
    std::uint64_t least = std::uint64_t{entry.localOffset} + ZipLocalHeader::kSize +
                          entry.name.size() + entry.packedSize +
                          ((entry.flags & kZipFlagDescriptor) != 0 ? ZipDataDescriptor::kSize : 0);
    if (least > entry.end) throw ZipRefusal(ZipProblem::Overlap, entry.name);
  }
}

/// Counts an inflated or stored block into the entry's data: its length against the size
/// the headers give, its CRC-32, then the sink.
class DataCheck {
 public:
  // Both are kept as references, so the entry and the sink must outlive the check.
  DataCheck(const ZipEntry& entry, const std::function<void(std::span<const unsigned char>)>& sink)
      : entry_(entry), sink_(sink) {}

  void Take(const unsigned char* bytes, std::size_t count) {
    if (count == 0) return;
    // `produced_` never passes the entry's size, so the subtraction cannot wrap. With a size of 10
    // and 8 bytes taken, a block of 3 is refused before the sink sees any of it.
    if (count > entry_.size - produced_) {
      throw ZipRefusal(ZipProblem::SizeMismatch, entry_.name,
                       "more than the " + Bytes(entry_.size) + " its headers give");
    }
    produced_ += count;
    crc_ = crc32(crc_, bytes, static_cast<uInt>(count));
    // Blocks reach the sink before the CRC-32 of the whole is known, so what it received holds
    // good only once `Read` has returned without a refusal. An empty sink means that the data is
    // just checked.
    if (sink_) sink_({bytes, count});
  }

  // Called after the last block: too much data was refused on the way, but too little shows only
  // here. The length is compared first, as short data would mostly fail the CRC-32 too and be
  // reported less clearly.
  void Finish() const {
    if (produced_ != entry_.size) {
      throw ZipRefusal(ZipProblem::SizeMismatch, entry_.name,
                       Bytes(produced_) + " of the " + Bytes(entry_.size) + " its headers give");
    }
    if (crc_ != entry_.crc) throw ZipRefusal(ZipProblem::CrcMismatch, entry_.name);
  }

 private:
  const ZipEntry& entry_;
  const std::function<void(std::span<const unsigned char>)>& sink_;
  std::uint64_t produced_ = 0;
  // Called with a null buffer, zlib gives the value a CRC-32 starts from.
  uLong crc_ = crc32(0, nullptr, 0);
};

/// An inflate or deflate stream of zlib, ended however the block is left.
class Inflater {
 public:
  Inflater() {
    // Negative window bits ask for raw deflate data, without the zlib header and checksum, which
    // is how a ZIP entry holds it. Where this fails, the destructor does not run, and there is
    // nothing to end.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  // Zeroed before the constructor's body runs: zlib reads the allocator fields and the input
  // fields at initialisation, and null allocators select its own.
  z_stream stream{};
};

class Deflater {
 public:
  Deflater() {
    // Raw deflate data again, to match what `Inflater` reads.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~Deflater() { deflateEnd(&stream); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream stream{};
};

}  // namespace

ZipReader::ZipReader(platform::FileStream& archive, ZipLimits limits) : reader_(archive, kChunk) {
  const std::uint64_t size = archive.Size();
  if (size < ZipEndRecord::kSize) throw ZipRefusal(ZipProblem::NotZip, "");
  // The end record stands at the very end, followed by nothing but its comment, so this much of
  // the tail holds it wherever it is, together with a ZIP64 locator before it. A smaller file is
  // read whole.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(
      size, ZipEndRecord::kSize + ZipEndRecord::kCommentMax + kZip64LocatorSize));
  std::vector<unsigned char> tail(tailSize);
  archive.Seek(static_cast<std::int64_t>(size - tailSize), platform::SeekOrigin::Begin);
  archive.ReadExact(tail.data(), tailSize);
  // The end record is the last one whose comment reaches exactly to the end of the file.
  std::size_t at = tailSize - ZipEndRecord::kSize + 1;
  // Searches backwards, starting one past the last place where a whole record fits. With a tail of
  // 22 bytes, the size of the record, `at` starts as 1 and place 0 is tried. When nothing matches,
  // the last decrement wraps `at` to the largest value, which the test after the loop looks for.
  while (at-- > 0) {
    const unsigned char* record = tail.data() + at;
    if (GetLE32(record + ZipEndRecord::kSignatureOffset) == ZipEndRecord::kSignature &&
        at + ZipEndRecord::kSize + GetLE16(record + ZipEndRecord::kCommentLengthOffset) ==
            tailSize) {
      break;
    }
  }
  if (at == static_cast<std::size_t>(-1)) throw ZipRefusal(ZipProblem::NotZip, "");
  const unsigned char* end = tail.data() + at;
  const std::uint64_t endPosition = size - tailSize + at;
  // A ZIP64 locator stands directly before the end record. The first condition keeps the look back
  // inside the tail.
  if (at >= kZip64LocatorSize && GetLE32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
    throw ZipRefusal(ZipProblem::NeedsZip64, "");
  }
  const std::uint16_t count = GetLE16(end + ZipEndRecord::kEntriesOffset);
  const std::uint32_t directorySize = GetLE32(end + ZipEndRecord::kDirectorySizeOffset);
  const std::uint32_t directoryOffset = GetLE32(end + ZipEndRecord::kDirectoryOffsetOffset);
  // A field at its mark holds no real value, so this must be settled before the count and the
  // offsets are used.
  if (count == kZip64Mark16 || directorySize == kZip64Mark32 || directoryOffset == kZip64Mark32) {
    throw ZipRefusal(ZipProblem::NeedsZip64, "");
  }
  if (GetLE16(end + ZipEndRecord::kDiskOffset) != 0 ||
      GetLE16(end + ZipEndRecord::kDirectoryDiskOffset) != 0 ||
      GetLE16(end + ZipEndRecord::kDiskEntriesOffset) != count) {
    throw ZipRefusal(ZipProblem::SeveralDisks, "");
  }
  if (count > limits.entries) {
    throw ZipRefusal(ZipProblem::TooManyEntries, "", AtMost(count, limits.entries));
  }
  // The directory must touch the end record: at offset 1000 with 200 bytes, the end record has to
  // be at 1200. Bytes put before the archive shift the end record but not the offsets, so such a
  // file is refused too. Each record is later held to `endPosition` as its limit.
  if (std::uint64_t{directoryOffset} + directorySize != endPosition) {
    throw ZipRefusal(ZipProblem::Damaged, "",
                     "the central directory does not end where the end record begins");
  }

  std::uint64_t position = directoryOffset;
  std::uint64_t total = 0;
  // Reserved only after the count has passed its limit.
  entries_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned char* record =
        Within(reader_, position, ZipCentralHeader::kSize, endPosition, "");
    if (GetLE32(record + ZipCentralHeader::kSignatureOffset) != ZipCentralHeader::kSignature) {
      throw ZipRefusal(ZipProblem::Damaged, "", "a central record has no signature");
    }
    ZipEntry entry;
    const std::uint16_t madeBy = GetLE16(record + ZipCentralHeader::kVersionMadeByOffset);
    GetEntryFields<ZipCentralHeader>(record, entry);
    entry.localOffset = GetLE32(record + ZipCentralHeader::kLocalHeaderOffset);
    const std::uint16_t disk = GetLE16(record + ZipCentralHeader::kDiskOffset);
    const std::uint32_t attributes = GetLE32(record + ZipCentralHeader::kExternalAttributesOffset);
    const std::size_t nameLength = GetLE16(record + ZipCentralHeader::kNameLengthOffset);
    // The fixed part is followed by the name, the extra field and the comment; the last two are
    // skipped, but their lengths are needed to find the next record. Everything wanted from
    // `record` is taken before the reader is asked for the name.
    const std::size_t recordLength = ZipCentralHeader::kSize + nameLength +
                                     GetLE16(record + ZipCentralHeader::kExtraLengthOffset) +
                                     GetLE16(record + ZipCentralHeader::kCommentLengthOffset);
    const unsigned char* name =
        Within(reader_, position + ZipCentralHeader::kSize, nameLength, endPosition, "");
    entry.name.assign(reinterpret_cast<const char*>(name), nameLength);
    // The name alone was checked above; this covers the extra field and the comment as well.
    if (position + recordLength > endPosition) {
      throw ZipRefusal(ZipProblem::Damaged, entry.name, "its central record is cut short");
    }
    position += recordLength;

    if (std::optional<ZipProblem> problem = EntryNameProblem(entry.name)) {
      throw ZipRefusal(*problem, entry.name,
                       *problem == ZipProblem::NameTooLong ? AtMost(nameLength, kZipNameMax) : "");
    }
    if (disk != 0) throw ZipRefusal(ZipProblem::SeveralDisks, entry.name);
    // Asked before the sizes are checked, since a mark taken for a size would be reported as an
    // entry that is too large.
    if (entry.packedSize == kZip64Mark32 || entry.size == kZip64Mark32 ||
        entry.localOffset == kZip64Mark32) {
      throw ZipRefusal(ZipProblem::NeedsZip64, entry.name);
    }
    CheckKind(entry, madeBy, attributes);
    CheckSizes(entry, limits, total);
    // The index is the place the entry gets when it is pushed below, so the two lists must grow
    // together. Names are compared by key, so two that differ as written can still be duplicates;
    // the refusal names the earlier one.
    auto [taken, fresh] = byKey_.emplace(WindowsNameKey(entry.name), entries_.size());
    if (!fresh) {
      throw ZipRefusal(ZipProblem::DuplicateName, entry.name, "as " + entries_[taken->second].name);
    }
    entries_.push_back(std::move(entry));
  }
  // Too few records for the count fail inside the loop; this catches bytes left over after the
  // last one.
  if (position != endPosition) {
    throw ZipRefusal(
        ZipProblem::Damaged, "",
        "the central directory holds more than its " + std::to_string(count) + " records");
  }
  // Needs the offsets of all entries, as an entry's end is the start of the one behind it. `Read`
  // relies on the ends set here.
  PlaceEntries(entries_, directoryOffset);
}

// The result points into the reader's own list and lives no longer than the reader. A folder is
// answered like a name that is not there.
const ZipEntry* ZipReader::Find(std::string_view name) const {
  auto found = byKey_.find(WindowsNameKey(name));
  if (found == byKey_.end() || entries_[found->second].IsFolder()) return nullptr;
  return &entries_[found->second];
}

void ZipReader::Read(const ZipEntry& entry,
                     const std::function<void(std::span<const unsigned char>)>& sink) {
  // The entry must be one of this reader's, with its `end` set; no read for it goes past that end.
  const unsigned char* local =
      Within(reader_, entry.localOffset, ZipLocalHeader::kSize, entry.end, entry.name);
  if (GetLE32(local + ZipLocalHeader::kSignatureOffset) != ZipLocalHeader::kSignature) {
    throw ZipRefusal(ZipProblem::Damaged, entry.name, "its local header has no signature");
  }
  ZipEntry fields;
  GetEntryFields<ZipLocalHeader>(local, fields);
  const std::size_t nameLength = GetLE16(local + ZipLocalHeader::kNameLengthOffset);
  const std::size_t extraLength = GetLE16(local + ZipLocalHeader::kExtraLengthOffset);
  if (fields.packedSize == kZip64Mark32 || fields.size == kZip64Mark32) {
    throw ZipRefusal(ZipProblem::NeedsZip64, entry.name);
  }
  // Behind a descriptor, the local header may give the CRC-32 and sizes as zeros.
  const bool described = (entry.flags & kZipFlagDescriptor) != 0;
  // A zero is excused only where a descriptor follows: a local packed size of 0 against 500 in the
  // directory passes with the flag and is refused without it.
  auto agrees = [&](std::uint32_t local, std::uint32_t central) {
    return local == central || (described && local == 0);
  };
  if ((fields.flags & kAgreedFlags) != (entry.flags & kAgreedFlags) ||
      fields.method != entry.method || !agrees(fields.crc, entry.crc) ||
      !agrees(fields.packedSize, entry.packedSize) || !agrees(fields.size, entry.size) ||
      nameLength != entry.name.size()) {
    throw ZipRefusal(ZipProblem::LocalHeaderDisagrees, entry.name);
  }
  const unsigned char* name =
      Within(reader_, entry.localOffset + ZipLocalHeader::kSize, nameLength, entry.end, entry.name);
  // The lengths were found equal above, so the comparison stays within both names.
  if (std::memcmp(entry.name.data(), name, nameLength) != 0) {
    throw ZipRefusal(ZipProblem::LocalHeaderDisagrees, entry.name, "another name");
  }
  // The local extra field may differ from the central one, so its own length counts here: a header
  // at 100 with a 5-byte name and 28 extra bytes puts the data at 100 + 30 + 5 + 28 = 163.
  const std::uint64_t dataStart =
      std::uint64_t{entry.localOffset} + ZipLocalHeader::kSize + nameLength + extraLength;
  const std::uint64_t dataEnd = dataStart + entry.packedSize;
  // The check of `PlaceEntries` again, now with the extra field, which may push the data into the
  // next entry.
  if (dataEnd + (described ? ZipDataDescriptor::kSize : 0) > entry.end) {
    throw ZipRefusal(ZipProblem::Overlap, entry.name);
  }

  DataCheck check(entry, sink);
  std::uint64_t position = dataStart;
  // Hands out the next packed bytes and moves `position` past them. `count` is the smaller of a
  // chunk and what is left, so both callers ask only while something is left.
  auto nextChunk = [&](std::size_t& count) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(dataEnd - position, kChunk));
    const unsigned char* bytes = Within(reader_, position, count, dataEnd, entry.name);
    position += count;
    return bytes;
  };
  if (entry.method == kZipStored) {
    while (position < dataEnd) {
      std::size_t count = 0;
      const unsigned char* bytes = nextChunk(count);
      check.Take(bytes, count);
    }
  } else {
    Inflater inflater;
    z_stream& z = inflater.stream;
    std::vector<unsigned char> out(kChunk);
    while (true) {
      // Refilled only when zlib has used up its input, because `next_in` points into the reader's
      // bytes and not at a copy.
      if (z.avail_in == 0 && position < dataEnd) {
        std::size_t count = 0;
        z.next_in = const_cast<Bytef*>(nextChunk(count));
        z.avail_in = static_cast<uInt>(count);
      }
      // The whole buffer is offered anew each round, so inflate stops for want of input or at the
      // end of the stream, never for a buffer left full.
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_MEM_ERROR) throw std::bad_alloc();
      // `Z_BUF_ERROR` is not among these: it means that no progress was possible this round, which
      // more input can cure.
      if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR) {
        throw ZipRefusal(ZipProblem::CorruptData, entry.name);
      }
      // Taken before the end of the stream is looked at, since the last call may still have
      // produced data. As this refuses data past the stated size, no more than one buffer is
      // unpacked beyond it.
      check.Take(out.data(), out.size() - z.avail_out);
      if (status == Z_STREAM_END) break;
      // Nothing is left to feed and the stream has not ended. Without this the loop would go round
      // for ever.
      if (status == Z_BUF_ERROR && z.avail_in == 0 && position == dataEnd) {
        throw ZipRefusal(ZipProblem::CorruptData, entry.name,
                         "the deflate stream is cut short by its packed size");
      }
    }
    // The stream must use its packed bytes exactly: leftovers may sit in zlib's input or not have
    // been fetched yet.
    if (z.avail_in != 0 || position != dataEnd) {
      throw ZipRefusal(ZipProblem::SizeMismatch, entry.name,
                       "the deflate stream ends before its packed size");
    }
  }
  check.Finish();

  if (described) {
    std::uint64_t at = dataEnd;
    const unsigned char* mark = Within(reader_, at, 4, entry.end, entry.name);
    // The signature before a descriptor is optional, so the fields start either at `dataEnd` or 4
    // bytes later.
    if (GetLE32(mark) == ZipDataDescriptor::kSignature) at += 4;
    const unsigned char* descriptor =
        Within(reader_, at, ZipDataDescriptor::kSize, entry.end, entry.name);
    // Compared with the central record, without the allowance for zeros that the local header
    // gets.
    if (GetLE32(descriptor + ZipDataDescriptor::kCrcOffset) != entry.crc ||
        GetLE32(descriptor + ZipDataDescriptor::kPackedSizeOffset) != entry.packedSize ||
        GetLE32(descriptor + ZipDataDescriptor::kSizeOffset) != entry.size) {
      throw ZipRefusal(ZipProblem::LocalHeaderDisagrees, entry.name, "its data descriptor");
    }
  }
}

// The data is returned whole or not at all: a refusal in `Read` discards what was gathered.
std::vector<unsigned char> ZipReader::ReadAll(const ZipEntry& entry) {
  std::vector<unsigned char> data;
  Read(entry, [&](std::span<const unsigned char> block) {
    data.insert(data.end(), block.begin(), block.end());
  });
  return data;
}

void ZipReader::CheckAll() {
  std::vector<const ZipEntry*> order;
  for (const ZipEntry& entry : entries_) order.push_back(&entry);
  // In the order of the file, so the reads move forward through the archive whatever order the
  // directory has.
  std::sort(order.begin(), order.end(),
            [](const ZipEntry* a, const ZipEntry* b) { return a->localOffset < b->localOffset; });
  for (const ZipEntry* entry : order) Read(*entry, nullptr);
}

std::uint16_t ZipTime::DosTime() const {
  // Hours, minutes and seconds share 16 bits, with seconds counted in twos, so an odd second is
  // lost: 12:03:11 becomes 24576 + 96 + 5 = 24677, which reads back as 12:03:10.
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

std::uint16_t ZipTime::DosDate() const {
  // Seven bits hold the years from 1980, 0 to 127, so other years are moved to the nearest end.
  // 2024-03-15 gives 44 years: 22528 + 96 + 15 = 22639.
  const int years = std::clamp(year, 1980, 2107) - 1980;
  return static_cast<std::uint16_t>((years << 9) | (month << 5) | day);
}

ZipWriter::ZipWriter(platform::FileStream& out, ZipLimits limits) : out_(out), limits_(limits) {}

// Holds a new entry to the rules the reader applies. `Add` calls it before it writes, so an entry
// refused here leaves the stream and the lists as they were.
void ZipWriter::Check(std::string_view name, std::uint64_t size) {
  const std::string shown(name);
  if (finished_) throw ZipRefusal(ZipProblem::Damaged, shown, "added after the directory");
  if (std::optional<ZipProblem> problem = EntryNameProblem(name)) {
    throw ZipRefusal(*problem, shown,
                     *problem == ZipProblem::NameTooLong ? AtMost(name.size(), kZipNameMax) : "");
  }
  // The writer makes entries for files alone, so a name ending in a separator, which would make it
  // a folder, is refused.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
    throw ZipRefusal(ZipProblem::EmptyPart, shown, "a file's name");
  }
  if (entries_.size() + 1 > limits_.entries) {
    throw ZipRefusal(ZipProblem::TooManyEntries, shown,
                     AtMost(entries_.size() + 1, limits_.entries));
  }
  // A count equal to the mark would read as ZIP64, so 65534 entries are the most, even under a
  // higher limit.
  if (entries_.size() + 1 >= kZip64Mark16) throw ZipRefusal(ZipProblem::NeedsZip64, shown);
  if (size > limits_.entrySize) {
    throw ZipRefusal(ZipProblem::EntryTooLarge, shown, AtMost(size, limits_.entrySize));
  }
  if (size >= kZip64Mark32) throw ZipRefusal(ZipProblem::NeedsZip64, shown);
  if (total_ + size > limits_.totalSize) {
    throw ZipRefusal(ZipProblem::PackageTooLarge, shown, AtMost(total_ + size, limits_.totalSize));
  }
  if (byKey_.contains(WindowsNameKey(name))) {
    throw ZipRefusal(ZipProblem::DuplicateName, shown,
                     "as " + entries_[byKey_.at(WindowsNameKey(name))].name);
  }
}

namespace {

std::vector<unsigned char> LocalHeader(const ZipEntry& entry) {
  std::vector<unsigned char> header(ZipLocalHeader::kSize + entry.name.size());
  PutEntryFields<ZipLocalHeader>(header.data(), entry);
  return header;
}

// `directory` may move when it grows, so `h` is taken after the resize and from an offset.
void AppendCentralHeader(std::vector<unsigned char>& directory, const ZipEntry& entry) {
  const std::size_t at = directory.size();
  directory.resize(at + ZipCentralHeader::kSize + entry.name.size());
  unsigned char* h = directory.data() + at;
  PutEntryFields<ZipCentralHeader>(h, entry);
  PutLE16(h + ZipCentralHeader::kVersionMadeByOffset, kMadeBy);
  PutLE16(h + ZipCentralHeader::kCommentLengthOffset, 0);
  PutLE16(h + ZipCentralHeader::kDiskOffset, 0);
  PutLE16(h + ZipCentralHeader::kInternalAttributesOffset, 0);
  PutLE32(h + ZipCentralHeader::kExternalAttributesOffset, kFileAttributes);
  PutLE32(h + ZipCentralHeader::kLocalHeaderOffset, entry.localOffset);
}

}  // namespace

// Expects the stream to stand where the entry is to begin, and leaves it at the entry's end, where
// the next entry or the directory follows. The source is read from its start, wherever it stood,
// and a second time when the data ends up stored.
void ZipWriter::Add(std::string_view name, platform::FileStream& source, ZipTime when) {
  const std::uint64_t size = source.Size();
  Check(name, size);
  ZipEntry entry;
  entry.name = std::string(name);
  entry.flags = IsAscii(name) ? 0 : kZipFlagUtf8;
  entry.method = kZipDeflate;
  entry.time = when.DosTime();
  entry.date = when.DosDate();
  entry.size = static_cast<std::uint32_t>(size);
  const std::uint64_t headerAt = out_.Position();
  if (headerAt >= kZip64Mark32) throw ZipRefusal(ZipProblem::NeedsZip64, entry.name);
  entry.localOffset = static_cast<std::uint32_t>(headerAt);
  // Written first to hold the place, with the CRC-32 and packed size still zero. The name is
  // final, so the completed header has the same length and can overwrite it.
  std::vector<unsigned char> header = LocalHeader(entry);
  out_.Write(header.data(), header.size());
  const std::uint64_t dataStart = out_.Position();

  // Deflated first, with the CRC-32 of the data as it goes by.
  Deflater deflater;
  z_stream& z = deflater.stream;
  std::vector<unsigned char> in(kChunk);
  std::vector<unsigned char> out(kChunk);
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t packed = 0;
  std::uint64_t left = size;
  source.Seek(0, platform::SeekOrigin::Begin);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // Input is read up to the size taken at the start, the one that `Check` passed and the header
    // states.
    if (z.avail_in == 0 && left > 0) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
      source.ReadExact(in.data(), count);
      crc = crc32(crc, in.data(), static_cast<uInt>(count));
      left -= count;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(count);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // `Z_FINISH` is given from the round that feeds the last input until zlib reports the end,
    // which may take several rounds to empty its output. An empty source gets it at once.
    status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) throw std::bad_alloc();
    const std::size_t made = out.size() - z.avail_out;
    out_.Write(out.data(), made);
    packed += made;
  }
  entry.crc = static_cast<std::uint32_t>(crc);
  // Stored where deflate does not make it smaller, or makes it smaller than a reader allows.
  if (packed >= size || size > std::uint64_t{limits_.ratio} * packed) {
    // With a ratio of 100, 1000000 bytes packed into 5000 are stored, as 5000 allows a reader just
    // 500000. An empty source is stored too, since no packed size is below 0. The CRC-32 stays as
    // it is: it covers the unpacked data.
    entry.method = kZipStored;
    packed = size;
    out_.Seek(static_cast<std::int64_t>(dataStart), platform::SeekOrigin::Begin);
    source.Seek(0, platform::SeekOrigin::Begin);
    out_.CopyFrom(source, size);
    // Deflated data longer than the source leaves a tail behind the stored copy. It must go, or
    // the archive could end in stray bytes.
    if (out_.Size() > out_.Position()) out_.SetSize(out_.Position());
  }
  // Fits 32 bits: it is either the source's size, which `Check` keeps below the mark, or less than
  // that.
  entry.packedSize = static_cast<std::uint32_t>(packed);
  const std::uint64_t next = out_.Position();
  header = LocalHeader(entry);
  // Back to the header to fill in method, CRC-32 and packed size, then on to the entry's end
  // again. Without the second seek the next entry would overwrite this one's data.
  out_.Seek(static_cast<std::int64_t>(headerAt), platform::SeekOrigin::Begin);
  out_.Write(header.data(), header.size());
  out_.Seek(static_cast<std::int64_t>(next), platform::SeekOrigin::Begin);

  // The entry counts only now, when its data and header are written. The key's index is taken
  // before the push, so it is the entry's own place.
  total_ += size;
  byKey_.emplace(WindowsNameKey(entry.name), entries_.size());
  entries_.push_back(std::move(entry));
}

void ZipWriter::Add(std::string_view name, std::span<const unsigned char> bytes, ZipTime when) {
  platform::ByteView source(bytes);
  Add(name, source, when);
}

// To be called once after the last `Add`, with the stream at the end of the last entry. Another
// call does nothing, and with no entries it writes an end record alone.
void ZipWriter::Finish() {
  if (finished_) return;
  const std::uint64_t directoryOffset = out_.Position();
  std::vector<unsigned char> directory;
  for (const ZipEntry& entry : entries_) AppendCentralHeader(directory, entry);
  // One test for both fields: if the sum is below the mark, so are the directory's offset and its
  // size.
  if (directoryOffset + directory.size() >= kZip64Mark32) {
    throw ZipRefusal(ZipProblem::NeedsZip64, "");
  }
  const std::size_t at = directory.size();
  // The end record joins the same buffer, so one write puts out both. `at` keeps the size of the
  // directory without it, which is what the record must state for the reader's check that the two
  // touch.
  directory.resize(at + ZipEndRecord::kSize);
  unsigned char* end = directory.data() + at;
  // The cast loses nothing, as `Check` keeps the count below the 16-bit mark.
  const auto count = static_cast<std::uint16_t>(entries_.size());
  PutLE32(end + ZipEndRecord::kSignatureOffset, ZipEndRecord::kSignature);
  PutLE16(end + ZipEndRecord::kDiskOffset, 0);
  PutLE16(end + ZipEndRecord::kDirectoryDiskOffset, 0);
  PutLE16(end + ZipEndRecord::kDiskEntriesOffset, count);
  PutLE16(end + ZipEndRecord::kEntriesOffset, count);
  PutLE32(end + ZipEndRecord::kDirectorySizeOffset, static_cast<std::uint32_t>(at));
  PutLE32(end + ZipEndRecord::kDirectoryOffsetOffset, static_cast<std::uint32_t>(directoryOffset));
  PutLE16(end + ZipEndRecord::kCommentLengthOffset, 0);
  out_.Write(directory.data(), directory.size());
  // Set only after the write has succeeded; from here on `Check` refuses further entries, which
  // would land behind the directory.
  finished_ = true;
}

}  // namespace bank
