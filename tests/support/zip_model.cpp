/*
 * Lays out a ZIP archive in one pass over the entries and a second one for the central directory.
 * The first pass settles each entry's values, the given ones before the computed ones, writes the
 * local header and data, and keeps the values in a Placed for the second. Offsets are taken from
 * the output's size as it grows, so the order of the writes matters.
 */
#include "support/zip_model.h"

#include <algorithm>

namespace fixture {

std::uint32_t Crc32(const Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The subtraction makes a mask of all ones when the low bit is set and of zeros otherwise, so
    // the polynomial goes in only when a 1 is shifted out. Empty input gives 0, and the text
    // 123456789 gives 0xCBF43926.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

Bytes DeflateStoredBlocks(const Bytes& content) {
  Bytes out;
  std::size_t at = 0;
  // The body runs once even for empty content, which still needs a final block: 01 00 00 FF FF. A
  // block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465, each with 5
  // bytes in front.
  do {
    const std::size_t count = std::min<std::size_t>(content.size() - at, 0xFFFF);
    const bool last = at + count == content.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00: stored
    AddLE16(out, static_cast<std::uint16_t>(count));
    AddLE16(out, static_cast<std::uint16_t>(~count));
    out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
               content.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += count;
  } while (at < content.size());
  return out;
}

namespace {

// An entry's values once settled, kept so that the central record repeats them. The local header
// starts from them too, and its own overrides change it alone.
struct Placed {
  std::uint16_t flags, method;
  std::uint32_t crc, size, packedSize, offset;
};

}  // namespace

Bytes ZipModel::Build() const {
  Bytes out;
  std::vector<Placed> placed;
  for (const ZipModelEntry& e : entries) {
    // Given packed bytes win over the deflate flag, but the flag still sets the default method.
    // The CRC-32 and size below come from the unpacked content either way.
    const Bytes packed = e.packed    ? *e.packed
                         : e.deflate ? DeflateStoredBlocks(e.content)
                                     : e.content;
    Placed p;
    p.flags = e.flags.value_or(e.descriptor ? 0x0008 : 0);
    p.method = e.method.value_or(e.deflate ? 8 : 0);
    p.crc = e.crc.value_or(Crc32(e.content));
    p.size = e.size.value_or(static_cast<std::uint32_t>(e.content.size()));
    p.packedSize = e.packedSize.value_or(static_cast<std::uint32_t>(packed.size()));
    // Must be read before the local header is written, as it is that header's position.
    p.offset = e.localOffset.value_or(static_cast<std::uint32_t>(out.size()));
    placed.push_back(p);

    const std::string localName = e.localName.value_or(e.name);
    AddLE32(out, 0x04034B50);
    AddLE16(out, 20);
    AddLE16(out, e.localFlags.value_or(p.flags));
    AddLE16(out, e.localMethod.value_or(p.method));
    // A fixed stamp keeps the output the same from run to run. The hour sits above bit 11 (12 <<
    // 11), and the date is 45 years after 1980: 45 << 9 | 1 << 5 | 1.
    AddLE16(out, 0x6000);  // 12:00
    AddLE16(out, 0x5A21);  // 2025-01-01
    AddLE32(out, e.localCrc.value_or(e.descriptor ? 0 : p.crc));
    AddLE32(out, e.descriptor ? 0 : p.packedSize);
    AddLE32(out, e.localSize.value_or(e.descriptor ? 0 : p.size));
    AddLE16(out, static_cast<std::uint16_t>(localName.size()));
    AddLE16(out, static_cast<std::uint16_t>(e.localExtra.size()));
    Add(out, localName);
    Add(out, e.localExtra);
    Add(out, packed);
    if (e.descriptor) {
      if (e.descriptorSignature) AddLE32(out, 0x08074B50);
      AddLE32(out, e.descriptorCrc.value_or(p.crc));
      AddLE32(out, p.packedSize);
      AddLE32(out, p.size);
    }
  }
  Add(out, beforeDirectory);
  // Taken after the bytes in between, so the default offset points at the first central record.
  const std::uint32_t directoryStart = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipModelEntry& e = entries[i];
    const Placed& p = placed[i];
    AddLE32(out, 0x02014B50);
    AddLE16(out, e.madeBy);
    AddLE16(out, 20);
    AddLE16(out, p.flags);
    AddLE16(out, p.method);
    AddLE16(out, 0x6000);
    AddLE16(out, 0x5A21);
    AddLE32(out, p.crc);
    AddLE32(out, p.packedSize);
    AddLE32(out, p.size);
    AddLE16(out, static_cast<std::uint16_t>(e.name.size()));
    AddLE16(out, static_cast<std::uint16_t>(e.centralExtra.size()));
    AddLE16(out, 0);  // comment
    AddLE16(out, e.disk);
    AddLE16(out, 0);  // internal attributes
    AddLE32(out, e.attributes);
    AddLE32(out, p.offset);
    Add(out, e.name);
    Add(out, e.centralExtra);
  }
  const std::uint32_t directoryLength = static_cast<std::uint32_t>(out.size()) - directoryStart;
  Add(out, afterDirectory);
  if (zip64Locator) {
    AddLE32(out, 0x07064B50);
    // Disk, 8 bytes of offset and the number of disks. The offset is 0, as Build writes no ZIP64
    // end record.
    AddLE32(out, 0);
    AddLE32(out, 0);
    AddLE32(out, 0);
    AddLE32(out, 1);
  }
  const std::uint16_t entryCount = count.value_or(static_cast<std::uint16_t>(entries.size()));
  AddLE32(out, 0x06054B50);
  AddLE16(out, disk);
  AddLE16(out, disk);
  AddLE16(out, entryCount);
  AddLE16(out, entryCount);
  // The default size counts the bytes after the directory too, so offset plus size reaches their
  // end; a ZIP64 locator's 20 bytes are not counted.
  AddLE32(out, directorySize.value_or(directoryLength +
                                      static_cast<std::uint32_t>(afterDirectory.size())));
  AddLE32(out, directoryOffset.value_or(directoryStart));
  AddLE16(out, commentLength.value_or(static_cast<std::uint16_t>(comment.size())));
  Add(out, comment);
  return out;
}

}  // namespace fixture
