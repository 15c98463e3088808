/// One owner of a change of the game folder's files, from the writer lock to the record, as
/// git's lockfile and SQLite's pager own theirs. A `Change` takes the folder's writer lock
/// (writer_lock.h) and, holding it, first finishes what interrupted runs left (a decided
/// commit of several files and stray working files, `RecoverFolder`; waiting states of the
/// history, `History::Tidy`), once for the run. Then each commit of the run (a batch of
/// edits, a compaction of one bank, the undo of one state or of one command's states) stages
/// its working files beside their targets and its appends to audio banks, and `Commit` makes
/// them current in one order: the old states kept in the history, every audio bank appended
/// to flushed, the working files flushed and, for more than one file, the intent record
/// written (pair_commit.h), the renames, the states recorded, older states pruned. One file
/// is published by one rename of its working file over the open target, which needs no
/// intent record: a state it keeps has its record written, waiting, just before that rename
/// and published after it (a run stopped in between leaves the next holder of the writer
/// lock to finish it). What a commit staged and did not make current is rolled back
/// (`Rollback`, and the destructor): each audio bank cut back to its old length, the working
/// files deleted, what the history kept for it removed, so the folder is exactly as it was.
/// The lock is let go of when the change ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/history.h"
#include "bank/history_record.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace bank {

/// How a commit is remembered: a state in the history under `command`, within `budget`
/// bytes (none: the default), or, with `unkept`, no state but a note of the change that
/// undo can name (see `NoteUnkeptChange`); neither for a commit that is itself an undo.
struct ChangeHistory {
  std::optional<std::string> command;
  std::optional<std::uint64_t> budget;
  std::optional<unsigned> group;  // the first state of the command this one joins
  std::optional<std::string> unkept;
};

class Change {
 public:
  /// Takes the folder's writer lock for the run of `commandLine` (as its front end shows
  /// it) and finishes what interrupted runs left. Raises a `WriterBusy` failure when
  /// another run still holds the lock once the wait ends, a `Refusal` where the lock's name
  /// is no regular file or a record left names what is not the game's, and a failure when a
  /// decided change cannot be finished (no change may be made before it is).
  Change(platform::FileSystem& files, std::string_view commandLine);
  /// Rolls back what was staged and not made current, then lets go of the lock.
  ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  platform::FileSystem& Files() { return files_; }
  /// The history of the folder, as this run holds it.
  bank::History& History() { return history_; }
  /// Whether the lock file is held (false only where it cannot be made).
  bool Held() const { return lock_ != nullptr; }
  /// Whether taking the lock finished a change of several files that an interrupted run
  /// had decided.
  bool FinishedInterrupted() const { return finished_; }

  /// The prefix of the working files of a commit of `containers` containers: a working
  /// copy's for one (published by one rename), a commit of several files' for more.
  static std::string_view WorkingPrefix(std::size_t containers);

  /// Appends the `count` bytes of `data` from its start to the end of `bank`; the commit
  /// flushes the bank, and a rollback cuts it back to the length it had before the first.
  void Append(platform::FileStream& bank, platform::FileStream& data, std::uint64_t count);
  /// From now on the bank appended to through `from` is reached through `to` (the stream a
  /// copy of the bank that replaced it left: on some platforms another object).
  void BankMoved(const platform::FileStream* from, platform::FileStream& to);

  /// What a staged file is to be.
  struct Staging {
    /// The length the working file must have, when known (a compaction's).
    std::optional<std::uint64_t> size;
    /// For a container: the audio banks' lengths before and after, for its state.
    std::vector<BankLength> banks;
    /// For a container: its target opened again, to read, after a commit of several files.
    bool reopen = true;
    /// For a compaction's bank: its length before and after, its old file kept with the
    /// container's state.
    std::optional<BankLength> keep;
  };
  /// A working file (open, or closed and removed by its name), written, that is to replace
  /// the container `path`, open as `target` (null: closed by name already); its name begins
  /// with `WorkingPrefix` of the number of containers staged. A container the commit keeps a
  /// state of must be open. After a commit of one file `target` is open on the new content
  /// (the working file's stream); of several, open to read where `reopen` says so.
  void StageContainer(platform::WorkingFile working, std::unique_ptr<platform::FileStream>* target,
                      std::string path, Staging how);
  /// A working file that is to replace the audio bank `path` (a compaction's, an undo's),
  /// open as `target` (null: closed by name already).
  void StageBank(platform::WorkingFile working, std::unique_ptr<platform::FileStream>* target,
                 std::string path, Staging how);

  /// Makes every staged file current, in this order: each container's old state kept as
  /// `remember` says, every bank appended to flushed (a failure to is raised, and
  /// everything rolled back), then one working file by one rename over its target (its
  /// state's record written first, waiting), else all of them by one commit of several files
  /// (each working file closed, the states' records written, the targets closed for the
  /// renames, since Windows cannot replace a file in use); then each state recorded (one
  /// command's states: kept only if every one is, their drops counted together), or the
  /// change noted for undo where it keeps none, and older states pruned. `decided` is
  /// called once the change is decided, whether the commit finishes or is left for the next
  /// run to finish (an `UnfinishedPair`, raised again). False, with nothing changed and
  /// everything still staged (for `Rollback`), when the one rename could not be made; a
  /// commit of several raises a failure instead. With nothing staged there is nothing to do.
  bool Commit(const ChangeHistory& remember, const std::function<void()>& decided = {});
  /// What keeping the state of the last commit came to; none when no state was asked for.
  const std::optional<KeptState>& Kept() const { return kept_; }
  /// Undoes what is staged and not made current: what the history kept for it removed, the
  /// audio banks cut back (the newest append first), the working files deleted.
  void Rollback() noexcept;
  /// Rolls the change back as its scope ends: whatever stops a commit before it is made
  /// current leaves the folder as it was (after a commit there is nothing to roll back).
  class Scope {
   public:
    explicit Scope(Change& change) : change_(change) {}
    ~Scope() { change_.Rollback(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Change& change_;
  };

 private:
  struct Staged {
    platform::WorkingFile working;
    std::unique_ptr<platform::FileStream>* target = nullptr;
    std::string path;
    Staging how;
    bool container = true;
  };
  struct Appended {
    platform::FileStream* bank;
    std::uint64_t oldSize;
  };
  /// The commit's states recorded after the publish (see `Commit`).
  std::optional<KeptState> Record(const ChangeHistory& remember, bool renamed);

  platform::FileSystem& files_;
  std::unique_ptr<platform::FileStream> lock_;
  bool finished_ = false;
  bank::History history_;
  std::vector<Staged> staged_;
  std::vector<Appended> appends_;
  std::optional<KeptState> kept_;
};

}  // namespace bank
