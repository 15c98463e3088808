/// The history folder `drevbank.history` as the holder of the game folder's writer lock
/// owns it for one run (see history_store.h for what it holds): the folder is listed once,
/// when the lock is taken, and what the run does to it afterwards (a state kept, recorded,
/// pruned, dropped or taken back) updates that listing instead of reading the folder again,
/// since no other run changes the history while the lock is held.
///
/// Keeping a state around one commit of a change (change.h): before the commit the
/// container as it is (`N.old`, a link or a copy) and, for a compaction, the audio bank
/// (`N.big`), then the state's record, written beside and renamed to `N.rec`, where it waits;
/// once the new container is current, a link to it (`N.new`) and the record renamed to
/// `N.txt`, from which moment the state counts; then older states are pruned. A change of one
/// container publishes the record itself after its rename; a commit of several files
/// publishes it with the change. Either way a change that landed keeps its state when its run
/// stops after the publish: the next run that holds the writer lock records it. A state
/// that does not get to be recorded has what it kept removed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/history_record.h"
#include "bank/history_store.h"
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

/// The history's states held for a change of it (undo, drop), newest first.
struct HeldHistory {
  std::vector<HistoryState> states;
};

class History {
 public:
  explicit History(platform::FileSystem& files);
  /// What the states of a commit that was not recorded kept is removed.
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  /// Removes what interrupted runs left: containers of states whose record was never
  /// written, and working files. A state whose record waits (`N.rec`) while no intent record
  /// is there (a change of one container that stopped after it wrote the record, before or
  /// after its publishing rename; or a commit of several files that stopped before it was
  /// decided) is finished by what the container is: where it is the very file the change
  /// made (its volume and file number; or, for a state without links, a file of the recorded
  /// size and hash) the change landed, and the state is recorded; otherwise (the file the
  /// change replaced, or one put there since by another program) it is removed with its kept
  /// files. A waiting record that an intent record may name is left to `RecoverFolder`. This
  /// is where the run lists the folder; a history that cannot be tidied now is left for the
  /// next run (and listed again when it is used). Nothing without a history folder.
  void Tidy() noexcept;

  /// The states that can be restored, newest first: a folder that cannot be read is a
  /// failure.
  std::vector<HistoryState> States();
  /// The states for a change of the history (undo, drop), once the history is tidied (not for
  /// a dry run): refuses with `empty` where there is none.
  HeldHistory Hold(bool dryRun, const std::string& empty);
  /// Takes the newest `count` states out of the history, newest first, so that the states
  /// under them can be undone, and with the last of them the rest of its command's states (a
  /// group); with `dryRun` only says which would go. Returns the states taken out (or that
  /// would be). Refuses (a `Refusal`, nothing done) when the history holds fewer than `count`.
  std::vector<HistoryState> DropNewest(unsigned count, bool dryRun);
  /// Removes a state (see `RemoveState`); false when its record cannot be removed.
  bool Remove(unsigned number);
  /// `Remove` of a state that pruning takes out: its record first, then what it keeps, the
  /// space of a kept file whose last name goes given back as late as the run defers it.
  bool RemoveFreeingLater(unsigned number);
  /// Publishes the waiting state `number` (see `PublishPendingState`), whose old container
  /// is a link when `linked` says so (none: told by its files): true when it is recorded.
  bool Publish(unsigned number, std::optional<bool> linked = std::nullopt) noexcept;
  /// Writes a state's record again (see `WriteRecord`).
  void Rewrite(const HistoryState& state);
  /// State `number`'s files were changed by another part of the change (a commit of several
  /// files publishes its states): which of them are there is told again, that state alone.
  void Reknow(unsigned number);
  /// The command line of the change whose state waits and that made `identity` (see
  /// `PendingChange`).
  std::optional<std::string> PendingChange(const platform::FileIdentity& identity);
  /// Notes a change kept without history that made `container` (see `NoteUnkeptChange`):
  /// only where the history keeps states of that container.
  void NoteUnkept(const std::string& containerPath, platform::FileStream& container,
                  const std::string& command) noexcept;

  /// How the states of one commit are kept: under the command line `command`, within the
  /// history's byte budget `budget` (none: the default, see `HistoryBudget`), the first of
  /// them joining the group of state `group` (one command's states).
  struct Keeping {
    std::string command;
    std::optional<std::uint64_t> budget;
    std::optional<unsigned> group;
  };
  /// Keeps `container` (open on `path`) as it is now, as the next state of the commit: the
  /// first numbered after the newest state, each further one after it, in its group. Raises a
  /// failure when it cannot; then the commit is not to be made.
  void KeepOld(platform::FileStream& container, const std::string& path, const Keeping& how);
  /// For a compaction, after `KeepOld`: keeps the audio bank `bankPath` (a hard link; a file
  /// system without links keeps no state) and records its length before and after.
  void KeepOldBank(const std::string& bankPath, std::uint64_t before, std::uint64_t after);
  /// Whether the commit keeps a state of the container `path`.
  bool Keeps(const std::string& path) const;
  /// Writes the record of the state of `path` before the commit, for the new container
  /// `made` (the working file that is to become the container, open; a rename keeps its
  /// identity) and the audio banks' lengths `banks`, waiting as `N.rec` until the commit
  /// publishes it. Returns the state's number for the intent record; none when no state is
  /// kept. Raises a failure when the record cannot be written; then the commit is not to be
  /// made. `madePath` opens the working file by its name.
  std::optional<unsigned> Prepare(const std::string& path, platform::FileStream& made,
                                  const std::vector<BankLength>& banks);
  std::optional<unsigned> Prepare(const std::string& path, const std::string& madePath,
                                  const std::vector<BankLength>& banks);
  /// The commit of several files was decided: what the states kept belongs to them now
  /// (which the commit, or else the next run that finishes it, records), and stays.
  void Decided() noexcept;
  /// Records the state of `path` after the commit: `container` is now the new one. Never
  /// raises: the change is made, so a state that cannot be recorded is reported; one whose
  /// record waits stays for the next run to record (`KeptState::waiting`), any other is
  /// removed. Older states are pruned after it.
  KeptState Record(const std::string& path, platform::FileStream& container,
                   const std::vector<BankLength>& banks) noexcept;
  /// Ends the commit's keeping: what a state that was not recorded kept is removed, the
  /// latest first.
  void Abandon() noexcept;

 private:
  struct Kept;
  /// Tidies as `Tidy` says, raising what stops it; sets `tidied_` once nothing is left to do.
  void TidyNow();
  /// Tidies again where the tidying when the lock was taken did not finish (a file that
  /// could not be read then, a record to refuse): before a state is kept or taken back.
  void TidyIfUnfinished();
  /// The folder's listing, read on first use (the lock is held: a failure when it cannot be).
  HistoryListing& Listing();
  /// State `number`'s file of kind `kind` is there now, or gone.
  void Note(unsigned number, std::string_view kind, bool there);
  Kept* KeptOf(const std::string& path) const;
  void Abandon(Kept& kept) noexcept;
  void KeepContainer(Kept& kept, platform::FileStream& container);
  HistoryState StateOf(Kept& kept, platform::FileStream& container,
                       const std::vector<BankLength>& banks);
  /// Removes older states as the rules say: a compaction's state that is no longer the
  /// newest with every state older than it, the oldest beyond the newest 20, then the oldest
  /// while the history keeps more than the budget for a container of `containerSize` bytes.
  /// Each kept file is identified once. How many states were removed.
  unsigned Prune(std::uint64_t containerSize, std::optional<std::uint64_t> budget) noexcept;

  platform::FileSystem& files_;
  std::optional<HistoryListing> listing_;
  bool tidied_ = false;                      // nothing is left for tidying to do
  std::vector<std::unique_ptr<Kept>> kept_;  // the commit's states, in the order kept
};

}  // namespace bank
