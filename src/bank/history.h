/// The history of drevbank's changes, kept so that each one can be taken back. It lives in
/// the folder `drevbank.history` of the game folder: one numbered state per change, made of
/// the container the change replaced (`N.old`: a hard link, so keeping it copies nothing,
/// or a copy where the file system cannot link), a link to the container the change made
/// (`N.new`, which keeps that file's identity from being reused; absent without links) and
/// a small text record `N.txt`: the time, the command line, the container, the identity of
/// the containers the change replaced and made, and each audio bank's length before and
/// after. The
/// record is written beside and renamed, and a state counts only once it is there. The
/// newest 20 states are kept. A file `lock` in the folder, held open for exclusive use,
/// keeps two runs from changing the history at once. The history holds no audio data: an
/// undo cuts the banks back to their recorded lengths.
#pragma once

#include <cstdint>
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
  std::vector<BankLength> banks;
  /// What the state holds on disk beyond what it shares by links: the size of a copied
  /// container; 0 for a linked state.
  std::uint64_t bytes = 0;
};

/// A state's record as text, and back; none for a text that is not a whole record.
std::string RecordText(const HistoryState& state);
std::optional<HistoryState> ParseRecord(std::string_view text);

/// `seconds` since 1970-01-01 as UTC in ISO 8601 ("1970-01-01T00:00:00Z").
std::string IsoTime(std::int64_t seconds);

/// The states of the history that can be restored, newest first; none when there is no
/// history.
std::vector<HistoryState> ReadHistory(FileSystem& files);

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
  HistoryKeeper(FileSystem& files, std::string command);
  ~HistoryKeeper();
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  /// Keeps `container` (open on `containerPath`) as it is now. Raises a failure when it
  /// cannot; then the commit is not to be made.
  void KeepOld(FileStream& container, const std::string& containerPath);
  /// Records the state after the commit: `container` is now the new one. Never raises: the
  /// change is made, so a state that cannot be recorded is reported, and removed.
  KeptState Record(FileStream& container, const std::vector<BankLength>& banks) noexcept;

 private:
  void Abandon() noexcept;

  FileSystem& files_;
  std::string command_;
  std::string containerPath_;
  std::unique_ptr<FileStream> lock_;
  KeptState kept_;
  FileIdentity replaced_;
  bool haveOld_ = false;  // N.old made by this keeper, and not yet recorded
  bool haveNew_ = false;
};

/// What an undo took back.
struct Undone {
  HistoryState state;
  /// The container had already been restored by an undo that was interrupted; this one
  /// finished it.
  bool finishing = false;
};

/// Takes back the newest state: restores its container with one rename, cuts the banks
/// back, removes the state. Refuses (a `Refusal`, nothing done) when there is no state or
/// when the container is no longer the file the state's change made. With `dryRun` only
/// checks that it can.
Undone UndoNewest(FileSystem& files, bool dryRun);

}  // namespace drevmark
