/// The record of one state of the history (`N.txt` in `drevbank.history`, see
/// history_store.h): a small text, one value a line after the head line "drevbank history
/// state" and up to the line "end": the time, the command line, the container, whether the
/// kept container is a link, the identity of the containers the change replaced and made,
/// the size and SHA-256 of the container it made (records of earlier versions lack them; a
/// state that keeps a link to that container writes 64 '-' in place of the hash, see
/// `HistoryState::Content`),
/// each audio bank's length before and after, for a compaction the bank it rewrote, and for
/// a state kept by the same command as an earlier one that state's number ("group N"). A
/// text that is not a whole record is no record: a record cut short by a crash never counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace bank {

struct BankLength {
  std::string path;  // in the games' form
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  friend bool operator==(const BankLength&, const BankLength&) = default;
};

struct HistoryState {
  unsigned number = 0;
  std::string time;                 // UTC, ISO 8601: "2024-05-01T12:00:00Z"
  std::string command;              // the command line of the change
  std::string container;            // in the games' form
  bool linked = true;               // N.old is a link (not a copy)
  platform::FileIdentity replaced;  // the container the change replaced
  platform::FileIdentity made;      // the container the change made
  /// The bytes of the container the change made: its size and SHA-256 (hex); none in the
  /// records of earlier versions, whose states are checked by identity alone. A linked state
  /// keeps the container it made (`N.new`), so its hash is left empty (no second read of the
  /// container the change just wrote): undo compares the container with `N.new` instead. The
  /// record writes an empty hash as 64 '-', which earlier versions read as a hash that no
  /// file has (they then undo only the very file the change made).
  struct Content {
    std::uint64_t size = 0;
    std::string sha256;  // empty: the bytes are those of `N.new`
    friend bool operator==(const Content&, const Content&) = default;
  };
  std::optional<Content> madeContent;
  std::vector<BankLength> banks;
  /// A compaction: the bank it rewrote, with its length before and after.
  std::optional<BankLength> compacted;
  /// One command's change of several containers or banks (a compaction of every bank) keeps a
  /// state for each: each after the first names the first's number, and undo takes them back
  /// together. None in a state of its own (and in the records of earlier versions).
  std::optional<unsigned> group;
  /// What the state alone keeps on disk, what removing it would free: each of its kept
  /// containers (and a compaction's old bank) that no other name (the game's file, another
  /// state) links to. Not part of the record: the store counts it.
  std::uint64_t bytes = 0;
  /// Why the state cannot be used, naming its record: the record names a file that is not
  /// one of the edition's own, or a kept file leads out of the game folder (see
  /// `ForeignState`); empty for a state that can. Not part of the record: the store tells it.
  std::string unusable;
};

/// A state's record as text, and back; none for a text that is not a whole record. The
/// state's number and bytes are no part of it.
std::string RecordText(const HistoryState& state);
std::optional<HistoryState> ParseRecord(std::string_view text);

/// `seconds` since 1970-01-01 as UTC in ISO 8601 ("1970-01-01T00:00:00Z").
std::string IsoTime(std::int64_t seconds);

}  // namespace bank
