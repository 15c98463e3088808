/// The edits of the bank operations, made on an index image in memory: the format check and
/// the insertion of an import, the move of a rename, the removal of a delete. Each leaves the
/// image exactly as the operation leaves the index on disk; the edit transaction writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/index_image.h"

namespace bank {

/// The low 16 bits of the count of `code`'s category; 0 for a category outside 1 … 15.
std::uint16_t CategoryCountOf(const IndexHead& head, std::uint16_t code);

/// The entry a new sound of `code` in slot `slot` is compared with: the first entry of
/// that code at the slot, just before it or just after it.
std::optional<IndexEntry> DecidingEntry(const IndexImage& image, std::uint32_t slot,
                                        std::uint16_t code);

/// Whether a sound whose `.hdr` begins with `header` may join category `code` at `slot`: its
/// `FormatTag` must equal the deciding entry's. A category without sounds takes any format.
/// A deciding header outside the index is a damaged-file failure naming `shownPath`. Returns
/// the category's format (the deciding entry's) when the sound's differs, none when it may join.
std::optional<std::uint16_t> FormatMismatch(const IndexImage& image, std::uint32_t slot,
                                            std::uint16_t code,
                                            std::span<const unsigned char> header,
                                            const std::string& shownPath);

/// Raises a damaged-file failure, naming `shownPath`, when the index grown by `growth` bytes
/// would reach beyond 4 GiB into its container, where its positions cannot point.
void CheckIndexGrowth(const IndexImage& image, std::uint64_t growth, const std::string& shownPath);

/// The data offset of a sound of `count` bytes appended to an audio bank of `bankSize`
/// bytes; refuses, naming `shownBank` (`Problem::Kind::BankFull`), when the sound's data
/// would reach beyond the 4 GiB that data offsets can address.
std::uint32_t NewDataOffset(std::uint64_t bankSize, std::uint64_t count,
                            const std::string& shownBank);

/// The import: every stored header moves 16 bytes on, a new entry (`id`, `code`, the
/// header's length, the header placed at the end of the index, `dataOffset`) goes into
/// `slot`, the header bytes are appended, the category's count and the total rise by one.
IndexEntry ImportIntoImage(IndexImage& image, std::uint32_t slot, std::uint16_t id,
                           std::uint16_t code, std::span<const unsigned char> header,
                           std::uint32_t dataOffset);

struct RenameMove {
  std::uint32_t found = 0;  // the entry's slot
  std::uint32_t slot = 0;   // the slot `FindSlot` chose for its new number and code
  std::int32_t oldId = 0;
  std::int32_t newId = 0;
  std::uint16_t targetCode = 0;
  /// The play-by-play bank: an entry that crosses 800 moves one unit of count between
  /// categories 1 and 3.
  bool playByPlay = true;
  /// NHL 2002 keeps the number in the stored header as well.
  bool writeHeaderId = false;
};

/// The rename: the entry takes its new number and code and moves to the slot that keeps
/// the table in order; the stored header and the audio data stay where they are.
void RenameInImage(IndexImage& image, const RenameMove& move, const std::string& shownPath);

/// The delete, the mirror image of an import: the entry leaves the table, every stored
/// header moves 16 bytes back, the entry's header leaves the index unless another entry's
/// header shares its bytes (then later headers stay), the count and the total fall by one.
/// Its audio data stays in the bank. A damaged-file failure when its header does not lie in
/// the header area or its category's count does not include it.
void DeleteFromImage(IndexImage& image, std::uint32_t slot, const std::string& shownPath);

}  // namespace bank
