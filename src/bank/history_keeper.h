/// Keeping a state of the history (see history_store.h) for one commit of a change: just
/// before the commit's rename the container as it is (`N.old`, a link or a copy) and, for a
/// compaction, the audio bank (`N.big`); once the new container is current, a link to it
/// (`N.new`) and the record, written beside and renamed, from which moment the state counts;
/// then older states are pruned. A keeper that does not get to record removes what it kept.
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
  /// For a compaction, after `KeepOld`: keeps the audio bank `bankPath` (a hard link; a file
  /// system without links keeps no state) and records its length before and after.
  void KeepOldBank(const std::string& bankPath, std::uint64_t before, std::uint64_t after);
  /// Records the state after the commit: `container` is now the new one. Never raises: the
  /// change is made, so a state that cannot be recorded is reported, and removed.
  KeptState Record(platform::FileStream& container, const std::vector<BankLength>& banks) noexcept;

 private:
  void Abandon() noexcept;

  platform::FileSystem& files_;
  std::string command_;
  std::optional<std::uint64_t> budget_;
  std::string containerPath_;
  std::unique_ptr<platform::FileStream> lock_;
  KeptState kept_;
  platform::FileIdentity replaced_;
  bool haveOld_ = false;  // N.old made by this keeper, and not yet recorded
  bool haveNew_ = false;
  bool haveBank_ = false;  // N.big likewise
  std::optional<BankLength> compacted_;
};

}  // namespace bank
