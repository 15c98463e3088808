/// The history of drevbank's changes, kept so that each one can be taken back. It lives in
/// the folder `drevbank.history` of the game folder: one numbered state per change, made of
/// the container the change replaced (`N.old`: a hard link, so keeping it copies nothing,
/// or a copy where the file system cannot link), a link to the container the change made
/// (`N.new`, which keeps that file's identity from being reused; absent without links) and
/// a small text record `N.txt`: the time, the command line, the container, the identity of
/// the containers the change replaced and made, the size and SHA-256 of the container it
/// made (records of earlier versions lack them), and each audio bank's length before and
/// after. A compaction's state also keeps the audio bank it replaced (`N.big`, a hard
/// link) and records the bank's length before and after; its undo puts back both files
/// with one two-file commit. The record is written beside and renamed, and a state counts
/// only once it is there. The newest 20 states are kept, and no more than the history's
/// byte budget holds (oldest first; the newest state always stays, and a compaction's state
/// stays, whatever it keeps, until the next change, which removes it first). A file `lock`
/// in the folder, held open for exclusive use, keeps two runs from changing the history at
/// once. Apart from a compaction's old bank the history holds no audio data: an undo cuts
/// the banks back to their recorded lengths.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace drevmark {

inline constexpr std::string_view kHistoryFolder = "drevbank.history";
inline constexpr std::size_t kHistoryDepth = 20;

struct BankLength {
  std::string path;  // in the games' form
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  friend bool operator==(const BankLength&, const BankLength&) = default;
};

struct HistoryState {
  unsigned number = 0;
  std::string time;       // UTC, ISO 8601: "2024-05-01T12:00:00Z"
  std::string command;    // the command line of the change
  std::string container;  // in the games' form
  bool linked = true;     // N.old is a link (not a copy)
  FileIdentity replaced;  // the container the change replaced
  FileIdentity made;      // the container the change made
  /// The bytes of the container the change made: its size and SHA-256 (hex); none in the
  /// records of earlier versions, whose states are checked by identity alone.
  struct Content {
    std::uint64_t size = 0;
    std::string sha256;
    friend bool operator==(const Content&, const Content&) = default;
  };
  std::optional<Content> madeContent;
  std::vector<BankLength> banks;
  /// A compaction: the bank it rewrote, with its length before and after.
  std::optional<BankLength> compacted;
  /// What the state alone keeps on disk, what removing it would free: each of its kept
  /// containers (and a compaction's old bank) that no other name (the game's file, another
  /// state) links to.
  std::uint64_t bytes = 0;
};

/// What the history keeps on disk: each state's own bytes, and all that removing the whole
/// history would free (a container two states share counts once).
struct HistoryUsage {
  std::map<unsigned, std::uint64_t> states;
  std::uint64_t total = 0;
};

/// The history's byte budget for a container of `containerSize` bytes: `configured` when
/// given, else 4 × the container and at least 64 MiB.
std::uint64_t HistoryBudget(std::uint64_t containerSize, std::optional<std::uint64_t> configured);

/// Whether the oldest of `count` states is to be removed from a history that keeps `total`
/// bytes under a budget of `budget`: beyond the newest 20 states, or beyond the budget. The
/// newest state always stays.
bool PruneOldest(std::size_t count, std::uint64_t total, std::uint64_t budget);

/// The states to remove once a new state is recorded (`newestFirst` holds it first): a
/// compaction's state stays, whatever it holds, while it is the newest; after that it goes
/// first, with every older state (none of them can be undone without it); then the oldest
/// beyond the newest `depth`.
std::vector<unsigned> StatesToPrune(const std::vector<HistoryState>& newestFirst,
                                    std::size_t depth);

/// A state's record as text, and back; none for a text that is not a whole record.
std::string RecordText(const HistoryState& state);
std::optional<HistoryState> ParseRecord(std::string_view text);

/// `seconds` since 1970-01-01 as UTC in ISO 8601 ("1970-01-01T00:00:00Z").
std::string IsoTime(std::int64_t seconds);

/// The states of the history that can be restored, newest first; none when there is no
/// history. With `usage`, also what the whole history keeps on disk.
std::vector<HistoryState> ReadHistory(FileSystem& files, HistoryUsage* usage = nullptr);

/// What keeping a state came to.
struct KeptState {
  bool kept = false;
  bool linked = true;
  std::uint64_t copied = 0;  // bytes copied where the file system cannot link
  unsigned number = 0;
  std::string problem;  // why no state was kept after the commit, if it was not
};

/// Keeps the state of one commit: `KeepOld` just before the commit's rename, `Record` once
/// the new container is current. A keeper that does not get to record removes what it
/// kept.
class HistoryKeeper {
 public:
  /// `budget`: the history's byte budget (see `HistoryBudget`), none for the default.
  HistoryKeeper(FileSystem& files, std::string command,
                std::optional<std::uint64_t> budget = std::nullopt);
  ~HistoryKeeper();
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  /// Keeps `container` (open on `containerPath`) as it is now. Raises a failure when it
  /// cannot; then the commit is not to be made.
  void KeepOld(FileStream& container, const std::string& containerPath);
  /// For a compaction, after `KeepOld`: keeps the audio bank `bankPath` (a hard link; a file
  /// system without links keeps no state) and records its length before and after.
  void KeepOldBank(const std::string& bankPath, std::uint64_t before, std::uint64_t after);
  /// Records the state after the commit: `container` is now the new one. Never raises: the
  /// change is made, so a state that cannot be recorded is reported, and removed.
  KeptState Record(FileStream& container, const std::vector<BankLength>& banks) noexcept;

 private:
  void Abandon() noexcept;

  FileSystem& files_;
  std::string command_;
  std::optional<std::uint64_t> budget_;
  std::string containerPath_;
  std::unique_ptr<FileStream> lock_;
  KeptState kept_;
  FileIdentity replaced_;
  bool haveOld_ = false;  // N.old made by this keeper, and not yet recorded
  bool haveNew_ = false;
  bool haveBank_ = false;  // N.big likewise
  std::optional<BankLength> compacted_;
};

/// What an undo took back.
struct Undone {
  HistoryState state;
  /// The container had already been restored by an undo that was interrupted; this one
  /// finished it.
  bool finishing = false;
};

/// Takes back the newest state: restores its container with one rename, cuts the banks
/// back (a compaction: restores the container and the bank with one two-file commit),
/// removes the state. Refuses (a `Refusal`, nothing done) when there is no state or when
/// the container's bytes are no longer those the state's change made (whichever file holds
/// them: a copied game folder undoes as well); a state recorded without the bytes' hash asks
/// for the very file the change made. With `dryRun` only checks that it can.
Undone UndoNewest(FileSystem& files, bool dryRun);

}  // namespace drevmark
