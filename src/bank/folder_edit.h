/// A batch of edits of one game folder's banks — imports, renames, deletes and replaces —
/// checked and applied to the index images in memory, one after the other exactly as
/// separate runs would apply them, then written into one working file per container and
/// published at once by the run's change (change.h), which holds the folder's writer lock. It is
/// the only code that edits a folder: drevmark runs its one command as a batch of one, drevbank its
/// edits and `apply` its scripts. A batch may change any banks: on the archive edition they share
/// one container, elsewhere each index file is a container of its own, and a batch that changes
/// several is published by one commit of several files (pair_commit.h), all or nothing. An edit
/// that cannot be made raises a `Refusal` (or a `Failure` for a damaged or unreadable file); a
/// batch that raised is not to be committed. Nothing reaches the folder before `Commit`. An
/// observer, when given, hears of each phase of the batch's work as it happens
/// (edit_observer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank/change.h"
#include "bank/edit_observer.h"
#include "bank/game_folder.h"
#include "bank/index_image.h"
#include "bank/viv_archive.h"

namespace bank {

/// A sound to import: a `.hdr` and `.dat` pair of the same name (`pair`, with either
/// extension or none), or a header and audio data held in memory, as a `.hdr` and a `.dat`
/// would hold them. A name converts to a pair.
struct SoundSource {
  SoundSource(std::string name) : pair(std::move(name)) {}
  SoundSource(const char* name) : pair(name) {}
  static SoundSource Bytes(std::vector<unsigned char> header, std::vector<unsigned char> data);

  bool InMemory() const { return data != nullptr; }

  std::string pair;                                        // empty for bytes in memory
  std::vector<unsigned char> header;                       // in memory
  std::shared_ptr<const std::vector<unsigned char>> data;  // in memory; null for a pair
};

/// A sound found by its number.
struct FoundSound {
  std::uint32_t slot = 0;
  IndexEntry entry;
};

/// The sound numbered `id` among `entries`: of category code `code` when given, else of whichever
/// one category holds it. Refuses a number no category holds and one that several categories hold
/// (naming them).
FoundSound FindSound(const std::vector<IndexEntry>& entries, std::uint16_t id,
                     std::optional<std::uint16_t> code);

class FolderEdit {
 public:
  FolderEdit(platform::FileSystem& files, const Edition& edition, EditObserver* observer = nullptr);
  ~FolderEdit();
  FolderEdit(const FolderEdit&) = delete;
  FolderEdit& operator=(const FolderEdit&) = delete;

  /// The one check of what an edit of `bank` is to write, before anything is opened: its
  /// container taken into the batch and refused when it cannot be written (missing or
  /// read-only); with `sound`, the audio bank it goes to refused alike, and a pair whose
  /// `.hdr` or `.dat` is not there.
  void CheckWritable(const BankRef& bank, const SoundSource* sound = nullptr) {
    Take(bank, false, sound);
  }
  /// Opens `bank`'s container and audio bank for writing now, before its index is scanned,
  /// so that a bank that cannot be opened stops even an edit that appends nothing.
  void OpenForWriting(const BankRef& bank);
  /// Only reads the sound files it imports: the new number goes into the header written into
  /// the index alone, never into the `.hdr`, so a read-only sound pair imports too. drevmark
  /// writes the number into its input as well, as it always has, once the change is
  /// published (a `.hdr` it cannot open for writing refuses before anything is written);
  /// drevbank leaves its inputs.
  /// Such a batch holds no file of a pair open between its edits: the `.hdr` is read whole and
  /// the `.dat` measured when the edit is made, and the commit copies each `.dat` only if it
  /// is still the file measured (its identity: file number, length, time of last write).
  void LeaveInputs() { leaveInputs_ = true; }

  /// Imports `sound` as number `id` into category `code`, with every check of a single
  /// import: nothing but the index and the audio bank changes (and, for drevmark, the number
  /// in the sound's `.hdr`, see `LeaveInputs`).
  IndexEntry Import(const BankRef& bank, SoundSource sound, std::uint16_t id, std::uint16_t code);
  /// Gives the sound `oldId` of `sourceCode` the number `newId` and the code `targetCode`.
  void Rename(const BankRef& bank, std::int32_t oldId, std::int32_t newId, std::uint16_t sourceCode,
              std::uint16_t targetCode);
  /// Removes a sound; its audio data stays in the bank. Returns the removed entry.
  IndexEntry Delete(const BankRef& bank, std::uint16_t id, std::optional<std::uint16_t> code);
  /// Gives a sound the content of `sound` under its number and category: a delete and an
  /// import, the sound's inputs checked before either. Returns the new entry.
  IndexEntry Replace(const BankRef& bank, std::uint16_t id, std::optional<std::uint16_t> code,
                     SoundSource sound);

  /// The slot for `id` in category `code` of `bank`'s index; refuses a number taken there.
  std::uint32_t FreeSlot(const BankRef& bank, std::uint16_t code, std::int32_t id);
  /// `Import` into `slot`, found by `FreeSlot`, without the check of what it writes (see
  /// `CheckWritable`): the header is read once the number is known to be free, the data's
  /// length once the audio bank is open.
  IndexEntry ImportAt(const BankRef& bank, SoundSource sound, std::uint16_t id, std::uint16_t code,
                      std::uint32_t slot) {
    return InsertAt(bank, sound, id, code, slot);
  }
  /// `Rename` into `slot`, found by `FreeSlot`; refuses an old number that category
  /// `sourceCode` does not hold (`Problem::Kind::NumberMissing`).
  void RenameAt(const BankRef& bank, std::uint32_t slot, std::int32_t oldId, std::int32_t newId,
                std::uint16_t sourceCode, std::uint16_t targetCode);

  /// The length of the data the newest import (or replace) of the batch appends to its
  /// audio bank; 0 before the first.
  std::uint64_t LastAppendedBytes() const;

  /// The start of a sound's data as the batch has left it so far.
  struct DataHead {
    std::vector<unsigned char> bytes;  // at most the count asked for
    std::uint64_t dataSize = 0;        // the sound's own data length (data_extent.h)
  };
  /// A sound of the batch as its edits so far have left it, for a new sound made like it:
  /// its entry, its stored header (empty when the header does not lie inside the index),
  /// and the start of its data, read only when asked for.
  struct StoredSound {
    IndexEntry entry;
    std::vector<unsigned char> header;
    std::function<DataHead(std::size_t count)> data;
  };
  /// Reads the index of `bank` now, if the batch has not read it yet (the container is
  /// opened then).
  void Scan(const BankRef& bank) { Index(bank); }
  /// The entries of `bank` as the batch has left them so far, in table order.
  std::vector<IndexEntry> Entries(const BankRef& bank);
  /// The sound in `slot` of `Entries(bank)`.
  StoredSound SoundAt(const BankRef& bank, std::uint32_t slot);
  /// `Replace` with a sound that `make` makes of the sound it replaces (a replace from a
  /// recording takes the old sound's header and rate): the sound is found first, then made,
  /// then checked and put in as by the other `Replace`.
  IndexEntry Replace(const BankRef& bank, std::uint16_t id, std::optional<std::uint16_t> code,
                     const std::function<SoundSource(const StoredSound& old)>& make);

  /// Keeps a state in the history around the commit, recorded under `commandLine`, in a
  /// history of `budget` bytes (none: the default, see `HistoryBudget`).
  void KeepHistory(std::string commandLine, std::optional<std::uint64_t> budget = std::nullopt) {
    historyCommand_ = std::move(commandLine);
    historyBudget_ = budget;
  }
  /// What keeping the state came to; none when no state was asked for or nothing was
  /// committed.
  const std::optional<KeptState>& History() const { return history_; }
  /// A change kept without history, made under `commandLine`: noted in the history where it
  /// keeps states of the container, so that undo can name the change (see `NoteUnkeptChange`).
  void NoteWithoutHistory(std::string commandLine) { unkeptCommand_ = std::move(commandLine); }

  /// The audio banks, as shown, that had a second name (a hard link) and were copied before
  /// the change, so that the other name keeps the old file; before the commit (a dry run),
  /// those that it would copy.
  std::vector<std::string> CopiedBanks() const;

  /// The containers the batch edits, as shown to users ("A and B" for two); empty before the
  /// first edit.
  std::string ContainerShown() const;
  /// Writes every change and publishes it through `change`, which holds the folder's writer
  /// lock: raises a failure, with everything rolled back, when it cannot.
  void Commit(Change& change);

 private:
  struct Bank;
  struct SoundInput;
  struct Append;
  struct Container;

  /// The index of `bank`, scanned on first use; the container is opened then.
  IndexImage& Index(const BankRef& bank);
  /// `bank`'s files, located once for the batch.
  const BankFiles& Located(const BankRef& bank) const;
  /// The one check of what an edit of `bank` is to write, made before anything is written:
  /// its container taken into the batch on first use, refused when it cannot be written
  /// (missing or read-only), and opened for writing when `open`; with `sound`, the audio bank
  /// it goes to refused alike, and a pair whose `.hdr` or `.dat` is not there.
  Container& Take(const BankRef& bank, bool open, const SoundSource* sound = nullptr);
  /// The container of `bank` as shown to users.
  std::string ShownContainer(const BankRef& bank) const;
  /// The audio bank `located` names, opened for writing on first use.
  Bank& AudioBank(const BankFiles& located);
  /// The audio bank at `path` if the batch uses it already; null otherwise.
  Bank* KnownBank(const std::string& path);
  SoundInput& Input(const std::string& soundName);
  /// The import's checks and edit of the image, in a single import's order, into `slot`:
  /// the header (the batch's copy, which gets the new number on 2001–2003) is read once the
  /// number is known to be free, the data's length once the audio bank is open. Returns the
  /// new entry; the data is appended at the commit.
  IndexEntry InsertAt(const BankRef& bank, SoundSource& sound, std::uint16_t id, std::uint16_t code,
                      std::uint32_t slot);
  /// The sound `found` deleted and `sound` put in under its number and category.
  IndexEntry ReplaceAt(const BankRef& bank, const FoundSound& found, SoundSource& sound);
  /// Up to `count` bytes of the data of the entry in `slot` of `bank`: from the audio bank,
  /// or from the data the batch appends to it.
  DataHead PeekData(const BankRef& bank, std::uint32_t slot, std::size_t count);
  void Report(EditPhase phase, bool done) const;
  /// The commit's appends of audio data to the banks, through `change`.
  void WriteAppends(Change& change);
  /// A linked bank's copy takes the bank's name (see `Bank::linked`).
  void ReplaceLinkedBanks(Change& change);
  /// After the publish: the new number written into each sound's `.hdr` that gets it
  /// (drevmark's), through the handle opened for writing before anything was written; a
  /// write that fails then raises a failure that says the change was made.
  void WriteNumbersIntoInputs();
  /// The banks' lengths before and after, of the banks of the container `containerPath`.
  std::vector<BankLength> LengthsOf(const std::string& containerPath) const;

  platform::FileSystem& files_;
  const Edition& edition_;
  EditObserver* observer_;
  bool leaveInputs_ = false;
  mutable std::map<std::pair<BankKind, char>, BankFiles> located_;  // see `Located`
  std::vector<std::unique_ptr<Container>> containers_;              // in the order first used
  std::vector<std::unique_ptr<Bank>> banks_;
  std::vector<std::unique_ptr<SoundInput>> inputs_;
  std::vector<Append> appends_;
  std::optional<std::string> historyCommand_;
  std::optional<std::uint64_t> historyBudget_;
  std::optional<KeptState> history_;
  std::optional<std::string> unkeptCommand_;
};

}  // namespace bank
