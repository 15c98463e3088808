/// ZIP archives laid out byte by byte from a model, apart from the engine's reader and
/// writer, so that a test can build any archive a package might be, hostile ones included:
/// each field of the local header, the central record and the end record may be given
/// another value than the entry's own. Deflate data is made as a stream of stored blocks, so
/// that no compressor is needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/bytes.h"

namespace fixture {

/// The CRC-32 of ZIP (reflected, polynomial 0xEDB88320), bit by bit.
std::uint32_t Crc32(const Bytes& bytes);

/// `content` as a raw deflate stream of stored blocks.
Bytes DeflateStoredBlocks(const Bytes& content);

struct ZipModelEntry {
  std::string name;
  Bytes content;                  // what the entry unpacks to
  bool deflate = false;           // packed as a deflate stream, method 8, else stored
  std::optional<Bytes> packed;    // these packed bytes instead
  std::uint16_t madeBy = 0x031E;  // Unix, format 3.0
  std::uint32_t attributes = 0100644u << 16;
  std::uint16_t disk = 0;
  /// A data descriptor follows the data (flag bit 3), with or without its signature; the
  /// local header's CRC-32 and sizes are zeros then.
  bool descriptor = false;
  bool descriptorSignature = true;
  Bytes localExtra;    // the local header's extra field
  Bytes centralExtra;  // the central record's

  // Values that differ from the entry's own, in the central record and the local header.
  std::optional<std::uint16_t> flags, method;
  std::optional<std::uint32_t> crc, size, packedSize, localOffset;
  std::optional<std::string> localName;
  std::optional<std::uint16_t> localFlags, localMethod;
  std::optional<std::uint32_t> localCrc, localSize, descriptorCrc;
};

struct ZipModel {
  std::vector<ZipModelEntry> entries;
  Bytes comment;
  /// Bytes between the last entry and the central directory, and between the directory and
  /// the end record.
  Bytes beforeDirectory, afterDirectory;
  bool zip64Locator = false;  // a ZIP64 end record locator before the end record
  std::uint16_t disk = 0;
  std::optional<std::uint16_t> count;
  std::optional<std::uint32_t> directorySize, directoryOffset;
  std::optional<std::uint16_t> commentLength;

  Bytes Build() const;
};

}  // namespace fixture
