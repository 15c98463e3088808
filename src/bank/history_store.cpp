#include "bank/history_store.h"

#include <algorithm>
#include <charconv>

#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "bank/sha256.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/working_file.h"

namespace bank {

namespace {

std::string HistoryPath(std::string_view name) {
  return std::string(kHistoryFolder) + "\\" + std::string(name);
}

/// The state number and kind (".txt", ".old", ".new", ".big") of a history file name.
bool StateName(std::string_view name, unsigned& number, std::string_view& kind) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  kind = name.substr(dot);
  auto [stop, error] = std::from_chars(name.data(), name.data() + dot, number);
  return error == std::errc() && stop == name.data() + dot &&
         (kind == ".txt" || kind == ".old" || kind == ".new" || kind == ".big" || kind == ".rec");
}

std::string WholeFile(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::FileStream> file = files.Open(path, platform::Access::Read);
  std::string text(static_cast<std::size_t>(file->Size()), '\0');
  file->ReadExact(text.data(), text.size());
  return text;
}

/// The history's files; none without a history, or a failure when `required` (the lock is
/// held, so the folder is there).
HistoryListing ListHistory(platform::FileSystem& files, bool required) {
  HistoryListing listing;
  // Its files are read, linked and removed: never in a folder outside the game's.
  if (files.LinksOf(kHistoryFolder).leaves) {
    throw Refusal(FileProblem(Problem::Kind::HistoryLeadsOut, files.DisplayForm(kHistoryFolder)));
  }
  std::optional<std::vector<std::string>> names = files.ListFiles(kHistoryFolder);
  if (!names && required) {
    throw platform::Failure("HistoryError",
                            "Unable to read the folder " + files.DisplayForm(kHistoryFolder));
  }
  if (!names) return listing;
  for (const std::string& name : *names) {
    unsigned number = 0;
    std::string_view kind;
    if (StateName(name, number, kind)) {
      listing.states[number].emplace_back(kind);
    } else if (name.compare(0, kWorkingCopyPrefix.size(), kWorkingCopyPrefix) == 0) {
      listing.strays.push_back(name);
    }
  }
  return listing;
}

/// What each state and the whole history keep on disk. A kept container counts where all of
/// its names are in the history (a state's own, or shared by two states: then only the
/// whole history's total counts it, as removing either state alone frees nothing).
HistoryUsage Usage(platform::FileSystem& files, const HistoryListing& listing) {
  // Counting is best effort and never waits: a kept file that cannot be opened at once (on
  // Windows, the container this run holds open) is not counted.
  platform::NoBusyWait noWaiting(files);
  struct Kept {
    platform::FileIdentity identity;
    unsigned state = 0;
    std::uint64_t names = 0;  // in the history
  };
  std::vector<Kept> kept;
  for (const auto& [number, kinds] : listing.states) {
    for (std::string_view kind : {".old", ".new", ".big"}) {
      // A kept file that leads out of the game folder is no file of the history's.
      if (!HasKind(kinds, kind) || ForeignKeptFile(files, StatePath(number, kind))) continue;
      std::optional<platform::FileIdentity> identity;
      try {
        identity = files.Identify(*files.Open(StatePath(number, kind), platform::Access::Read));
      } catch (const platform::Failure&) {
      }
      if (!identity) continue;
      auto same = std::find_if(kept.begin(), kept.end(),
                               [&](const Kept& k) { return k.identity == *identity; });
      if (same == kept.end()) {
        kept.push_back({*identity, number, 1});
      } else {
        same->state = same->state == number ? number : 0;
        ++same->names;
      }
    }
  }
  HistoryUsage usage;
  for (const Kept& k : kept) {
    if (k.identity.links > k.names) continue;  // the game's container, or a name elsewhere
    usage.total += k.identity.size;
    if (k.state != 0) usage.states[k.state] += k.identity.size;
  }
  return usage;
}

std::vector<HistoryState> ReadStates(platform::FileSystem& files, bool required,
                                     HistoryUsage* usage = nullptr) {
  const HistoryListing listing = ListHistory(files, required);
  const Edition* edition = listing.states.empty() ? nullptr : DetectEdition(files);
  const HistoryUsage used = Usage(files, listing);
  if (usage) *usage = used;
  std::vector<HistoryState> states;
  for (auto it = listing.states.rbegin(); it != listing.states.rend(); ++it) {
    // A state without its kept container cannot be restored, so it is not one.
    if (!HasKind(it->second, ".txt") || !HasKind(it->second, ".old")) continue;
    // A reader holds no lock: a writer may take a state out between the listing and here.
    // A record that is gone by then is no state; one that is there and unreadable fails.
    std::string record;
    try {
      record = WholeFile(files, StatePath(it->first, ".txt"));
    } catch (const platform::Failure&) {
      if (files.FileExists(StatePath(it->first, ".txt"))) throw;
      continue;
    }
    std::optional<HistoryState> state = ParseRecord(record);
    if (!state || (state->compacted && !HasKind(it->second, ".big"))) continue;
    state->number = it->first;
    state->unusable =
        ForeignState(files, edition, *state, StatePath(it->first, ".txt")).value_or(std::string());
    auto own = used.states.find(it->first);
    state->bytes = own == used.states.end() ? 0 : own->second;
    states.push_back(std::move(*state));
  }
  return states;
}

}  // namespace

std::uint64_t HistoryBudget(std::uint64_t containerSize, std::optional<std::uint64_t> configured) {
  if (configured) return *configured;
  return std::max<std::uint64_t>(containerSize > UINT64_MAX / 4 ? UINT64_MAX : 4 * containerSize,
                                 std::uint64_t{64} << 20);
}

bool PruneOldest(std::size_t count, std::uint64_t total, std::uint64_t budget) {
  return count > 1 && (count > kHistoryDepth || total > budget);
}

std::size_t NewestCommandStates(const std::vector<HistoryState>& newestFirst) {
  if (newestFirst.empty()) return 0;
  const unsigned first = newestFirst.front().group.value_or(newestFirst.front().number);
  std::size_t count = 1;
  while (count < newestFirst.size() &&
         (newestFirst[count].number == first || newestFirst[count].group == first)) {
    ++count;
  }
  return count;
}

std::vector<unsigned> StatesToPrune(const std::vector<HistoryState>& newestFirst,
                                    std::size_t depth) {
  const std::size_t newest = NewestCommandStates(newestFirst);
  std::size_t keep = std::max(std::min(newestFirst.size(), depth), newest);
  for (std::size_t i = std::max<std::size_t>(newest, 1); i < keep; ++i) {
    if (newestFirst[i].compacted) keep = i;
  }
  // A command's states go together: none stays without the first of its group.
  while (keep > newest && keep < newestFirst.size() && newestFirst[keep - 1].group &&
         (*newestFirst[keep - 1].group == newestFirst[keep].number ||
          newestFirst[keep - 1].group == newestFirst[keep].group)) {
    --keep;
  }
  std::vector<unsigned> pruned;
  for (std::size_t i = newestFirst.size(); i > keep; --i)
    pruned.push_back(newestFirst[i - 1].number);
  return pruned;
}

std::optional<std::string> ForeignState(platform::FileSystem& files, const Edition* edition,
                                        const HistoryState& state, std::string_view record) {
  std::optional<std::string> why = ForeignFile(files, edition, state.container);
  for (const BankLength& bank : state.banks) {
    if (!why) why = ForeignFile(files, edition, bank.path);
  }
  if (!why && state.compacted) why = ForeignFile(files, edition, state.compacted->path);
  for (std::string_view kind : {".old", ".new", ".big"}) {
    if (!why) why = ForeignKeptFile(files, StatePath(state.number, kind));
  }
  if (!why) return std::nullopt;
  return files.DisplayForm(record) + " names " + *why;
}

Refusal ForeignRecordRefusal(const std::string& why) {
  return Refusal(ProblemOf(Problem::Kind::ForeignRecord, why));
}

std::vector<HistoryState> ReadHistory(platform::FileSystem& files, HistoryUsage* usage) {
  return ReadStates(files, false, usage);
}

std::string StatePath(unsigned number, std::string_view kind) {
  return HistoryPath(std::to_string(number) + std::string(kind));
}

bool HasHistory(platform::FileSystem& files) {
  return files.KindOfName(kHistoryFolder) != platform::NameKind::Missing;
}

bool HasKind(const std::vector<std::string>& kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

namespace {

/// What the container named by state `number`'s waiting record says of its change.
enum class Landed { Yes, No, Unknown };

/// Whether the change of state `number`, whose record waits, landed (see `TidyHistory`):
/// unknown where the record or the container cannot be read now.
Landed PendingLanded(platform::FileSystem& files, unsigned number) {
  try {
    // A record is renamed into place whole: one that does not read as a record decided
    // nothing.
    std::optional<HistoryState> state = ParseRecord(WholeFile(files, StatePath(number, ".rec")));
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

}  // namespace

HistoryListing TidyHistory(platform::FileSystem& files) {
  HistoryListing listing = ListHistory(files, true);
  // A waiting record that an intent record may name belongs to a decided change, which only
  // `RecoverFolder` finishes.
  if (!files.FileExists(kIntentRecordPath)) {
    bool finished = false;
    for (const auto& [number, kinds] : listing.states) {
      if (HasKind(kinds, ".txt") || !HasKind(kinds, ".rec")) continue;
      switch (PendingLanded(files, number)) {
        case Landed::Yes:
          // Not recorded now: the record waits for the next run (and names the change).
          finished = PublishPendingState(files, number) || finished;
          break;
        case Landed::No:
          finished = RemoveState(files, number) || finished;
          break;
        case Landed::Unknown:
          break;
      }
    }
    if (finished) listing = ListHistory(files, true);
  }
  for (auto it = listing.states.begin(); it != listing.states.end();) {
    if (!HasKind(it->second, ".txt") && !HasKind(it->second, ".rec")) {
      for (std::string_view kind : it->second) files.Remove(StatePath(it->first, kind));
      it = listing.states.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& stray : listing.strays) files.Remove(HistoryPath(stray));
  return listing;
}

std::vector<HistoryState> ReadLockedHistory(platform::FileSystem& files) {
  return ReadStates(files, true);
}

namespace {

void WriteRecordAs(platform::FileSystem& files, const HistoryState& state,
                   const std::string& path) {
  const std::string text = RecordText(state);
  platform::WorkingFile record = platform::WorkingFile::Beside(files, path, kWorkingCopyPrefix);
  if (!record)
    throw platform::Failure("HistoryError", "Unable to write " + files.DisplayForm(path));
  platform::NamingFullDisk(path, [&] { record->Write(text.data(), text.size()); });
  if (!record.Publish(path)) throw platform::StreamWriteError();
}

}  // namespace

void WriteRecord(platform::FileSystem& files, const HistoryState& state) {
  WriteRecordAs(files, state, StatePath(state.number, ".txt"));
}

void WritePendingRecord(platform::FileSystem& files, const HistoryState& state) {
  WriteRecordAs(files, state, StatePath(state.number, ".rec"));
}

bool PublishPendingState(platform::FileSystem& files, unsigned number) noexcept {
  try {
    const std::string record = StatePath(number, ".txt");
    const std::string pending = StatePath(number, ".rec");
    if (!files.FileExists(pending)) return files.FileExists(record);
    std::optional<HistoryState> state = ParseRecord(WholeFile(files, pending));
    if (!state) return false;
    state->number = number;
    // Nothing is linked into the history from a record that names what is not the game's.
    if (ForeignState(files, DetectEdition(files), *state, pending)) return false;
    const std::string made = StatePath(number, ".new");
    if (state->linked && !files.FileExists(made) &&
        files.Link(state->container, made) != platform::LinkResult::Linked) {
      return false;
    }
    // Durable before the intent record that names the state goes.
    return files.Rename(pending, record) && files.FlushFolder(record);
  } catch (...) {
    return false;
  }
}

bool RemoveState(platform::FileSystem& files, unsigned number) {
  if (files.FileExists(StatePath(number, ".txt")) && !files.Remove(StatePath(number, ".txt"))) {
    return false;
  }
  files.Remove(StatePath(number, ".old"));
  files.Remove(StatePath(number, ".new"));
  files.Remove(StatePath(number, ".big"));
  files.Remove(StatePath(number, ".rec"));
  return true;
}

HeldHistory HoldHistory(platform::FileSystem& files, bool dryRun, const std::string& empty) {
  HeldHistory held;
  if (!HasHistory(files)) throw Refusal(empty);
  if (!dryRun) TidyHistory(files);
  held.states = ReadLockedHistory(files);
  if (held.states.empty()) throw Refusal(empty);
  return held;
}

std::vector<HistoryState> DropNewest(platform::FileSystem& files, unsigned count, bool dryRun) {
  HeldHistory held = HoldHistory(files, dryRun, "there is no state to drop: the history is empty");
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
    if (!RemoveState(files, states[i].number)) {
      throw platform::Failure("FileWriteError", "Unable to remove state " +
                                                    std::to_string(states[i].number) + " from " +
                                                    files.DisplayForm(kHistoryFolder) + "; " +
                                                    std::to_string(i) + " of " +
                                                    std::to_string(count) + " states were dropped");
    }
  }
  return states;
}

namespace {

/// The lines of the note of changes kept without history; none when there is no note.
std::vector<std::string> UnkeptLines(platform::FileSystem& files) {
  std::vector<std::string> lines;
  const std::string path = HistoryPath(kUnkeptName);
  if (!files.FileExists(path)) return lines;
  const std::string text = WholeFile(files, path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is no line
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string IdentityWords(const platform::FileIdentity& id) {
  return std::to_string(id.volume) + " " + std::to_string(id.file) + " " + std::to_string(id.size) +
         " " + std::to_string(id.modified);
}

}  // namespace

void NoteUnkeptChange(platform::FileSystem& files, const std::string& containerPath,
                      platform::FileStream& container, const std::string& command) noexcept {
  try {
    if (!HasHistory(files)) return;  // no history: undo has nothing to refuse
    const std::vector<HistoryState> states = ReadLockedHistory(files);
    if (std::none_of(states.begin(), states.end(),
                     [&](const HistoryState& state) { return state.container == containerPath; })) {
      return;
    }
    std::optional<platform::FileIdentity> made = files.Identify(container);
    if (!made) return;
    std::vector<std::string> lines = UnkeptLines(files);
    std::string line = IdentityWords(*made) + " " + command;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    lines.push_back(line);
    if (lines.size() > kHistoryDepth) {
      lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kHistoryDepth));
    }
    std::string text;
    for (const std::string& each : lines) text += each + "\n";
    const std::string path = HistoryPath(kUnkeptName);
    platform::WorkingFile note = platform::WorkingFile::Beside(files, path, kWorkingCopyPrefix);
    if (!note) return;
    note->Write(text.data(), text.size());
    note.Publish(path);
  } catch (...) {
    // Without the note undo still refuses; it only cannot name the change.
  }
}

std::optional<std::string> UnkeptChange(platform::FileSystem& files,
                                        const platform::FileIdentity& identity) {
  const std::string words = IdentityWords(identity) + " ";
  std::optional<std::string> found;
  for (const std::string& line : UnkeptLines(files)) {
    if (line.compare(0, words.size(), words) == 0) found = line.substr(words.size());
  }
  return found;
}

std::optional<std::string> PendingChange(platform::FileSystem& files,
                                         const platform::FileIdentity& identity) {
  for (const auto& [number, kinds] : ListHistory(files, false).states) {
    if (HasKind(kinds, ".txt") || !HasKind(kinds, ".rec")) continue;
    try {
      const std::optional<HistoryState> state =
          ParseRecord(WholeFile(files, StatePath(number, ".rec")));
      if (state && identity.SameFile(state->made)) return state->command;
    } catch (const platform::Failure&) {
    }
  }
  return std::nullopt;
}

unsigned PruneBeyondDepth(platform::FileSystem& files) {
  unsigned removed = 0;
  for (unsigned number : StatesToPrune(ReadStates(files, true), kHistoryDepth)) {
    if (!RemoveState(files, number)) break;
    ++removed;
  }
  return removed;
}

unsigned PruneToBudget(platform::FileSystem& files, std::uint64_t budget) {
  unsigned removed = 0;
  // The newest command's states stay (one command, one state), and what its compactions
  // alone keep does not count.
  std::vector<unsigned> newest;
  const std::vector<HistoryState> states = ReadStates(files, true);
  for (std::size_t i = 0; i < NewestCommandStates(states); ++i) {
    newest.push_back(states[i].number);
  }
  auto isNewest = [&](unsigned number) {
    return std::find(newest.begin(), newest.end(), number) != newest.end();
  };
  auto overBudget = [&](const HistoryListing& listing) {
    const HistoryUsage usage = Usage(files, listing);
    std::uint64_t counted = usage.total;
    for (const auto& [number, kinds] : listing.states) {
      if (!isNewest(number) || !HasKind(kinds, ".big")) continue;
      auto own = usage.states.find(number);
      if (own != usage.states.end()) counted -= own->second;
    }
    return !listing.states.empty() && !isNewest(listing.states.begin()->first) &&
           PruneOldest(listing.states.size(), counted, budget);
  };
  for (HistoryListing listing = ListHistory(files, true); overBudget(listing);
       listing = ListHistory(files, true)) {
    const unsigned oldest = listing.states.begin()->first;
    if (!RemoveState(files, oldest)) break;
    ++removed;
    // The other states of its command go with it: none stays without the first of its group.
    for (const HistoryState& state : states) {
      if (state.group == oldest && RemoveState(files, state.number)) ++removed;
    }
  }
  return removed;
}

}  // namespace bank
