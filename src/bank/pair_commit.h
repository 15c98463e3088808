/// The change of two files as one: a new audio bank and the new container that points into
/// it (a compaction), or the new index files of both banks where each has its own (a script
/// of both banks, and its undo). Both new files are first written in full as working files beside
/// their targets (names beginning with "~pc"), flushed and closed. Then an intent record, the file
/// `drevbank.intent` in the game folder, names each working file and its target; it is
/// written beside, flushed and renamed into place, and from that moment the change is
/// decided. The working files are renamed over their targets in the record's order and the
/// record is removed. A run that stops anywhere in between leaves either nothing decided
/// (the old pair stands; the working files are strays) or a record that the next run of
/// either program that takes the folder's writer lock finishes with `RecoverFolder` before it
/// does anything else; a run that only reads leaves it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/refusal.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace bank {

inline constexpr std::string_view kPairWorkingPrefix = "~pc";
inline constexpr std::string_view kIntentRecordPath = "drevbank.intent";

/// One file of a pair: a working file, written, flushed and closed, and the file it is to
/// replace. Paths in the games' form. `size`, given by the caller, is the length the working
/// file must have: a shorter or longer one is not committed. The record also names the working
/// file's length and identity (volume and file number, which a rename keeps), so that a run
/// finishing the change can tell a working file already renamed over its target (the target
/// is that file, or in a copied folder a file of its length) from one that is gone; a record
/// of an earlier version names neither.
struct PairFile {
  std::string working;
  std::string target;
  std::optional<std::uint64_t> size;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;  // volume, file number
  friend bool operator==(const PairFile&, const PairFile&) = default;
};

/// The intent record as text, and back; none for a text that is not a whole record (which
/// files a whole record may name is `RecoverFolder`'s check). A change
/// that keeps states in the history names them (`states`: a line "state N" each, in order;
/// one change of two containers keeps a state for each): their records wait in the history
/// (`N.rec`) and are published when the change is finished. Records without the line (an
/// earlier version's, or a change without history) read as before.
std::string IntentText(const std::vector<PairFile>& files,
                       const std::vector<unsigned>& states = {});
std::optional<std::vector<PairFile>> ParseIntent(std::string_view text,
                                                 std::vector<unsigned>* states = nullptr);

/// Makes every working file of `pair` its target's content at once. The record is written
/// only once every working file is there, of its length. Raises a failure when the change
/// cannot be decided (nothing changed; the working files are removed), or an `UnfinishedPair`
/// when it was decided but could not be finished (the next run finishes it).
/// The failure of a change that was decided but could not be finished: the next run
/// finishes it, so what it depends on (its history state's files) is to stay.
/// Its problem (`Problem::Kind::PairUnfinished`) names the file that is not in place; a
/// front end says which runs finish it.
class UnfinishedPair : public ProblemFailure {
 public:
  using ProblemFailure::ProblemFailure;
};

/// With `states`, the record names those states of the history, and each state's waiting
/// record is published (see `PublishPendingState`) before the intent record is removed, so
/// that a change decided is never left without its states.
void CommitPair(platform::FileSystem& files, const std::vector<PairFile>& pair,
                const std::vector<unsigned>& states = {});

/// The working files of changes and compactions that runs which were killed or stopped left
/// where changes make them (beside every container and audio bank of every edition, and the
/// intent record's in the game folder), which `RecoverFolder` removes.
std::vector<LeftWorkingFile> LeftChangeFiles(platform::FileSystem& files);

/// What a run found and did before its own work.
struct Recovery {
  bool finished = false;  // a decided change was finished
};

/// Refuses (a `Refusal` naming the record, nothing done) an intent record that names a file
/// that is not the game's own — a target that is none of the edition's containers and audio
/// banks, a working file that is not beside its target with a plain name, either reached
/// through a symbolic link that leaves the game folder — or a state waiting to be published
/// (`N.rec`) whose record names such a file (`ForeignState`); the record stays. Otherwise
/// finishes a decided change whose intent record is there (renames whichever working file
/// is still there over its target, publishes the history states it names, then removes the
/// record; a change kept as it was removes those states' files), then removes the working
/// files in the folders the game's banks and indexes lie in that no record names and no
/// run is using. A record that names a working file that is neither there, of its length,
/// nor already its target's file is not finished: before any of its renames the old pair
/// is kept (the record and the working files are removed) and a failure says so; half a
/// change is never published. Raises a failure when a decided change cannot be finished: no
/// change may be made to the folder before it is. Only the holder of the folder's writer
/// lock may call it: a `Change` does, as it takes the lock (change.h).
Recovery RecoverFolder(platform::FileSystem& files);

}  // namespace bank
