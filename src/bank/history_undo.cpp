#include "bank/history_undo.h"

#include <algorithm>
#include <optional>

#include "bank/change.h"
#include "bank/game_folder.h"
#include "bank/history_store.h"
#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "bank/sha256.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/path_text.h"
#include "platform/working_file.h"

namespace bank {

namespace {

/// The failure of an undo that restored the container but could not finish: `account` says
/// what is left, and a front end says how to finish it.
platform::Failure UndoUnfinished(const char* name, const std::string& account) {
  return ProblemFailure(name, ProblemOf(Problem::Kind::UndoUnfinished, account));
}

/// Whether the files `one` and `two` hold the same bytes: their sizes first, then their
/// bytes from the start, a block at a time, up to the first difference.
bool SameBytes(platform::FileStream& one, platform::FileStream& two) {
  if (one.Size() != two.Size()) return false;
  one.Seek(0, platform::SeekOrigin::Begin);
  two.Seek(0, platform::SeekOrigin::Begin);
  std::vector<unsigned char> a(platform::kCopyBlockSize), b(platform::kCopyBlockSize);
  for (std::uint64_t left = one.Size(); left > 0;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, a.size()));
    one.ReadExact(a.data(), step);
    two.ReadExact(b.data(), step);
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(step), b.begin())) {
      return false;
    }
    left -= step;
  }
  return true;
}

/// Whether `container` is the state's kept container: an undo restored it and was
/// interrupted before it removed the state. A linked state's container keeps its identity
/// through the link and the rename; otherwise (a copied state, or a copied game folder) the
/// two are compared byte for byte.
bool AlreadyRestored(platform::FileSystem& files, platform::FileStream& container,
                     const std::optional<platform::FileIdentity>& identity,
                     const HistoryState& state) {
  if (state.linked && identity && *identity == state.replaced) return true;
  const std::string kept = StatePath(state.number, ".old");
  // The kept container under its own name in a folder copied with its links: the very file.
  const std::optional<platform::FileIdentity> keptIdentity = files.IdentifyPath(kept);
  if (identity && keptIdentity && keptIdentity->SameFile(*identity)) return true;
  std::unique_ptr<platform::FileStream> old = files.Open(kept, platform::Access::Read);
  return SameBytes(container, *old);
}

/// Whether `container` holds the bytes the state's change made: the very file it made (its
/// identity: nothing is read), or else, in a copied game folder, a file with the same bytes,
/// by the size first and then by the recorded hash or, for a linked state, by a comparison
/// with the state's `N.new`, read once, here. A state recorded without either asks for the
/// very file.
bool HoldsMadeBytes(platform::FileSystem& files, platform::FileStream& container,
                    const std::optional<platform::FileIdentity>& identity,
                    const HistoryState& state) {
  if (identity && *identity == state.made) return true;
  if (!state.madeContent || container.Size() != state.madeContent->size) return false;
  if (!state.madeContent->sha256.empty()) {
    return Sha256Of(container, state.madeContent->size) == state.madeContent->sha256;
  }
  const std::string made = StatePath(state.number, ".new");
  if (!identity) return false;
  // Told without opening it: under both names one file is held unshared on Windows.
  const std::optional<platform::FileIdentity> keptIdentity = files.IdentifyPath(made);
  if (!keptIdentity) return false;
  if (keptIdentity->SameFile(*identity)) {
    // One file under both names (the very file with a changed time, or a folder copied with
    // its links): a change written into it changed `N.new` as well, so its bytes prove
    // nothing. Its size and time tell whether it is still as the change left it.
    return identity->size == state.made.size && identity->modified == state.made.modified;
  }
  std::unique_ptr<platform::FileStream> kept = files.Open(made, platform::Access::Read);
  return SameBytes(container, *kept);
}

std::string Quoted(const std::string& command) { return "'" + command + "'"; }

/// A second name, beside `beside` and beginning with `prefix`, for the kept file `kept`: a
/// closed working file, removed unless it is released; none when none can be made (the file
/// system cannot link, or no free name was found in ten tries).
platform::WorkingFile LinkBeside(platform::FileSystem& files, const std::string& kept,
                                 const std::string& beside, std::string_view prefix) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string name =
        std::string(platform::FolderPart(beside)) + platform::RandomName(prefix);
    switch (files.Link(kept, name)) {
      case platform::LinkResult::Linked:
        return platform::WorkingFile::Closed(files, name);
      case platform::LinkResult::Unsupported:
        return platform::WorkingFile();
      case platform::LinkResult::Failed:
        break;
    }
  }
  return platform::WorkingFile();
}

/// A second name (or, without links, a copy) of the kept file `kept` beside the open
/// container `container`, beginning with `prefix`: a closed working file, removed unless it
/// is released; none when neither can be made.
platform::WorkingFile KeptBeside(platform::FileSystem& files, const std::string& kept,
                                 const std::string& containerPath, platform::FileStream& container,
                                 std::string_view prefix) {
  platform::WorkingFile linked = LinkBeside(files, kept, containerPath, prefix);
  if (linked) return linked;
  platform::WorkingFile copy = platform::WorkingFile::BesideOpen(files, container, prefix);
  if (!copy) return copy;
  std::unique_ptr<platform::FileStream> old = files.Open(kept, platform::Access::Read);
  platform::NamingFullDisk(containerPath, [&] {
    copy->CopyFrom(*old, old->Size());
    copy.Close();
  });
  return copy;
}

/// Takes back a compaction: the kept container and bank become current again with one
/// two-file commit (an interrupted one was finished before this run began).
Undone UndoCompaction(Change& change, Undone undone,
                      std::unique_ptr<platform::FileStream>& container, bool dryRun) {
  platform::FileSystem& files = change.Files();
  const HistoryState& state = undone.state;
  const BankLength& bank = *state.compacted;
  const std::string shown = files.DisplayForm(bank.path);
  if (!undone.finishing && files.Open(bank.path, platform::Access::Read)->Size() != bank.after) {
    throw Refusal(shown + " is no longer the bank that " + Quoted(state.command) +
                  " made, and undo would lose that change; nothing was done");
  }
  if (dryRun) return undone;
  if (!undone.finishing) {
    RequireWritable(files, bank.path, shown + " is missing; nothing was done");
    container.reset();  // a file in use cannot be replaced on Windows
    platform::WorkingFile keptContainer =
        LinkBeside(files, StatePath(state.number, ".old"), state.container, kPairWorkingPrefix);
    platform::WorkingFile keptBank =
        LinkBeside(files, StatePath(state.number, ".big"), bank.path, kPairWorkingPrefix);
    if (!keptContainer || !keptBank) {
      throw platform::Failure("FileCreateError", "Unable to put the kept files beside " +
                                                     files.DisplayForm(state.container) + " and " +
                                                     shown + "; nothing was done");
    }
    const Change::Scope rollBack(change);
    change.StageContainer(std::move(keptContainer), nullptr, state.container, {});
    Change::Staging oldBank;
    oldBank.size = bank.before;
    change.StageBank(std::move(keptBank), nullptr, bank.path, oldBank);
    change.Commit({});
  }
  if (!change.History().Remove(state.number)) {
    throw UndoUnfinished("FileWriteError", files.DisplayForm(state.container) + " and " + shown +
                                               " were restored, but state " +
                                               std::to_string(state.number) +
                                               " could not be removed from the history");
  }
  return undone;
}

/// Refuses, with nothing done, unless `container` holds the bytes the state's change made
/// (the very file, or a copied game folder's file with the same bytes), or the state's kept
/// container already (then `undone.finishing` is set).
void CheckUndoable(History& history, platform::FileSystem& files, platform::FileStream& container,
                   Undone& undone) {
  const HistoryState& state = undone.state;
  const std::string shown = files.DisplayForm(state.container);
  const std::string change = Quoted(state.command);
  // The very file the change made, or (a copied game folder) the same bytes in another file.
  std::optional<platform::FileIdentity> identity = files.Identify(container);
  if (HoldsMadeBytes(files, container, identity, state)) return;
  undone.finishing = AlreadyRestored(files, container, identity, state);
  // A change drevbank made without history is named: the states under it stay out of reach
  // until the newest is dropped.
  const std::optional<std::string> unkept =
      undone.finishing || !identity ? std::nullopt : UnkeptChange(files, *identity);
  if (unkept) {
    Problem problem = ProblemOf(Problem::Kind::UnkeptChange,
                                shown + " was changed after " + change + " by " + Quoted(*unkept) +
                                    ", which kept no state in the history, and undo would lose "
                                    "that change; nothing was done");
    problem.state = state.number;
    throw Refusal(problem);
  }
  // A change of drevbank's whose state waits, not yet recorded, is named too.
  const std::optional<std::string> pending =
      undone.finishing || !identity ? std::nullopt : history.PendingChange(*identity);
  if (pending) {
    throw Refusal(shown + " was changed after " + change + " by " + Quoted(*pending) +
                  ", whose state could not be recorded in the history yet, and undo would lose "
                  "that change; nothing was done (the next run that may change this folder "
                  "records that state)");
  }
  if (!undone.finishing && state.madeContent) {
    throw Refusal(ProblemOf(Problem::Kind::ChangedByOther,
                            shown + " no longer holds the bytes that " + change + " left in it"));
  }
  if (!undone.finishing) {
    throw Refusal(ProblemOf(Problem::Kind::ChangedByOther,
                            shown + " is no longer the file that " + change + " made"));
  }
}

/// A restored copy is a file of its own: the earlier states (`states` after the newest) that
/// made the container it replaced now know the container by the copy.
void FollowRestoredCopy(History& history, platform::FileSystem& files,
                        platform::FileStream& container, std::vector<HistoryState>& states) {
  const HistoryState& state = states.front();
  try {
    std::optional<platform::FileIdentity> restored = files.Identify(container);
    if (!restored) throw platform::Failure("HistoryError", "its identity cannot be read");
    if (*restored != state.replaced) {
      for (std::size_t i = 1; i < states.size(); ++i) {
        if (states[i].container != state.container || states[i].made != state.replaced ||
            !states[i].unusable.empty()) {
          continue;
        }
        states[i].made = *restored;
        history.Rewrite(states[i]);
      }
    }
  } catch (const platform::Failure& failure) {
    throw UndoUnfinished("HistoryError", files.DisplayForm(state.container) +
                                             " was restored, but the history could not follow (" +
                                             failure.what() + ")");
  }
}

/// Cuts the open bank `bank` back to `size` bytes: in place, or, where the file has a second
/// name (a hard-linked copy of the folder), by a copy of its first `size` bytes that replaces
/// it, so that the other name keeps its file. Whether it was copied.
bool CutBack(platform::FileSystem& files, std::unique_ptr<platform::FileStream>& bank,
             std::uint64_t size) {
  if (!HasOtherNames(files, *bank)) {
    bank->SetSize(size);
    bank->Flush();
    return false;
  }
  platform::WorkingFile copy = CopyBeside(files, *bank, size, files.DisplayForm(bank->Name()));
  if (!copy.Replace(bank))
    throw platform::Failure("FileReplaceError", "its copy could not replace it");
  return true;
}

enum class BankCut { None, Cut, Leave };

/// What undo does with the open `bank` that its state recorded as `recorded`: it cuts back
/// only a bank of the very length the change left it at; one cut back already (an undo that
/// was interrupted) needs nothing; any other length means that bytes were appended after
/// the change (by a change of another folder that shares the bank), and undo never cuts
/// bytes it did not append, so the bank is left whole.
BankCut CutOf(platform::FileStream& bank, const BankLength& recorded) {
  const std::uint64_t size = bank.Size();
  if (size == recorded.before) return BankCut::None;
  return size == recorded.after ? BankCut::Cut : BankCut::Leave;
}

/// What a dry run of an undo says of the banks of the states it lists (newest first): each
/// bank that the undo would copy before cutting it back, under the first state that cuts
/// it, and each it would leave as it is. A compaction's undo cuts nothing; a bank that is
/// missing is left to the undo itself to refuse.
void NoteBankCuts(platform::FileSystem& files, std::vector<Undone>& undone) {
  std::vector<std::string> named;
  for (Undone& one : undone) {
    if (one.state.compacted) continue;
    for (const BankLength& bank : one.state.banks) {
      const std::string shown = files.DisplayForm(bank.path);
      if (std::find(named.begin(), named.end(), shown) != named.end()) continue;
      if (!files.FileExists(bank.path)) continue;
      std::unique_ptr<platform::FileStream> opened = files.Open(bank.path, platform::Access::Read);
      switch (CutOf(*opened, bank)) {
        case BankCut::Leave:
          one.left.push_back({shown, opened->Size()});
          break;
        case BankCut::Cut:
          if (HasOtherNames(files, *opened)) one.copied.push_back(shown);
          break;
        case BankCut::None:
          continue;
      }
      named.push_back(shown);
    }
  }
}

/// The last steps of an undo once `undone`'s container is restored: its open `banks` cut back
/// to their lengths before the change (each bank copied for that is added to
/// `undone.copied`), then the state removed. A failure says what is done and that undo again
/// finishes it.
void CutBackAndRemove(History& history, platform::FileSystem& files, Undone& undone,
                      std::vector<std::unique_ptr<platform::FileStream>>& banks) {
  const HistoryState& state = undone.state;
  const std::string shown = files.DisplayForm(state.container);
  for (std::size_t i = 0; i < banks.size(); ++i) {
    const BankLength& bank = state.banks[i];
    try {
      const BankCut cut = CutOf(*banks[i], bank);
      if (cut == BankCut::Leave)
        undone.left.push_back({files.DisplayForm(bank.path), banks[i]->Size()});
      if (cut == BankCut::Cut && CutBack(files, banks[i], bank.before)) {
        undone.copied.push_back(files.DisplayForm(bank.path));
      }
    } catch (const platform::Failure& failure) {
      throw UndoUnfinished("FileWriteError", shown + " was restored, but " +
                                                 files.DisplayForm(bank.path) +
                                                 " could not be cut back (" + failure.what() + ")");
    }
  }
  if (!history.Remove(state.number)) {
    throw UndoUnfinished("FileWriteError", shown + " was restored, but state " +
                                               std::to_string(state.number) +
                                               " could not be removed from the history");
  }
}

/// A state's container and audio banks, opened for its undo.
struct OpenedState {
  std::unique_ptr<platform::FileStream> container;
  std::vector<std::unique_ptr<platform::FileStream>> banks;
};

/// Opens `undone`'s container (writable unless `dryRun`) and refuses, with nothing done,
/// unless it holds the bytes the state's change made (`CheckUndoable`); then, for a change
/// that is no compaction, opens its audio banks and refuses one that is shorter than before
/// the change: the kept container may refer to any data the banks held then.
OpenedState OpenUndoable(History& history, platform::FileSystem& files, Undone& undone,
                         bool dryRun) {
  const HistoryState& state = undone.state;
  // Nothing is read, linked, cut or written through a record that names what is not the
  // game's.
  if (!state.unusable.empty()) {
    Problem problem =
        ProblemOf(Problem::Kind::UnusableState, state.unusable + "; nothing was done");
    problem.state = state.number;
    throw Refusal(problem);
  }
  const platform::Access access = dryRun ? platform::Access::Read : platform::Access::ReadWrite;
  if (!dryRun) {
    RequireWritable(files, state.container,
                    files.DisplayForm(state.container) + " is missing; nothing was done");
  }
  OpenedState opened;
  opened.container = files.Open(state.container, access);
  CheckUndoable(history, files, *opened.container, undone);
  if (state.compacted) return opened;
  for (const BankLength& bank : state.banks) {
    opened.banks.push_back(files.Open(bank.path, access));
    if (opened.banks.back()->Size() < bank.before) {
      throw Refusal(files.DisplayForm(bank.path) + " is shorter than before " +
                    Quoted(state.command) +
                    "; undo would leave sounds without their data; nothing was done");
    }
  }
  return opened;
}

/// Takes back the states `undone` (newest first, each of its own container, none a
/// compaction), opened as `opened`: their kept containers become current again with one
/// change (one rename for one container; for several, one commit of them all, so the
/// containers are never half taken back), each kept container given a second name beside
/// its container first (a copy where the file system cannot link), so that the state stays
/// whole until then; then the banks are cut back and the states removed. A container an
/// interrupted undo restored already is only finished. `states` is the history, newest
/// first, whose earlier states follow a restored copy.
void Restore(Change& change, std::vector<Undone>& undone, std::vector<OpenedState>& opened,
             const std::vector<HistoryState>& states) {
  platform::FileSystem& files = change.Files();
  const std::size_t count = undone.size();
  const std::size_t restoring = static_cast<std::size_t>(
      std::count_if(undone.begin(), undone.end(), [](const Undone& u) { return !u.finishing; }));
  const Change::Scope rollBack(change);
  for (std::size_t i = 0; i < count; ++i) {
    if (undone[i].finishing) continue;
    const HistoryState& state = undone[i].state;
    platform::WorkingFile kept = KeptBeside(files, StatePath(state.number, ".old"), state.container,
                                            *opened[i].container, Change::WorkingPrefix(restoring));
    if (!kept) {
      throw platform::Failure("FileCreateError", "Unable to put the kept container beside " +
                                                     files.DisplayForm(state.container) +
                                                     "; nothing was done");
    }
    change.StageContainer(std::move(kept), &opened[i].container, state.container, {});
  }
  if (!change.Commit({})) {
    throw platform::Failure(
        "FileReplaceError",
        "Unable to replace " + files.DisplayForm(undone[0].state.container) + "; nothing was done");
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<HistoryState> from(states.begin() + static_cast<std::ptrdiff_t>(i), states.end());
    FollowRestoredCopy(change.History(), files, *opened[i].container, from);
  }
  for (std::size_t i = 0; i < count; ++i) {
    CutBackAndRemove(change.History(), files, undone[i], opened[i].banks);
  }
}

/// Takes back the newest command when it changed several containers at once (states of one
/// group, each of its own container, none a compaction), together (see `Restore`); an undo
/// interrupted after the commit is finished by the next, which finds the containers
/// restored. None, with nothing done, when the newest command is no such change.
std::optional<std::vector<Undone>> UndoTogether(Change& change) {
  HeldHistory held =
      change.History().Hold(false, "there is no change to undo: the history is empty");
  const std::size_t count = NewestCommandStates(held.states);
  if (count < 2) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (held.states[i].compacted) return std::nullopt;
    for (std::size_t j = 0; j < i; ++j) {
      if (held.states[j].container == held.states[i].container) return std::nullopt;
    }
  }
  std::vector<Undone> undone(count);
  std::vector<OpenedState> opened;
  for (std::size_t i = 0; i < count; ++i) {
    undone[i].state = held.states[i];
    opened.push_back(OpenUndoable(change.History(), change.Files(), undone[i], false));
  }
  Restore(change, undone, opened, held.states);
  return undone;
}

}  // namespace

Undone UndoNewest(Change& change, bool dryRun) {
  HeldHistory held =
      change.History().Hold(dryRun, "there is no change to undo: the history is empty");
  std::vector<Undone> undone(1);
  undone[0].state = held.states.front();
  std::vector<OpenedState> opened;
  opened.push_back(OpenUndoable(change.History(), change.Files(), undone[0], dryRun));
  if (undone[0].state.compacted) {
    return UndoCompaction(change, std::move(undone[0]), opened[0].container, dryRun);
  }
  if (dryRun) return undone[0];
  Restore(change, undone, opened, held.states);
  return undone[0];
}

std::vector<Undone> UndoNewestCommand(Change& change, bool dryRun) {
  platform::FileSystem& files = change.Files();
  if (!dryRun) {
    if (std::optional<std::vector<Undone>> together = UndoTogether(change)) return *together;
  }
  std::vector<Undone> undone = {UndoNewest(change, dryRun)};
  const unsigned group = undone.front().state.group.value_or(undone.front().state.number);
  auto ofGroup = [&](const HistoryState& state) {
    return state.number == group || state.group == group;
  };
  if (dryRun) {
    for (const HistoryState& state : change.History().States()) {
      if (state.number < undone.front().state.number && ofGroup(state)) undone.push_back({state});
    }
    NoteBankCuts(files, undone);
    return undone;
  }
  for (;;) {
    const std::vector<HistoryState> states = change.History().States();
    if (states.empty() || !ofGroup(states.front())) return undone;
    try {
      undone.push_back(UndoNewest(change, false));
    } catch (const platform::ToolError& error) {
      throw platform::Failure(
          "HistoryError", "took back state " + std::to_string(undone.back().state.number) + " of " +
                              Quoted(undone.front().state.command) + ", but not the state " +
                              std::to_string(states.front().number) +
                              " that command also kept: " + error.what());
    }
  }
}

}  // namespace bank
