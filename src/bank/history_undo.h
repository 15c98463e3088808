/// Taking back the newest state of the history (see history_store.h): its kept container
/// becomes the container again with one rename, the audio banks are cut back to their
/// recorded lengths (only a bank still of the length the change left it at: undo never cuts
/// bytes it did not append) and the state is removed; a compaction's kept container and bank come
/// back together with one two-file commit. An undo that stops halfway is finished by the
/// next one, which finds the container restored already. Each is published through the run's
/// change (change.h), which holds the folder's writer lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/change.h"
#include "bank/history_record.h"
#include "platform/file_system.h"

namespace bank {

/// What an undo took back.
struct Undone {
  HistoryState state;
  /// The container had already been restored by an undo that was interrupted; this one
  /// finished it.
  bool finishing = false;
  /// The banks it cut back by a copy (with a dry run, that it would), as they are shown: each
  /// had a second name (a hard link, as in a game folder copied with links), which keeps the
  /// old file.
  std::vector<std::string> copied = {};
  /// The banks it left as they are (with a dry run, would leave), as they are shown, with
  /// their length: each was no longer of the length the change left it at (another change,
  /// of a folder that shares it, appended to it since), and undo never cuts bytes it did not
  /// append.
  struct LeftBank {
    std::string shown;
    std::uint64_t bytes = 0;
  };
  std::vector<LeftBank> left = {};
};

/// Takes back the newest state: restores its container with one rename, cuts the banks
/// back (a compaction: restores the container and the bank with one two-file commit),
/// removes the state. Refuses (a `Refusal`, nothing done) when there is no state or when
/// the state's record names a file that is not the game's own (`HistoryState::unusable`), or
/// when the container's bytes are no longer those the state's change made (whichever file holds
/// them: a copied game folder undoes as well, compared by the recorded hash or with the kept
/// `N.new`); a state recorded by an earlier version without the bytes' size and hash asks for
/// the very file the change made. With `dryRun` only checks that it can.
Undone UndoNewest(Change& change, bool dryRun);

/// Takes back the newest command: its newest state, then the others it kept (one command that
/// changed several banks; see `HistoryState::group`), newest first. A command that changed
/// several containers at once (a script of both banks where each has its own index file) has
/// its containers restored together, by one commit of several files (pair_commit.h). With
/// `dryRun` checks the newest and lists the others, each with the banks its undo would copy.
/// A failure after the first names what was taken back.
std::vector<Undone> UndoNewestCommand(Change& change, bool dryRun);

}  // namespace bank
