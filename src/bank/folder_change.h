/// One change of several files of the game folder, owned from the states kept to the
/// publish: a history keeper for each container whose old content is kept, the working files
/// staged beside their targets (written, flushed and closed), one commit that makes them all
/// current at once (pair_commit.h, with the intent record), and after it the states
/// recorded, or the change noted where it keeps no state. A batch of edits of several
/// containers, a compaction, and the undo of a compaction or of a command of several
/// containers publish through it, so the order of keeping, deciding and recording is written
/// once; a batch of one container records through it (`RecordOne`) around its own rename.
/// A change that raises before its commit is decided leaves the folder as it was: what the
/// keepers kept is removed with them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/history_keeper.h"
#include "bank/pair_commit.h"
#include "platform/file_system.h"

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
  /// first container's keeper takes the history's lock, the others keep theirs under it, in
  /// the same group. Returns the keeper (for a compaction's bank), or null when no state is
  /// kept. Raises a failure when it cannot keep it; then nothing is to be committed.
  HistoryKeeper* KeepOld(platform::FileStream& container, const std::string& path);
  /// A working file, written, flushed and closed, that is to replace the container `target`,
  /// of `size` bytes when given. For a container kept with `KeepOld`, its state's record is
  /// written now, with the audio banks' lengths `banks`, and waits for the commit.
  void StageContainer(std::string working, std::string target, std::optional<std::uint64_t> size,
                      const std::vector<BankLength>& banks = {});
  /// A working file that is to replace the audio bank `target` (a compaction's, an undo's).
  void StageBank(std::string working, std::string target, std::optional<std::uint64_t> size);
  /// Makes every staged file current with one commit. `decided` is called once the change
  /// is decided, whether the commit finishes or is left for the next run to finish (an
  /// `UnfinishedPair`, raised again). The targets must be closed (Windows cannot replace a
  /// file in use).
  void Publish(const std::function<void()>& decided = {});
  /// After the publish: each kept container's state recorded (one command's states: kept
  /// only if every one is, their drops counted together), or, for a change that keeps no
  /// state, the change noted for undo. None when no state was asked for.
  std::optional<KeptState> Record();
  /// `Record` for a change of one container that its own transaction made current with one
  /// rename, nothing staged here: `made` is the new `container`, open, and `banks` the audio
  /// banks' lengths before and after.
  std::optional<KeptState> RecordOne(const std::string& container, platform::FileStream& made,
                                     const std::vector<BankLength>& banks);

 private:
  platform::FileSystem& files_;
  ChangeHistory history_;
  struct Kept {
    std::string path;
    std::unique_ptr<HistoryKeeper> keeper;
  };
  std::vector<Kept> kept_;  // in the order kept; removed in the reverse order
  std::vector<PairFile> staged_;
  std::vector<std::string> containers_;  // staged
  std::vector<unsigned> states_;
};

}  // namespace bank
