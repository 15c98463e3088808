/*
 * Works out which history states exist, what each one costs on disk and which must go, and turns a
 * waiting record into one that counts. A state is a number shared by several files of one folder:
 * ListHistoryFolder groups the names by it, UsageOf sizes the kept files by their link counts, and
 * ReadListedStates joins both into parsed states, newest first, the order NewestCommandStates and
 * StatesToPrune rely on. A state is listed only while its `.txt` stands beside its `.old`, so
 * publishing puts the `.txt` in place last and removal takes it first. Records and the note of
 * unkept changes go through a working file, so their names do not show half-written text.
 */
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

/// The state number and kind (".txt", ".old", ".new", ".big") of a history file name.
bool StateName(std::string_view name, unsigned& number, std::string_view& kind) {
  // The first dot splits the name, so "12.old" gives 12 and ".old", while "12.old.tmp" gives the
  // kind ".old.tmp" and is refused below. `kind` points into `name` and lives no longer than it.
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  kind = name.substr(dot);
  auto [stop, error] = std::from_chars(name.data(), name.data() + dot, number);
  // The digits must reach right up to the dot: "12a.txt" stops early, and a number too large for
  // `unsigned` comes back as an error. On false the outputs may already have been changed.
  return error == std::errc() && stop == name.data() + dot &&
         (kind == ".txt" || kind == ".old" || kind == ".new" || kind == ".big" || kind == ".rec");
}

}  // namespace

std::string HistoryPath(std::string_view name) {
  return std::string(kHistoryFolder) + "\\" + std::string(name);
}

std::string ReadWholeFile(platform::FileSystem& files, const std::string& path) {
  std::unique_ptr<platform::FileStream> file = files.Open(path, platform::Access::Read);
  std::string text(static_cast<std::size_t>(file->Size()), '\0');
  file->ReadExact(text.data(), text.size());
  return text;
}

// With `required`, a folder that cannot be listed is a failure; without it, the listing is simply
// empty, as for a game that has no history yet.
HistoryListing ListHistoryFolder(platform::FileSystem& files, bool required) {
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
      // Kinds gather under their number: "12.old" and "12.txt" become the entry 12 with both
      // kinds. Whether they make a usable state is decided later, in ReadListedStates.
      listing.states[number].emplace_back(kind);
    } else if (name.compare(0, kWorkingCopyPrefix.size(), kWorkingCopyPrefix) == 0) {
      // Working files left under the prefix are reported apart from the states. Other names, such
      // as the note of unkept changes, are passed over.
      listing.strays.push_back(name);
    }
  }
  return listing;
}

// A kept container counts where all of its names are in the history (a state's own, or
// shared by two states: then only the whole history's total counts it, as removing either
// state alone frees nothing).
HistoryUsage UsageOf(platform::FileSystem& files, const HistoryListing& listing,
                     KeptIdentities* known) {
  // Counting is best effort and never waits: a kept file that cannot be opened at once (on
  // Windows, the container this run holds open) is not counted.
  platform::NoBusyWait noWaiting(files);
  // One file on disk, however many history names lead to it. `state` is the one state that holds
  // it, or 0 once two states share it.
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
      const std::string path = StatePath(number, kind);
      std::optional<platform::FileIdentity> identity;
      // `known` spares opening a file again on a later count. Its link counts are as old as the
      // entry, so a state that is removed must also go through ForgetKept.
      if (auto told = known ? known->find(path) : KeptIdentities::iterator();
          known && told != known->end()) {
        identity = told->second;
      } else {
        try {
          identity = files.Identify(*files.Open(path, platform::Access::Read));
        } catch (const platform::Failure&) {
        }
        // A file that could not be opened is remembered too, as none, and is not tried again while
        // the entry stays.
        if (known) known->emplace(path, identity);
      }
      if (!identity) continue;
      auto same = std::find_if(kept.begin(), kept.end(),
                               [&](const Kept& k) { return k.identity == *identity; });
      if (same == kept.end()) {
        kept.push_back({*identity, number, 1});
      } else {
        // A second name in the same state keeps the owner; one in another state clears it for
        // good. If 4.new and 5.old are one file, it ends with state 0 and two names: its size is
        // in the total once and charged to neither state.
        same->state = same->state == number ? number : 0;
        ++same->names;
      }
    }
  }
  HistoryUsage usage;
  for (const Kept& k : kept) {
    // More links than history names means that removing the history would not free the file. A
    // 5.new that is also the game's container has two links but one name here, so it costs
    // nothing.
    if (k.identity.links > k.names) continue;  // the game's container, or a name elsewhere
    usage.total += k.identity.size;
    if (k.state != 0) usage.states[k.state] += k.identity.size;
  }
  return usage;
}

// Brings the cached identities in line with the removal of state `number`, without opening files.
// If 4.new and 5.old share a file with two links, forgetting 4 leaves 5.old with one, and the next
// UsageOf charges the file to state 5.
void ForgetKept(KeptIdentities& known, unsigned number) {
  for (std::string_view kind : {".old", ".new", ".big"}) {
    auto gone = known.find(StatePath(number, kind));
    if (gone == known.end()) continue;
    // Copied before the erase, which invalidates `gone`. Each erased name then takes one link from
    // the remaining names of the same file.
    const std::optional<platform::FileIdentity> identity = gone->second;
    known.erase(gone);
    if (!identity) continue;
    for (auto& [path, other] : known) {
      if (other && other->SameFile(*identity) && other->links > 0) --other->links;
    }
  }
}

std::vector<HistoryState> ReadListedStates(platform::FileSystem& files,
                                           const HistoryListing& listing,
                                           const HistoryUsage& used) {
  // The edition is looked up once for all the states, and not at all when there are none to check.
  const Edition* edition = listing.states.empty() ? nullptr : DetectEdition(files);
  std::vector<HistoryState> states;
  for (auto it = listing.states.rbegin(); it != listing.states.rend(); ++it) {
    // A state without its kept container cannot be restored, so it is not one.
    if (!HasKind(it->second, ".txt") || !HasKind(it->second, ".old")) continue;
    // A reader holds no lock: a writer may take a state out between the listing and here.
    // A record that is gone by then is no state; one that is there and unreadable fails.
    std::string record;
    try {
      record = ReadWholeFile(files, StatePath(it->first, ".txt"));
    } catch (const platform::Failure&) {
      if (files.FileExists(StatePath(it->first, ".txt"))) throw;
      continue;
    }
    std::optional<HistoryState> state = ParseRecord(record);
    // A compaction's state also needs its old bank: without the `.big` it could not be taken back,
    // so it is left out like a record that does not parse.
    if (!state || (state->compacted && !HasKind(it->second, ".big"))) continue;
    state->number = it->first;
    // A state that names foreign files stays in the list with the reason, so callers must look at
    // `unusable` before they act on its paths.
    state->unusable =
        ForeignState(files, edition, *state, StatePath(it->first, ".txt")).value_or(std::string());
    auto own = used.states.find(it->first);
    state->bytes = own == used.states.end() ? 0 : own->second;
    states.push_back(std::move(*state));
  }
  return states;
}

// A configured budget is taken as it is, even 0. Otherwise it is four times the container but at
// least 64 MiB: 10 MiB gives 64 MiB, 100 MiB gives 400 MiB. The division guards the multiplication
// against wrapping to a small budget.
std::uint64_t HistoryBudget(std::uint64_t containerSize, std::optional<std::uint64_t> configured) {
  if (configured) return *configured;
  return std::max<std::uint64_t>(containerSize > UINT64_MAX / 4 ? UINT64_MAX : 4 * containerSize,
                                 std::uint64_t{64} << 20);
}

// The last remaining state is kept whatever it costs, so a budget smaller than one container still
// leaves one change to undo.
bool PruneOldest(std::size_t count, std::uint64_t total, std::uint64_t budget) {
  return count > 1 && (count > kHistoryDepth || total > budget);
}

// Counts the states at the front that one command made. With 9 and 8 both in group 7, then 7, then
// 6, the key is 7 and the count is 3; a newest state without a group is keyed by its own number
// and counts 1.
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
  // The newest command's states stay together even when there are more of them than `depth`.
  std::size_t keep = std::max(std::min(newestFirst.size(), depth), newest);
  // A compaction older than the newest command goes, along with everything older than it. With 9,
  // 8, 7 (a compaction) and 6, `keep` becomes 2, so 7 and 6 are pruned. Lowering `keep` also ends
  // the loop.
  for (std::size_t i = std::max<std::size_t>(newest, 1); i < keep; ++i) {
    if (newestFirst[i].compacted) keep = i;
  }
  // A command's states go together: none stays without the first of its group.
  while (keep > newest && keep < newestFirst.size() && newestFirst[keep - 1].group &&
         (*newestFirst[keep - 1].group == newestFirst[keep].number ||
          newestFirst[keep - 1].group == newestFirst[keep].group)) {
    // Moves the cut towards the newest while it would split a group. With 9, then 8 and 7 in group
    // 6, then 6, a depth of 2 would cut between 8 and 7; stepping back to 1 prunes the whole
    // group.
    --keep;
  }
  std::vector<unsigned> pruned;
  // Oldest first, so removing them in this order and stopping midway leaves the newer states
  // without a gap.
  for (std::size_t i = newestFirst.size(); i > keep; --i)
    pruned.push_back(newestFirst[i - 1].number);
  return pruned;
}

// Gives the first reason found, checking the paths the record names and then the state's kept
// files. `state.number` must be set beforehand, since the kept files' paths are built from it and
// the record's text does not hold it.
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
  const HistoryListing listing = ListHistoryFolder(files, false);
  const HistoryUsage used = UsageOf(files, listing);
  if (usage) *usage = used;
  return ReadListedStates(files, listing, used);
}

std::string StatePath(unsigned number, std::string_view kind) {
  return HistoryPath(std::to_string(number) + std::string(kind));
}

// Anything that bears the folder's name counts, whether or not it can be listed.
bool HasHistory(platform::FileSystem& files) {
  return files.KindOfName(kHistoryFolder) != platform::NameKind::Missing;
}

bool HasKind(const std::vector<std::string>& kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

namespace {

void WriteRecordAs(platform::FileSystem& files, const HistoryState& state,
                   const std::string& path) {
  const std::string text = RecordText(state);
  // Until it is published the text carries the working prefix, so a run that stops here leaves a
  // stray for ListHistoryFolder and not a broken record.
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

// Can be called again after a stop at any step: a `.new` already linked is kept, and once the
// `.rec` is gone the answer is whether the `.txt` exists. The new container must already be
// current, because `.new` is linked from the container's path.
bool PublishPendingState(platform::FileSystem& files, unsigned number) noexcept {
  try {
    const std::string record = StatePath(number, ".txt");
    const std::string pending = StatePath(number, ".rec");
    if (!files.FileExists(pending)) return files.FileExists(record);
    std::optional<HistoryState> state = ParseRecord(ReadWholeFile(files, pending));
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

// The record goes first. If it cannot be removed, nothing else is touched and the state stays
// whole; the other way round, a stop midway could leave a record whose kept files are gone.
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

namespace {

/// The lines of the note of changes kept without history; none when there is no note.
std::vector<std::string> UnkeptLines(platform::FileSystem& files) {
  std::vector<std::string> lines;
  const std::string path = HistoryPath(kUnkeptName);
  if (!files.FileExists(path)) return lines;
  const std::string text = ReadWholeFile(files, path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is no line
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The key of a line in the note, used for both writing and matching. The link count is left out
// because it changes as history links come and go, while the container stays the same.
std::string IdentityWords(const platform::FileIdentity& id) {
  return std::to_string(id.volume) + " " + std::to_string(id.file) + " " + std::to_string(id.size) +
         " " + std::to_string(id.modified);
}

}  // namespace

void NoteUnkeptChange(platform::FileSystem& files, const std::vector<HistoryState>& states,
                      const std::string& containerPath, platform::FileStream& container,
                      const std::string& command) noexcept {
  try {
    // A note is made only if the history has a state for this container; with none, there is
    // nothing an undo could confuse with this change.
    if (std::none_of(states.begin(), states.end(),
                     [&](const HistoryState& state) { return state.container == containerPath; })) {
      return;
    }
    std::optional<platform::FileIdentity> made = files.Identify(container);
    if (!made) return;
    std::vector<std::string> lines = UnkeptLines(files);
    std::string line = IdentityWords(*made) + " " + command;
    // The note holds one change a line, so a line break inside the command would split the entry
    // and spoil its reading back.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    lines.push_back(line);
    if (lines.size() > kHistoryDepth) {
      // New lines are added at the end, so the ones dropped from the front are the oldest.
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
  // The closing space ends the last number, so a time ending in 12 does not match one ending in
  // 123.
  const std::string words = IdentityWords(identity) + " ";
  std::optional<std::string> found;
  for (const std::string& line : UnkeptLines(files)) {
    // The search runs on after a match, so when an identity was noted twice the later command
    // wins.
    if (line.compare(0, words.size(), words) == 0) found = line.substr(words.size());
  }
  return found;
}

// Finds the command of a change that landed but whose record still waits: a `.rec` without a
// `.txt`, whose `made` is the file given. A record that cannot be read is passed over, so one bad
// file does not hide the others.
std::optional<std::string> PendingChange(platform::FileSystem& files, const HistoryListing& listing,
                                         const platform::FileIdentity& identity) {
  for (const auto& [number, kinds] : listing.states) {
    if (HasKind(kinds, ".txt") || !HasKind(kinds, ".rec")) continue;
    try {
      const std::optional<HistoryState> state =
          ParseRecord(ReadWholeFile(files, StatePath(number, ".rec")));
      if (state && identity.SameFile(state->made)) return state->command;
    } catch (const platform::Failure&) {
    }
  }
  return std::nullopt;
}

}  // namespace bank
