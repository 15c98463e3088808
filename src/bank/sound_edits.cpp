/*
 * Edits a sound index held in memory: an entry is inserted, moved or removed in the table of
 * 16-byte records, and the stored headers, their offsets and the counts in the head are kept in
 * step. FormatMismatch, CheckIndexGrowth and NewDataOffset change nothing and belong before
 * ImportIntoImage, which makes none of their checks itself. RenameInImage and DeleteFromImage test
 * the entry's header before their first write, so an index they find damaged is left as it was.
 * The audio bank is never written here; an import just records where its data will start.
 */
#include "bank/sound_edits.h"

#include <memory>

#include "bank/category_codes.h"
#include "bank/damaged.h"
#include "bank/refusal.h"
#include "bank/shift_records.h"
#include "platform/byte_order.h"
#include "platform/memory_stream.h"

namespace bank {

// A category outside the counted range gives 0, the same answer as an empty one.
std::uint16_t CategoryCountOf(const IndexHead& head, std::uint16_t code) {
  const int category = CategoryOf(code);
  return category >= kCategoryCountFirst && category <= kCategoryCountLast
             ? static_cast<std::uint16_t>(head.CategoryCount(category))
             : 0;
}

// Looks at the slot itself, then the one before, then the one after, and takes the first entry
// with exactly this code. For slot 0 that is slots 0 and 1; for a slot just past the table, only
// the last entry.
std::optional<IndexEntry> DecidingEntry(const IndexImage& image, std::uint32_t slot,
                                        std::uint16_t code) {
  // Signed 64-bit, so that slot 0 minus 1 is -1 and is skipped instead of wrapping to a huge slot.
  const std::int64_t at = slot;
  const std::int64_t entrySum = image.EntrySum();
  for (std::int64_t probe : {at, at - 1, at + 1}) {
    if (probe < 0 || probe >= entrySum) continue;
    const IndexEntry entry = image.Entry(static_cast<std::uint32_t>(probe));
    if (entry.Code == code) return entry;
  }
  return std::nullopt;
}

// The value returned is the first 16-bit word of the header already stored, not that of the new
// one. No value means either that the two agree or that there is no entry to compare with.
// `header` must hold at least two bytes.
std::optional<std::uint16_t> FormatMismatch(const IndexImage& image, std::uint32_t slot,
                                            std::uint16_t code,
                                            std::span<const unsigned char> header,
                                            const std::string& shownPath) {
  if (CategoryCountOf(image.Head(), code) == 0) return std::nullopt;
  std::optional<IndexEntry> deciding = DecidingEntry(image, slot, code);
  if (!deciding) return std::nullopt;
  std::optional<std::uint32_t> stored = image.StoredHeader(*deciding);
  if (!stored) ThrowHeaderOutside(shownPath, *deciding);
  const std::uint16_t category = platform::GetLE16(image.bytes.data() + *stored);
  if (category == platform::GetLE16(header.data())) return std::nullopt;
  return category;
}

// `growth` is all that an edit adds: for an import, the 16-byte record plus the header. The sum is
// taken in 64 bits because offsets are stored in 32 and would wrap unnoticed.
void CheckIndexGrowth(const IndexImage& image, std::uint64_t growth, const std::string& shownPath) {
  if (std::uint64_t{image.base} + image.Size() + growth > 0xFFFFFFFFull) {
    throw DamagedFile(shownPath, "the sound index cannot grow beyond 4 GiB");
  }
}

std::uint32_t NewDataOffset(std::uint64_t bankSize, std::uint64_t count,
                            const std::string& shownBank) {
  // The first test keeps the subtraction from wrapping. With 100 bytes left, a count of 100 passes
  // and 101 is refused; a bank already at the limit refuses even a count of 0.
  if (bankSize >= kAudioBankLimit || count > kAudioBankLimit - bankSize) {
    throw Refusal(FileProblem(Problem::Kind::BankFull, shownBank));
  }
  return static_cast<std::uint32_t>(bankSize);
}

IndexEntry ImportIntoImage(IndexImage& image, std::uint32_t slot, std::uint16_t id,
                           std::uint16_t code, std::span<const unsigned char> header,
                           std::uint32_t dataOffset) {
  IndexHead head = image.Head();
  const std::uint32_t entrySum = head.CountSum();
  std::vector<unsigned char>& bytes = image.bytes;
  // Every stored header will stand 16 bytes further on once the entry is in the table: each
  // record's header offset is moved where it stands.
  for (std::uint32_t i = 0; i < entrySum; ++i) {
    unsigned char* offset = bytes.data() + SlotOffset(i) + IndexEntry::kHeaderOffsetOffset;
    platform::PutLE32(offset, platform::GetLE32(offset) + kIndexEntrySize);
  }
  IndexEntry added;
  added.Id = id;
  added.Code = code;
  added.HeaderSize = static_cast<std::uint32_t>(header.size());
  // Taken before either insertion: in an image of 1000 bytes the header will start at 1016, behind
  // the table's new record.
  added.HeaderOffset = image.Size() + kIndexEntrySize;
  added.DataOffset = dataOffset;

  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(SlotOffset(slot)), kIndexEntrySize, 0);
  added.Encode(bytes.data() + SlotOffset(slot));
  bytes.insert(bytes.end(), header.begin(), header.end());

  const int category = CategoryOf(code);
  head.SetCategoryCount(category, head.CategoryCount(category) + 1);
  // The total is rebuilt from the sum of the category counts, not raised from the stored total.
  head.SetEntryTotal(entrySum + 1);
  image.SetHead(head);
  return added;
}

void RenameInImage(IndexImage& image, const RenameMove& move, const std::string& shownPath) {
  IndexEntry entry = image.Entry(move.found);
  entry.Id = static_cast<std::uint16_t>(move.newId);
  entry.Code = move.targetCode;
  std::optional<std::uint32_t> stored;
  if (move.writeHeaderId) {
    stored = image.StoredHeader(entry);
    if (!stored) ThrowHeaderOutside(shownPath, entry);
  }

  // Take the entry out of its slot and open a zeroed slot where it now belongs, moving
  // the records between the two by one slot.
  const std::int32_t position = static_cast<std::int32_t>(SlotOffset(move.found));
  const std::int32_t insertPosition = static_cast<std::int32_t>(SlotOffset(move.slot));
  auto content = std::make_shared<std::vector<unsigned char>>(std::move(image.bytes));
  platform::MemoryStream table(content, "index");
  if (insertPosition > position) {
    // From slot 2 to slot 5, slots 3 and 4 move down to 2 and 3, and slot 4 is zeroed. The target
    // is one less than asked because the entry's own slot has closed.
    ShiftRecords(table, kIndexEntrySize, (insertPosition - position - 16) / 16, position, true);
  } else {
    // From slot 5 to slot 2, slots 2 to 4 move up to 3 to 5, and slot 2 is zeroed. With equal
    // slots nothing moves and the entry is rewritten in place.
    ShiftRecords(table, kIndexEntrySize, (position - insertPosition) / 16, insertPosition, false);
  }
  // The zeroed slot is the one just behind the stream's position.
  const std::int64_t zeroed = static_cast<std::int64_t>(table.Position()) - 16;
  image.bytes = std::move(*content);
  entry.Encode(image.bytes.data() +
               (insertPosition > zeroed ? insertPosition - 16 : insertPosition));

  // On the play-by-play bank an entry that crosses 800 moves from one of categories 1 and
  // 3 to the other; the total stays the same.
  if (move.playByPlay && (move.targetCode == kCategory1Code || move.targetCode == kCategory3Code)) {
    int from = 0, to = 0;
    if (move.oldId < kCategory3FirstNumber && move.newId >= kCategory3FirstNumber) {
      from = 1, to = 3;
    } else if (move.oldId >= kCategory3FirstNumber && move.newId < kCategory3FirstNumber) {
      from = 3, to = 1;
    }
    if (from != 0) {
      IndexHead head = image.Head();
      head.SetCategoryCount(from, head.CategoryCount(from) - 1);
      head.SetCategoryCount(to, head.CategoryCount(to) + 1);
      image.SetHead(head);
    }
  }
  // The offset found before the shift still holds, since the shift keeps the image's length and
  // moves only table records.
  if (stored)
    platform::PutLE16(image.bytes.data() + *stored + SoundHeader::kHeaderIdOffset, entry.Id);
}

void DeleteFromImage(IndexImage& image, std::uint32_t slot, const std::string& shownPath) {
  IndexHead head = image.Head();
  const std::uint32_t entrySum = head.CountSum();
  std::vector<IndexEntry> entries = image.Entries();
  const IndexEntry gone = entries[slot];
  const int category = CategoryOf(gone.Code);
  // A count of 0 is rejected here because lowering it below would wrap.
  if (category < kCategoryCountFirst || category > kCategoryCountLast ||
      head.CategoryCount(category) == 0) {
    throw DamagedFile(
        shownPath, "entry " + std::to_string(gone.Id) + " is not counted in its category's count");
  }
  const std::uint64_t start = gone.HeaderOffset;
  const std::uint64_t end = start + gone.HeaderSize;
  if (start < SlotOffset(entrySum) || end > image.Size()) ThrowHeaderOutside(shownPath, gone);

  bool shared = false;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& other = entries[i];
    const std::uint64_t otherEnd = std::uint64_t{other.HeaderOffset} + other.HeaderSize;
    if (i != slot && other.HeaderOffset < end && otherEnd > start) shared = true;
    // Catches an empty header that starts exactly at `start`, which the overlap test above misses.
    if (i != slot && other.HeaderOffset >= start && other.HeaderOffset < end) shared = true;
  }
  entries.erase(entries.begin() + slot);
  for (IndexEntry& entry : entries) {
    // With a header at 200 to 240 removed, one at 240 moves to 184: 40 for the header and 16 for
    // the record. If the header is shared its bytes stay, and 240 becomes 224.
    if (!shared && entry.HeaderOffset >= end) entry.HeaderOffset -= gone.HeaderSize;
    entry.HeaderOffset -= kIndexEntrySize;
  }

  std::vector<unsigned char>& bytes = image.bytes;
  // The header goes before the record: it lies behind the table, so removing the record first
  // would make `start` and `end` stale.
  if (!shared) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(SlotOffset(slot)),
              bytes.begin() + static_cast<std::ptrdiff_t>(SlotOffset(slot + 1)));
  std::vector<unsigned char> table = EncodeEntries(entries);
  std::copy(table.begin(), table.end(), bytes.begin() + kIndexHeadSize);

  head.SetCategoryCount(category, head.CategoryCount(category) - 1);
  head.SetEntryTotal(entrySum - 1);
  image.SetHead(head);
}

}  // namespace bank
