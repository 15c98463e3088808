#include "bank/history.h"

#include <algorithm>
#include <chrono>

#include "bank/game_folder.h"
#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "bank/sha256.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/working_file.h"

namespace bank {

namespace {

constexpr std::string_view kStateKinds[] = {".txt", ".old", ".new", ".big", ".rec"};

/// What the container named by state `number`'s waiting record says of its change.
enum class Landed { Yes, No, Unknown };

/// Whether the change of state `number`, whose record waits, landed (see `History::Tidy`):
/// unknown where the record or the container cannot be read now.
Landed PendingLanded(platform::FileSystem& files, unsigned number) {
  try {
    // A record is renamed into place whole: one that does not read as a record decided
    // nothing.
    std::optional<HistoryState> state =
        ParseRecord(ReadWholeFile(files, StatePath(number, ".rec")));
    if (!state) return Landed::No;
    state->number = number;
    // Nothing is read, linked or removed through a record that names what is not the game's.
    if (auto why = ForeignState(files, DetectEdition(files), *state, StatePath(number, ".rec"))) {
      throw ForeignRecordRefusal(*why);
    }
    if (!files.FileExists(state->container)) return Landed::No;
    std::unique_ptr<platform::FileStream> container =
        files.Open(state->container, platform::Access::Read);
    const std::optional<platform::FileIdentity> identity = files.Identify(*container);
    // The very file the change made (a rename keeps its number), whatever happened to it since.
    if (identity && identity->SameFile(state->made)) return Landed::Yes;
    // A copied folder: the bytes the change made, where the record holds their hash.
    const std::optional<HistoryState::Content>& bytes = state->madeContent;
    if (bytes && !bytes->sha256.empty() && container->Size() == bytes->size &&
        Sha256Of(*container, bytes->size) == bytes->sha256) {
      return Landed::Yes;
    }
    return Landed::No;
  } catch (const platform::Failure&) {
    return Landed::Unknown;
  }
}

platform::Failure UnableToKeep(platform::FileSystem& files, const std::string& containerPath,
                               const std::string& why) {
  return platform::Failure("HistoryError", "Unable to keep " + files.DisplayForm(containerPath) +
                                               " in " + files.DisplayForm(kHistoryFolder) + " (" +
                                               why + "); nothing was changed");
}

}  // namespace

/// One state kept around the commit, until it is recorded or abandoned.
struct History::Kept {
  std::string command;
  std::optional<std::uint64_t> budget;
  std::string containerPath;
  KeptState kept;
  platform::FileIdentity replaced;
  bool haveOld = false;  // N.old made for this state, and not yet recorded
  bool haveNew = false;
  bool haveBank = false;    // N.big likewise
  bool pending = false;     // the state's record written by `Prepare`, for the commit to publish
  bool haveRecord = false;  // N.rec, and not yet named by a decided commit
  std::optional<BankLength> compacted;
  std::optional<unsigned> group;
};

History::History(platform::FileSystem& files) : files_(files) {}

History::~History() { Abandon(); }

HistoryListing& History::Listing() {
  if (!listing_) listing_ = ListHistoryFolder(files_, true);
  return *listing_;
}

void History::Note(unsigned number, std::string_view kind, bool there) {
  if (!listing_) return;  // read when it is first used
  std::vector<std::string>& kinds = listing_->states[number];
  const bool known = HasKind(kinds, kind);
  if (there && !known) kinds.emplace_back(kind);
  if (!there && known) std::erase(kinds, std::string(kind));
  if (kinds.empty()) listing_->states.erase(number);
}

void History::Reknow(unsigned number) {
  for (std::string_view kind : kStateKinds) {
    Note(number, kind, files_.FileExists(StatePath(number, kind)));
  }
}

void History::Tidy() noexcept {
  try {
    if (!HasHistory(files_)) {
      // Only the holder of the lock makes the folder: until it does, there is nothing in it.
      listing_ = HistoryListing();
      tidied_ = true;
      return;
    }
    TidyNow();
  } catch (...) {
    // Tidied again before a state is kept or taken back, which then says what stops it.
  }
}

void History::TidyIfUnfinished() {
  if (!tidied_) TidyNow();
}

void History::TidyNow() {
  HistoryListing& listing = Listing();
  bool unfinished = false;
  // A waiting record that an intent record may name belongs to a decided change, which only
  // `RecoverFolder` finishes.
  if (!files_.FileExists(kIntentRecordPath)) {
    std::vector<unsigned> waiting;
    for (const auto& [number, kinds] : listing.states) {
      if (!HasKind(kinds, ".txt") && HasKind(kinds, ".rec")) waiting.push_back(number);
    }
    for (unsigned number : waiting) {
      switch (PendingLanded(files_, number)) {
        case Landed::Yes:
          // Not recorded now: the record waits for the next run (and names the change).
          Publish(number);
          break;
        case Landed::No:
          Remove(number);
          break;
        case Landed::Unknown:
          unfinished = true;
          break;
      }
    }
  }
  for (auto it = listing.states.begin(); it != listing.states.end();) {
    if (!HasKind(it->second, ".txt") && !HasKind(it->second, ".rec")) {
      for (std::string_view kind : it->second) files_.Remove(StatePath(it->first, kind));
      it = listing.states.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& stray : listing.strays) files_.Remove(HistoryPath(stray));
  listing.strays.clear();
  tidied_ = !unfinished;
}

std::vector<HistoryState> History::States() {
  const HistoryListing& listing = Listing();
  return ReadListedStates(files_, listing, UsageOf(files_, listing));
}

HeldHistory History::Hold(bool dryRun, const std::string& empty) {
  HeldHistory held;
  if (!HasHistory(files_)) throw Refusal(empty);
  if (!dryRun) TidyIfUnfinished();
  held.states = States();
  if (held.states.empty()) throw Refusal(empty);
  return held;
}

bool History::Remove(unsigned number) {
  const bool removed = RemoveState(files_, number);
  if (removed && listing_) {
    listing_->states.erase(number);
  } else {
    Reknow(number);
  }
  return removed;
}

bool History::RemoveFreeingLater(unsigned number) {
  const std::string record = StatePath(number, ".txt");
  // The record goes first: the state no longer counts before anything it keeps changes.
  if (files_.FileExists(record) && !files_.Remove(record)) {
    Reknow(number);
    return false;
  }
  Note(number, ".txt", false);
  for (std::string_view kind : {".old", ".big"}) {
    if (!HasKind(Listing().states[number], kind)) continue;
    // The kept file's name is given to an empty file before it is removed: where the run
    // defers freeing (`FileSystem::DeferFreeing`), a file of hundreds of megabytes whose last
    // name that takes is given back after the run has reported.
    try {
      std::unique_ptr<platform::FileStream> kept =
          files_.Open(StatePath(number, kind), platform::Access::ReadWrite);
      std::unique_ptr<platform::FileStream> empty =
          files_.CreateTemporary(*kept, kWorkingCopyPrefix);
      if (empty && !files_.Replace(kept, empty)) files_.Discard(std::move(empty));
    } catch (const platform::Failure&) {
      // Removed as it is, and freed at once.
    }
  }
  return Remove(number);
}

bool History::Publish(unsigned number, std::optional<bool> linked) noexcept {
  const bool published = PublishPendingState(files_, number);
  try {
    if (!published) {
      Reknow(number);
    } else if (listing_) {
      // The record is in place and, for a linked state, the link to the container it made.
      if (!linked) linked = files_.FileExists(StatePath(number, ".new"));
      Note(number, ".rec", false);
      Note(number, ".txt", true);
      if (*linked) Note(number, ".new", true);
    }
  } catch (...) {
    listing_.reset();  // read again when it is next used
  }
  return published;
}

void History::Rewrite(const HistoryState& state) {
  WriteRecord(files_, state);
  Note(state.number, ".txt", true);
}

std::optional<std::string> History::PendingChange(const platform::FileIdentity& identity) {
  return bank::PendingChange(files_, Listing(), identity);
}

void History::NoteUnkept(const std::string& containerPath, platform::FileStream& container,
                         const std::string& command) noexcept {
  try {
    if (!HasHistory(files_)) return;  // no history: undo has nothing to refuse
    NoteUnkeptChange(files_, States(), containerPath, container, command);
  } catch (...) {
    // Without the note undo still refuses; it only cannot name the change.
  }
}

std::vector<HistoryState> History::DropNewest(unsigned count, bool dryRun) {
  HeldHistory held = Hold(dryRun, "there is no state to drop: the history is empty");
  std::vector<HistoryState>& states = held.states;
  if (count > states.size()) {
    throw Refusal("the history holds " + std::to_string(states.size()) +
                  (states.size() == 1 ? " state" : " states") + ", not " + std::to_string(count) +
                  "; nothing was dropped");
  }
  // A command's states go together: a drop that would end inside a group (a state that
  // names an older first) takes the rest of it too, so undo never meets half a command.
  std::size_t taken = count;
  while (taken > 0 && taken < states.size() && states[taken - 1].group &&
         *states[taken - 1].group != states[taken - 1].number) {
    ++taken;
  }
  states.resize(taken);
  count = static_cast<unsigned>(taken);
  if (dryRun) return states;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!Remove(states[i].number)) {
      throw platform::Failure("FileWriteError", "Unable to remove state " +
                                                    std::to_string(states[i].number) + " from " +
                                                    files_.DisplayForm(kHistoryFolder) + "; " +
                                                    std::to_string(i) + " of " +
                                                    std::to_string(count) + " states were dropped");
    }
  }
  return states;
}

History::Kept* History::KeptOf(const std::string& path) const {
  for (const auto& kept : kept_) {
    if (kept->containerPath == path) return kept.get();
  }
  return nullptr;
}

bool History::Keeps(const std::string& path) const { return KeptOf(path) != nullptr; }

void History::Abandon(Kept& kept) noexcept {
  // Only what this state made: a number it did not get may belong to another state.
  const unsigned number = kept.kept.number;
  auto remove = [&](bool& have, std::string_view kind) {
    if (!have) return;
    files_.Remove(StatePath(number, kind));
    have = false;
    try {
      Note(number, kind, false);
    } catch (...) {
    }
  };
  remove(kept.haveNew, ".new");
  remove(kept.haveOld, ".old");
  remove(kept.haveBank, ".big");
  remove(kept.haveRecord, ".rec");
}

void History::Abandon() noexcept {
  // What the later states kept is removed before what the first kept.
  while (!kept_.empty()) {
    Abandon(*kept_.back());
    kept_.pop_back();
  }
}

void History::Decided() noexcept {
  for (auto& kept : kept_)
    kept->haveNew = kept->haveOld = kept->haveBank = kept->haveRecord = false;
}

void History::KeepOld(platform::FileStream& container, const std::string& path,
                      const Keeping& how) {
  auto kept = std::make_unique<Kept>();
  kept->command = how.command;
  kept->budget = how.budget;
  kept->containerPath = path;
  if (kept_.empty()) {
    // The folder's writer lock, which this run holds, orders every change of the history.
    if (!files_.MakeFolder(kHistoryFolder)) {
      throw UnableToKeep(files_, path, "its folder cannot be made");
    }
    TidyIfUnfinished();
    const HistoryListing& listing = Listing();
    kept->kept.number = listing.states.empty() ? 1 : listing.states.rbegin()->first + 1;
    kept->group = how.group;
  } else {
    // The state after the commit's previous one, in its group, kept without tidying, which
    // would take the previous one's files, unrecorded yet.
    const Kept& first = *kept_.back();
    kept->kept.number = first.kept.number + 1;
    kept->group = first.group.value_or(first.kept.number);
  }
  KeepContainer(*kept, container);
  kept_.push_back(std::move(kept));
}

void History::KeepContainer(Kept& kept, platform::FileStream& container) {
  const std::string& path = kept.containerPath;
  std::optional<platform::FileIdentity> replaced = files_.Identify(container);
  if (!replaced) throw UnableToKeep(files_, path, "its identity cannot be read");
  kept.replaced = *replaced;
  const std::string old = StatePath(kept.kept.number, ".old");
  switch (files_.Link(path, old)) {
    case platform::LinkResult::Linked:
      kept.kept.linked = kept.haveOld = true;
      Note(kept.kept.number, ".old", true);
      return;
    case platform::LinkResult::Failed:
      throw UnableToKeep(files_, path, "it cannot be linked there");
    case platform::LinkResult::Unsupported:
      break;
  }
  // No links on this file system: the container is copied, once, into the history.
  kept.kept.linked = false;
  platform::WorkingFile copy = platform::WorkingFile::Beside(files_, old, kWorkingCopyPrefix);
  if (!copy) throw UnableToKeep(files_, path, "no file can be made there");
  try {
    container.Seek(0, platform::SeekOrigin::Begin);
    platform::NamingFullDisk(old, [&] { copy->CopyFrom(container, container.Size()); });
    if (!copy.Publish(old)) throw platform::StreamWriteError();
    kept.kept.copied = container.Size();
    kept.haveOld = true;
    Note(kept.kept.number, ".old", true);
  } catch (const platform::DiskFull&) {
    copy.Discard();
    throw;
  } catch (const platform::Failure& failure) {
    copy.Discard();
    throw UnableToKeep(files_, path, failure.what());
  }
}

void History::KeepOldBank(const std::string& bankPath, std::uint64_t before, std::uint64_t after) {
  Kept& kept = *kept_.back();
  // Copying a bank of hundreds of megabytes into the history is no option: without links
  // the compaction keeps no state.
  if (!kept.haveOld || !kept.kept.linked ||
      files_.Link(bankPath, StatePath(kept.kept.number, ".big")) != platform::LinkResult::Linked) {
    Abandon(kept);
    kept.kept.problem = "the file system cannot give " + files_.DisplayForm(bankPath) +
                        " a second name in " + files_.DisplayForm(kHistoryFolder);
    return;
  }
  kept.haveBank = true;
  Note(kept.kept.number, ".big", true);
  kept.compacted = BankLength{bankPath, before, after};
}

HistoryState History::StateOf(Kept& kept, platform::FileStream& container,
                              const std::vector<BankLength>& banks) {
  HistoryState state;
  state.number = kept.kept.number;
  state.time = IsoTime(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
  state.command = kept.command;
  state.container = kept.containerPath;
  state.linked = kept.kept.linked;
  state.banks = banks;
  state.compacted = kept.compacted;
  state.group = kept.group;
  state.replaced = kept.replaced;
  std::optional<platform::FileIdentity> made = files_.Identify(container);
  if (!made) throw platform::Failure("HistoryError", "the new container's identity cannot be read");
  state.made = *made;
  // A linked state keeps the new container itself (`N.new`): undo compares with it, so its
  // bytes are not read again here. Without links there is no `N.new`, and the hash (read
  // back from the cache, the container being just written) is what undo compares with.
  state.madeContent = HistoryState::Content{
      made->size, kept.kept.linked ? std::string() : Sha256Of(container, made->size)};
  return state;
}

std::optional<unsigned> History::Prepare(const std::string& path, const std::string& madePath,
                                         const std::vector<BankLength>& banks) {
  Kept* kept = KeptOf(path);
  if (kept == nullptr || !kept->haveOld) return std::nullopt;
  std::unique_ptr<platform::FileStream> made;
  try {
    made = files_.Open(madePath, platform::Access::Read);
  } catch (const platform::Failure& failure) {
    throw UnableToKeep(files_, path, failure.what());
  }
  return Prepare(path, *made, banks);
}

std::optional<unsigned> History::Prepare(const std::string& path, platform::FileStream& made,
                                         const std::vector<BankLength>& banks) {
  Kept* kept = KeptOf(path);
  if (kept == nullptr || !kept->haveOld) return std::nullopt;
  try {
    WritePendingRecord(files_, StateOf(*kept, made, banks));
    kept->haveRecord = true;
    Note(kept->kept.number, ".rec", true);
    // The kept files and the record are named in the history's folder before the intent
    // record decides the change, so a power cut never leaves a decided change without them.
    if (!files_.FlushFolder(StatePath(kept->kept.number, ".rec"))) {
      throw platform::Failure("HistoryError", "its folder cannot be flushed");
    }
  } catch (const platform::DiskFull&) {
    throw;
  } catch (const platform::Failure& failure) {
    throw UnableToKeep(files_, path, failure.what());
  }
  kept->pending = true;
  return kept->kept.number;
}

KeptState History::Record(const std::string& path, platform::FileStream& container,
                          const std::vector<BankLength>& banks) noexcept {
  Kept* found = KeptOf(path);
  if (found == nullptr) return KeptState();
  Kept& kept = *found;
  if (kept.pending) {
    // The commit published the record (or, where it could not, left the intent record for
    // the next run, which publishes it).
    kept.haveNew = kept.haveOld = kept.haveBank = kept.haveRecord = false;
    if (!Publish(kept.kept.number, kept.kept.linked)) {
      kept.kept.problem = "its record could not be put in place";
      kept.kept.waiting = true;
      return kept.kept;
    }
    kept.kept.kept = true;
    kept.kept.dropped += Prune(container.Size(), kept.budget);
    return kept.kept;
  }
  if (!kept.haveOld) return kept.kept;
  try {
    const HistoryState state = StateOf(kept, container, banks);
    if (kept.kept.linked) {
      if (files_.Link(kept.containerPath, StatePath(kept.kept.number, ".new")) !=
          platform::LinkResult::Linked) {
        throw platform::Failure("HistoryError",
                                "the new container cannot be linked into the history");
      }
      kept.haveNew = true;
      Note(kept.kept.number, ".new", true);
    }
    WriteRecord(files_, state);
    Note(kept.kept.number, ".txt", true);
    kept.haveOld = kept.haveNew = kept.haveBank = false;
    kept.kept.kept = true;
  } catch (const platform::DiskFull& full) {
    Abandon(kept);
    kept.kept.problem = platform::DiskFullSentence(files_.DisplayForm(full.File()));
    return kept.kept;
  } catch (const std::exception& error) {
    Abandon(kept);
    kept.kept.problem = error.what();
    return kept.kept;
  }
  kept.kept.dropped += Prune(container.Size(), kept.budget);
  return kept.kept;
}

unsigned History::Prune(std::uint64_t containerSize,
                        std::optional<std::uint64_t> configured) noexcept {
  unsigned removed = 0;
  try {
    HistoryListing& listing = Listing();
    KeptIdentities known;
    std::vector<HistoryState> states =
        ReadListedStates(files_, listing, UsageOf(files_, listing, &known));
    auto drop = [&](unsigned number) {
      if (!RemoveFreeingLater(number)) return false;
      ForgetKept(known, number);
      std::erase_if(states, [&](const HistoryState& s) { return s.number == number; });
      ++removed;
      return true;
    };
    // First a compaction's state that is no longer the newest goes, with every state older
    // than it; then the oldest states beyond the newest 20.
    for (unsigned number : StatesToPrune(states, kHistoryDepth)) {
      if (!drop(number)) break;
    }
    // Then the oldest states, while the history keeps more states or bytes than it may under
    // the budget for the container the change made. The newest command's states stay (one
    // command, one state), and what its compactions alone keep does not count.
    const std::uint64_t budget = HistoryBudget(containerSize, configured);
    std::vector<unsigned> newest;
    for (std::size_t i = 0; i < NewestCommandStates(states); ++i) {
      newest.push_back(states[i].number);
    }
    auto isNewest = [&](unsigned number) {
      return std::find(newest.begin(), newest.end(), number) != newest.end();
    };
    auto overBudget = [&] {
      const HistoryUsage usage = UsageOf(files_, listing, &known);
      std::uint64_t counted = usage.total;
      for (const auto& [number, kinds] : listing.states) {
        if (!isNewest(number) || !HasKind(kinds, ".big")) continue;
        auto own = usage.states.find(number);
        if (own != usage.states.end()) counted -= own->second;
      }
      return !listing.states.empty() && !isNewest(listing.states.begin()->first) &&
             PruneOldest(listing.states.size(), counted, budget);
    };
    const std::vector<HistoryState> read = states;
    while (overBudget()) {
      const unsigned oldest = listing.states.begin()->first;
      if (!drop(oldest)) break;
      // The other states of its command go with it: none stays without the first of its
      // group.
      for (const HistoryState& state : read) {
        if (state.group == oldest) drop(state.number);
      }
    }
  } catch (...) {
    // Older states stay for now; the next change removes them.
  }
  return removed;
}

}  // namespace bank
