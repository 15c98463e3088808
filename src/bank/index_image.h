/// A sound index held in memory: the whole index read once from its container (head, entry
/// table and stored-header area, `bytes`), checked for damage on reading, edited in memory
/// and written back whole. The index is small (16 bytes an entry plus its headers, a few
/// hundred KiB for the largest banks), so holding it costs little and every edit is exact.
/// Positions inside `bytes` are relative to the index, as the entries' `HeaderOffset`s are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/index_format.h"
#include "platform/file_stream.h"

namespace bank {

struct IndexImage {
  /// Where the index begins in its container, and its length there when it was read.
  std::uint32_t base = 0;
  std::uint32_t originalSize = 0;
  std::vector<unsigned char> bytes;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
  IndexHead Head() const;
  void SetHead(const IndexHead& head);
  /// The sum of the category counts: the number of entries in the table.
  std::uint32_t EntrySum() const { return Head().CountSum(); }
  IndexEntry Entry(std::uint32_t i) const;
  /// The first `EntrySum()` entries, in table order.
  std::vector<IndexEntry> Entries() const;
  /// Where `entry`'s stored header begins in the index, or nothing when its first four bytes
  /// do not lie inside the index or it is shorter than four bytes.
  std::optional<std::uint32_t> StoredHeader(const IndexEntry& entry) const;
};

/// Reads `size` bytes at `base` of `container` as an index, raising a damaged-file failure
/// (naming `shownPath`) when it is shorter than its head or its counts announce more
/// entries than it holds.
IndexImage ReadIndexImage(platform::FileStream& container, std::uint32_t base, std::uint64_t size,
                          const std::string& shownPath);

/// The damaged-file failure for an entry whose stored header lies outside the index.
[[noreturn]] void ThrowHeaderOutside(const std::string& shownPath, const IndexEntry& entry);

}  // namespace bank
