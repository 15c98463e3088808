/// Keeping a state of the history (see history_store.h) for one commit of a change: before
/// the commit the container as it is (`N.old`, a link or a copy) and, for a compaction, the
/// audio bank (`N.big`), then the state's record, written beside and renamed to `N.rec`, where
/// it waits; once the new container is current, a link to it (`N.new`) and the record renamed
/// to `N.txt`, from which moment the state counts; then older states are pruned. A change of
/// one container publishes the record itself after its rename; a two-file commit publishes it
/// with the change. Either way a change that landed keeps its state when its run stops after
/// the publish: the next run that holds the writer lock records it. A keeper that does not
/// get to record removes what it kept.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/history_record.h"
#include "platform/file_system.h"

namespace bank {

/// What keeping a state came to.
struct KeptState {
  bool kept = false;
  bool linked = true;
  std::uint64_t copied = 0;  // bytes copied where the file system cannot link
  unsigned number = 0;
  std::string problem;  // why no state was kept after the commit, if it was not
  /// The state's record waits in the history: the next run that holds the writer lock
  /// records it (the problem says why this one could not).
  bool waiting = false;
  /// Older states removed to make room (beyond the history's depth or budget, or older
  /// than a compaction's state that is no longer the newest): they can no longer be undone.
  unsigned dropped = 0;
};

/// Keeps the state of one commit: `KeepOld` just before the commit's rename, `Record` once
/// the new container is current.
class HistoryKeeper {
 public:
  /// `budget`: the history's byte budget (see `HistoryBudget`), none for the default.
  HistoryKeeper(platform::FileSystem& files, std::string command,
                std::optional<std::uint64_t> budget = std::nullopt);
  ~HistoryKeeper();
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  /// Keeps `container` (open on `containerPath`) as it is now. Raises a failure when it
  /// cannot; then the commit is not to be made.
  void KeepOld(platform::FileStream& container, const std::string& containerPath);
  /// `KeepOld` for the second container of a change of two: the state after `first`'s, in its
  /// group, kept without tidying, which would take `first`'s files, unrecorded yet.
  void KeepOldAfter(const HistoryKeeper& first, platform::FileStream& container,
                    const std::string& containerPath);
  /// The state is one of several that one command keeps: `first` is the first's number.
  void JoinGroup(unsigned first) { group_ = first; }
  /// For a compaction, after `KeepOld`: keeps the audio bank `bankPath` (a hard link; a file
  /// system without links keeps no state) and records its length before and after.
  void KeepOldBank(const std::string& bankPath, std::uint64_t before, std::uint64_t after);
  /// For a two-file commit, after `KeepOld` (and `KeepOldBank`): writes the state's record
  /// before the commit, for the container `madePath` (the working file that is to become the
  /// container; a rename keeps its identity) and the audio banks' lengths `banks`, waiting until
  /// the commit publishes it (see `CommitPair`). Returns the state's number for the intent record;
  /// none when no state is kept. Raises a failure when the record cannot be written; then the
  /// commit is not to be made.
  std::optional<unsigned> Prepare(const std::string& madePath,
                                  const std::vector<BankLength>& banks = {});
  /// `Prepare` for a change of one container, published by one rename of its working file
  /// `made`, open (its identity is the one it keeps through the rename): the record waits
  /// until `Record` publishes it, or, where the run stops first, the next holder of the
  /// writer lock finishes or drops it by what the container is (see `TidyHistory`).
  std::optional<unsigned> Prepare(platform::FileStream& made, const std::vector<BankLength>& banks);
  /// The two-file commit was decided: what this keeper kept belongs to the state now (which
  /// the commit, or else the next run that finishes it, records), and stays.
  void Decided() noexcept;
  /// Records the state after the commit: `container` is now the new one. Never raises: the
  /// change is made, so a state that cannot be recorded is reported; one whose record waits
  /// stays for the next run to record (`KeptState::waiting`), any other is removed.
  KeptState Record(platform::FileStream& container, const std::vector<BankLength>& banks) noexcept;

 private:
  void Abandon() noexcept;
  /// Keeps the container under the state number `kept_.number`.
  void KeepContainer(platform::FileStream& container, const std::string& containerPath);
  /// The state of the change that made `container`, with the banks' lengths `banks`.
  HistoryState StateOf(platform::FileStream& container, const std::vector<BankLength>& banks);
  /// Removes older states as the rules say, counting them in `kept_.dropped`.
  void Prune(std::uint64_t containerSize) noexcept;

  platform::FileSystem& files_;
  std::string command_;
  std::optional<std::uint64_t> budget_;
  std::string containerPath_;
  KeptState kept_;
  platform::FileIdentity replaced_;
  bool haveOld_ = false;  // N.old made by this keeper, and not yet recorded
  bool haveNew_ = false;
  bool haveBank_ = false;    // N.big likewise
  bool pending_ = false;     // the state's record written by `Prepare`, for the commit to publish
  bool haveRecord_ = false;  // N.rec, and not yet named by a decided commit
  std::optional<BankLength> compacted_;
  std::optional<unsigned> group_;
};

}  // namespace bank
