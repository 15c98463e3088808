/// One change of the game folder's files, owned from the states kept to the publish: a
/// history keeper for each container whose old content is kept, the working files staged
/// beside their targets, the publish that makes them current at once, and after it the
/// states recorded, or the change noted where it keeps no state. Every change that replaces
/// a container goes through it: a batch of edits (of one container or several), a
/// compaction, and every undo, so the order of keeping, deciding and recording is written
/// once. One file is published by one rename of its working file over the open target, which
/// needs no intent record: a state it keeps has its record written, waiting, just before
/// that rename and published after it (a run stopped in between leaves the next holder of
/// the writer lock to finish it, see history_store.h); several (or a container and its
/// audio bank) by one commit of them all with the intent record (pair_commit.h). A change
/// that raises before its publish is decided leaves the folder as it was: what the keepers
/// kept is removed with them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/history_keeper.h"
#include "bank/pair_commit.h"
#include "platform/file_system.h"
#include "platform/working_file.h"

namespace bank {

/// How a change is remembered: a state in the history under `command`, within `budget`
/// bytes (none: the default), or, with `unkept`, no state but a note of the change that
/// undo can name (see `NoteUnkeptChange`); neither for a change that is itself an undo.
struct ChangeHistory {
  std::optional<std::string> command;
  std::optional<std::uint64_t> budget;
  std::optional<unsigned> group;  // the first state of the command this one joins
  std::optional<std::string> unkept;
};

class FolderChange {
 public:
  FolderChange(platform::FileSystem& files, ChangeHistory history);
  ~FolderChange();
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

  /// Keeps `container` (open on `path`) as it is now, when the change keeps states: the
  /// first container's keeper tidies the history and numbers the state, the others follow
  /// it, in the same group. Returns the keeper (for a compaction's bank), or null when no
  /// state is kept. Raises a failure when it cannot keep it; then nothing is to be committed.
  HistoryKeeper* KeepOld(platform::FileStream& container, const std::string& path);
  /// The prefix of the working files of a change of `containers` containers: a working copy's
  /// for one (published by one rename), a commit of several files' for more.
  static std::string_view WorkingPrefix(std::size_t containers);
  /// A working file, written (still open, or flushed and closed), that is to replace the
  /// open container `target` (at `path`, kept with `KeepOld` when the change keeps states),
  /// the audio banks' lengths being `banks` before and after; its name begins with
  /// `WorkingPrefix` of the number of containers staged. After the publish `target` is open
  /// (to read, or for one container the working file's stream) on the new content.
  void StageOpen(platform::WorkingFile& working, std::unique_ptr<platform::FileStream>& target,
                 std::string path, std::vector<BankLength> banks = {});
  /// A working file, written, flushed and closed, that is to replace the container `target`,
  /// of `size` bytes when given (a compaction's). For a container kept with `KeepOld`, its
  /// state's record is written now, with the audio banks' lengths `banks`, and waits for the
  /// commit.
  void StageContainer(std::string working, std::string target, std::optional<std::uint64_t> size,
                      const std::vector<BankLength>& banks = {});
  /// A working file that is to replace the audio bank `target` (a compaction's, an undo's).
  void StageBank(std::string working, std::string target, std::optional<std::uint64_t> size);
  /// Makes every staged file current: one working file by one rename over its target (its
  /// state's record written first, waiting, and a failure raised when it cannot be), else
  /// all of them by one commit of several files, the open ones closed first (and their
  /// states' records written), their targets closed for the renames (Windows cannot replace
  /// a file in use) and opened again after them; a target staged by name must be closed by
  /// the caller. `decided` is called once the change is decided, whether the commit finishes
  /// or is left for the next run to finish (an `UnfinishedPair`, raised again). False, with
  /// nothing changed, when the one rename could not be made; a commit of several raises a
  /// failure instead. With nothing staged there is nothing to do.
  bool Publish(const std::function<void()>& decided = {});
  /// After the publish: each kept container's state recorded (one command's states: kept
  /// only if every one is, their drops counted together), or, for a change that keeps no
  /// state, the change noted for undo. None when no state was asked for.
  std::optional<KeptState> Record();

 private:
  platform::FileSystem& files_;
  ChangeHistory history_;
  struct Kept {
    std::string path;
    std::unique_ptr<HistoryKeeper> keeper;
  };
  std::vector<Kept> kept_;  // in the order kept; removed in the reverse order
  /// A container's working file staged open, and the target it replaces.
  struct Open {
    platform::WorkingFile* working;
    std::unique_ptr<platform::FileStream>* target;
    std::string path;
    std::vector<BankLength> banks;
  };
  std::vector<Open> open_;
  bool renamed_ = false;  // published by one rename of `open_`'s one file
  std::vector<PairFile> staged_;
  std::vector<std::string> containers_;  // staged
  std::vector<unsigned> states_;
};

}  // namespace bank
