/*
 * Converts a sound group header between its stored bytes and `GroupHeader`, and makes the header
 * for a new sound from an existing one. The reader checks lengths before it touches the bytes they
 * cover, and returns nothing when the shape does not match. The layout is a fixed part followed by
 * entries of 2 + P bytes; reader and writer compute entry positions the same way, so they must
 * change together.
 */
#include "sound/group_header.h"

#include "platform/byte_order.h"
#include "sound/sound_error.h"

namespace sound {

using platform::GetBE16;
using platform::GetLE16;

std::optional<GroupHeader> ReadGroupHeader(std::span<const unsigned char> bytes,
                                           std::optional<std::uint64_t> dataLength) {
  if (bytes.size() < GroupHeader::kFixedSize) return std::nullopt;
  const unsigned char* b = bytes.data();
  const std::size_t count = b[5];
  const std::size_t parameters = b[4] & 0x7Fu;
  if (count == 0 || b[10] != 0 || b[11] != 0) return std::nullopt;
  // The count is one byte and P seven bits, so the sum is at most 12 + 255 × 129 = 32907 and
  // cannot overflow. Bytes beyond it are ignored.
  if (bytes.size() < GroupHeader::kFixedSize + count * (2 + parameters)) return std::nullopt;

  GroupHeader header;
  header.formatTag = GetLE16(b);
  header.headerId = GetLE16(b + 2);
  header.parameterByte = b[4];
  header.pickCount = b[6];
  header.unitCode = b[7];
  std::uint32_t previous = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned char* entry = b + GroupHeader::kFixedSize + k * (2 + parameters);
    Variation variation;
    variation.offsetUnits = GetBE16(entry);
    // Equal offsets pass; only a step backwards is refused.
    if ((k == 0 && variation.offsetUnits != 0) || variation.offsetUnits < previous)
      return std::nullopt;
    previous = variation.offsetUnits;
    variation.parameters.assign(entry + 2, entry + 2 + parameters);
    header.variations.push_back(std::move(variation));
  }

  // The data length's byte order is not certain: take the form that fits the data.
  const std::uint16_t little = GetLE16(b + 8);
  const std::uint16_t big = GetBE16(b + 8);
  header.dataUnits = little;
  if (dataLength) {
    const std::uint64_t units = (*dataLength + header.Unit() - 1) / header.Unit();
    // An exact match decides first, even when both forms fit: bytes 2, 1 with 513 units of data
    // are read as 0x0201 = 513, not 0x0102 = 258. When neither form fits, little-endian stays.
    if (big == units && little != units)
      header.dataUnits = big;
    else if (little > units && big <= units)
      header.dataUnits = big;
  }
  return header;
}

std::vector<unsigned char> WriteGroupHeader(const GroupHeader& header) {
  const std::size_t parameters = header.ParameterCount();
  // Zero filling matters: bytes 10 and 11 are not written below, and the reader demands that they
  // are 0.
  std::vector<unsigned char> bytes(header.Size(), 0);
  unsigned char* b = bytes.data();
  platform::PutLE16(b, header.formatTag);
  platform::PutLE16(b + 2, header.headerId);
  b[4] = header.parameterByte;
  b[5] = static_cast<unsigned char>(header.variations.size());
  b[6] = header.pickCount;
  b[7] = header.unitCode;
  platform::PutLE16(b + 8, header.dataUnits);
  for (std::size_t k = 0; k < header.variations.size(); ++k) {
    unsigned char* entry = b + GroupHeader::kFixedSize + k * (2 + parameters);
    const Variation& variation = header.variations[k];
    platform::PutBE16(entry, static_cast<std::uint16_t>(variation.offsetUnits));
    // Stops at P, so a longer list cannot run into the next entry; a shorter one leaves zeros
    // behind it.
    for (std::size_t i = 0; i < parameters && i < variation.parameters.size(); ++i)
      entry[2 + i] = variation.parameters[i];
  }
  return bytes;
}

GroupHeader NewGroupHeader(const GroupHeader& model, std::uint64_t dataLength) {
  GroupHeader header;
  header.formatTag = model.formatTag;
  header.headerId = 0;
  header.parameterByte = model.parameterByte;
  // A new sound has a single variation, so more than one pick makes no sense; 0 is kept as it is.
  header.pickCount = model.pickCount > 1 ? 1 : model.pickCount;
  header.unitCode = model.unitCode;
  // `Unit()` depends on the unit code, which must be set before this. With U = 1024, 2049 bytes
  // take 3 units.
  const std::uint64_t units = (dataLength + header.Unit() - 1) / header.Unit();
  if (units > 0xFFFF)
    throw BadWav("The sound is too long: its " + std::to_string(dataLength) + " bytes take " +
                 std::to_string(units) + " units of " + std::to_string(header.Unit()) +
                 " bytes, and the header holds at most 65535.");
  header.dataUnits = static_cast<std::uint16_t>(units);
  Variation variation;
  if (!model.variations.empty()) variation.parameters = model.variations[0].parameters;
  // Brings the list to exactly P bytes, all zero when the model has no variation to copy from.
  variation.parameters.resize(header.ParameterCount(), 0);
  header.variations.push_back(std::move(variation));
  return header;
}

}  // namespace sound
