/// The history of drevbank's changes, kept so that each one can be taken back. It lives in
/// the folder `drevbank.history` of the game folder: one numbered state per change, made of
/// the container the change replaced (`N.old`: a hard link, so keeping it copies nothing,
/// or a copy where the file system cannot link), a link to the container the change made
/// (`N.new`, which keeps that file's identity from being reused; absent without links) and
/// its record `N.txt` (see history_record.h). A compaction's state also keeps the audio
/// bank it replaced (`N.big`, a hard link). A state counts only once its record is there.
/// The newest 20 states are kept, and no more than the history's byte budget holds (oldest
/// first; the newest state always stays, and a compaction's state stays, whatever it keeps,
/// until the next change, which removes it first). Only the holder of the game folder's
/// writer lock (writer_lock.h) changes the history: it is the one lock of every change. A
/// change of one container writes its state's record before its publishing rename, waiting
/// as `N.rec`; a run stopped between the two leaves that record, and the next holder of the
/// writer lock finishes the state or drops it by what the container is (`History::Tidy`).
/// Apart from a compaction's old bank the history holds no audio data: an undo cuts the
/// banks back to their recorded lengths.
///
/// This is the store: the names of its files, the listing of the folder, reading and writing
/// states, what they keep on disk and the budget. The holder of the writer lock reaches the
/// history through its `History` (history.h), which lists the folder once per run, keeps,
/// records, prunes and drops states; taking one back is history_undo.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/game_folder.h"
#include "bank/history_record.h"
#include "bank/refusal.h"
#include "platform/file_system.h"

namespace bank {

inline constexpr std::string_view kHistoryFolder = "drevbank.history";
inline constexpr std::size_t kHistoryDepth = 20;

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
/// compaction's state stays, whatever it holds, while it is the newest (or of the newest
/// command's states, see `NewestCommandStates`); after that it goes
/// first, with every older state (none of them can be undone without it); then the oldest
/// beyond the newest `depth`. A command's states go together (see `HistoryState::group`).
std::vector<unsigned> StatesToPrune(const std::vector<HistoryState>& newestFirst,
                                    std::size_t depth);

/// How many of `newestFirst` (from the first) one command kept: the newest state and those of
/// its group (see `HistoryState::group`); 0 for none.
std::size_t NewestCommandStates(const std::vector<HistoryState>& newestFirst);

/// Why the state `state`, read from the record `record` (its `N.txt`, or the `N.rec` that
/// waits for a change of two files), cannot be used, as one line that names the record: the
/// record names a container or audio bank that is not one of `edition`'s own or that is
/// reached through a symbolic link leading out of the game folder (`ForeignFile`), or a
/// file the state keeps in the history leads out of it. None for a state that can be used.
std::optional<std::string> ForeignState(platform::FileSystem& files, const Edition* edition,
                                        const HistoryState& state, std::string_view record);
/// The refusal of a record that `why` (which names it) says names what is not the game's,
/// met where a run finishes what an interrupted one left: nothing is done, and the record
/// stays for the user to see and remove.
Refusal ForeignRecordRefusal(const std::string& why);

/// The states of the history that can be restored, newest first (a state whose record names
/// what is not the edition's own is among them, marked `unusable`); none when there is no
/// history. With `usage`, also what the whole history keeps on disk.
std::vector<HistoryState> ReadHistory(platform::FileSystem& files, HistoryUsage* usage = nullptr);

// What keeping and undoing a state build on; each is called by the holder of the folder's
// writer lock.

/// The path of state `number`'s file of the kind `kind` (".txt", ".old", ".new", ".big",
/// ".rec").
std::string StatePath(unsigned number, std::string_view kind);

/// The path of the history's file `name`.
std::string HistoryPath(std::string_view name);
/// The whole of the small file `path` (a record, a note), read.
std::string ReadWholeFile(platform::FileSystem& files, const std::string& path);

/// Whether the game folder has a history folder (of any kind: one that cannot be read is
/// there all the same).
bool HasHistory(platform::FileSystem& files);

/// The history's files by state number (which of ".txt", ".old", ".new" and ".big" exist),
/// and the working files left by interrupted runs.
struct HistoryListing {
  std::map<unsigned, std::vector<std::string>> states;
  std::vector<std::string> strays;  // working files of an interrupted run
};

/// Whether `kinds` (a state's files in a listing) holds `kind`.
bool HasKind(const std::vector<std::string>& kinds, std::string_view kind);

/// The history's files as the folder lists them now; none without a history, or a failure
/// when `required` (the holder of the writer lock, who has made the folder or found it). A
/// history folder that leads out of the game folder is refused.
HistoryListing ListHistoryFolder(platform::FileSystem& files, bool required);

/// The identities of the history's kept files by path, as told once (none: not to be
/// opened at once), so that a run that counts the history again does not open them again.
using KeptIdentities = std::map<std::string, std::optional<platform::FileIdentity>>;

/// What each state of `listing` and the whole history keep on disk; a kept file that cannot
/// be opened at once is not counted. With `known`, each kept file is identified once: those
/// known already are not opened again, the others are added.
HistoryUsage UsageOf(platform::FileSystem& files, const HistoryListing& listing,
                     KeptIdentities* known = nullptr);
/// State `number`'s kept files are removed: they leave `known`, and a file they shared with
/// another state has one name fewer.
void ForgetKept(KeptIdentities& known, unsigned number);

/// The states of `listing` that can be restored, newest first, their records read and
/// checked (see `ReadHistory`); `used` says what each keeps on disk. A record that is there
/// and cannot be read fails when `required`.
std::vector<HistoryState> ReadListedStates(platform::FileSystem& files,
                                           const HistoryListing& listing, const HistoryUsage& used);

/// Writes a state's record: beside, then renamed into place (over the old one, if any).
void WriteRecord(platform::FileSystem& files, const HistoryState& state);
/// A state whose change is a two-file commit (a compaction) gets its record before the
/// commit, waiting as `N.rec`, which counts for nothing and which tidying removes unless the
/// intent record names it (see pair_commit.h). Writes it, beside and renamed.
void WritePendingRecord(platform::FileSystem& files, const HistoryState& state);
/// Once the change is made: the link to the container it made (`N.new`, for a linked state)
/// and the record renamed to `N.txt`, from which moment the state counts. True when the
/// state is recorded (already, or now); false when it cannot be (no waiting record, or a
/// file operation failed).
bool PublishPendingState(platform::FileSystem& files, unsigned number) noexcept;

/// Removes a state: its record first, so that it no longer counts, then its containers;
/// false when the record cannot be removed.
bool RemoveState(platform::FileSystem& files, unsigned number);

/// A change made without history (`--no-history`) while the history keeps states of its
/// container: the file `unkept.txt` in the history folder names the container each such
/// change made (its identity) and the change's command line, so that undo can say what
/// changed the file. A line each, "VOLUME FILE SIZE MODIFIED COMMAND", the newest last and at
/// most 20; writing it never fails the change (the change is made already): see
/// `History::NoteUnkept`.
inline constexpr std::string_view kUnkeptName = "unkept.txt";
/// The command line of the change kept without history that made the file `identity`; none
/// when no such change is noted.
std::optional<std::string> UnkeptChange(platform::FileSystem& files,
                                        const platform::FileIdentity& identity);
/// Notes the change kept without history that made `container` (at `containerPath`, under
/// `command`) where one of `states` (the history's, newest first) is of that container.
void NoteUnkeptChange(platform::FileSystem& files, const std::vector<HistoryState>& states,
                      const std::string& containerPath, platform::FileStream& container,
                      const std::string& command) noexcept;
/// The command line of the change whose state waits in `listing` (`N.rec`, not recorded: it
/// could not be finished yet) and that made the file `identity`; none when no waiting record
/// says so.
std::optional<std::string> PendingChange(platform::FileSystem& files, const HistoryListing& listing,
                                         const platform::FileIdentity& identity);

}  // namespace bank
