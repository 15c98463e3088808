/*
 * Translates index numbers between little-endian bytes and native integers. The head stays raw
 * bytes whose words are read or patched in place, so the rest of it survives an edit, while
 * entries are unpacked whole and packed back at the same offsets. Nothing here checks bounds, so
 * callers must supply enough bytes.
 */
#include "bank/index_format.h"

#include "platform/byte_order.h"

namespace bank {

std::uint32_t IndexHead::CategoryCount(int k) const {
  return platform::GetLE32(bytes.data() + CategoryCountOffset(k));
}

// Changes this one word only; the entry total is a separate word, written by `SetEntryTotal`.
void IndexHead::SetCategoryCount(int k, std::uint32_t value) {
  platform::PutLE32(bytes.data() + CategoryCountOffset(k), value);
}

void IndexHead::SetEntryTotal(std::uint32_t value) {
  platform::PutLE32(bytes.data() + kEntryTotalOffset, value);
}

// Adds the stored counts and ignores the stored entry total; an overflowing sum wraps modulo 2^32.
std::uint32_t IndexHead::CountSum() const {
  std::uint32_t sum = 0;
  for (int k = kCategoryCountFirst; k <= kCategoryCountLast; ++k) sum += CategoryCount(k);
  return sum;
}

IndexEntry IndexEntry::Decode(const unsigned char* record) {
  IndexEntry e;
  e.Id = platform::GetLE16(record + kIdOffset);
  e.Code = platform::GetLE16(record + kCodeOffset);
  e.HeaderSize = platform::GetLE32(record + kHeaderSizeOffset);
  e.HeaderOffset = platform::GetLE32(record + kHeaderOffsetOffset);
  e.DataOffset = platform::GetLE32(record + kDataOffsetOffset);
  return e;
}

void IndexEntry::Encode(unsigned char* record) const {
  platform::PutLE16(record + kIdOffset, Id);
  platform::PutLE16(record + kCodeOffset, Code);
  platform::PutLE32(record + kHeaderSizeOffset, HeaderSize);
  platform::PutLE32(record + kHeaderOffsetOffset, HeaderOffset);
  platform::PutLE32(record + kDataOffsetOffset, DataOffset);
}

// `records` must hold 16 * `count` bytes; record 2, for example, starts at byte 32.
std::vector<IndexEntry> DecodeEntries(const unsigned char* records, std::size_t count) {
  std::vector<IndexEntry> entries;
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) entries.push_back(IndexEntry::Decode(records + 16 * i));
  return entries;
}

std::vector<unsigned char> EncodeEntries(const std::vector<IndexEntry>& entries) {
  std::vector<unsigned char> records(entries.size() * kIndexEntrySize);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].Encode(records.data() + 16 * i);
  return records;
}

}  // namespace bank
