#include "bank/history.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>

#include "bank/game_folder.h"
#include "bank/pair_commit.h"
#include "bank/refusal.h"
#include "bank/sha256.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/path_text.h"

namespace drevmark {

namespace {

constexpr std::string_view kRecordHead = "drevbank history state";
constexpr std::string_view kLockName = "lock";

std::string HistoryPath(std::string_view name) {
  return std::string(kHistoryFolder) + "\\" + std::string(name);
}
std::string StatePath(unsigned number, std::string_view suffix) {
  return HistoryPath(std::to_string(number) + std::string(suffix));
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

/// The state number and kind (".txt", ".old", ".new", ".big") of a history file name.
bool StateName(std::string_view name, unsigned& number, std::string_view& kind) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  kind = name.substr(dot);
  return ParseNumber(name.substr(0, dot), number) &&
         (kind == ".txt" || kind == ".old" || kind == ".new" || kind == ".big");
}

/// Splits off the first word of `line`.
std::string_view Word(std::string_view& line) {
  const std::size_t space = line.find(' ');
  std::string_view word = line.substr(0, space);
  line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  return word;
}

std::string WholeFile(FileSystem& files, const std::string& path) {
  std::unique_ptr<FileStream> file = files.Open(path, Access::Read);
  std::string text(static_cast<std::size_t>(file->Size()), '\0');
  file->ReadExact(text.data(), text.size());
  return text;
}

/// The lock of the history, held open for exclusive use; made with the folder when
/// `create` is set, else none when there is no history. The lock is made under its name only
/// where none exists, so of two runs that make it at once, both open the same one.
std::unique_ptr<FileStream> LockHistory(FileSystem& files, bool create) {
  const std::string path = HistoryPath(kLockName);
  if (!files.FileExists(path)) {
    if (!create) return nullptr;
    std::unique_ptr<FileStream> made;
    const bool published = files.MakeFolder(kHistoryFolder) &&
                           (made = files.CreateBeside(path, kWorkingCopyPrefix)) &&
                           files.PublishNew(made, path);
    if (made) files.Discard(std::move(made));  // not published: another run made the lock
    if (!published && !files.FileExists(path)) {
      throw Failure("HistoryError", "Unable to make the folder " +
                                        files.DisplayForm(kHistoryFolder) + " for the history");
    }
  }
  return files.Open(path, Access::ReadWrite);
}

/// The history's files by state number (which of ".txt", ".old" and ".new" exist), and the
/// working files left by interrupted runs.
struct Listing {
  std::map<unsigned, std::vector<std::string>> states;
  std::vector<std::string> strays;  // working files of an interrupted run
};

/// The history's files; none without a history, or a failure when `required` (the lock is
/// held, so the folder is there).
Listing ListHistory(FileSystem& files, bool required) {
  Listing listing;
  std::optional<std::vector<std::string>> names = files.ListFiles(kHistoryFolder);
  if (!names && required) {
    throw Failure("HistoryError", "Unable to read the folder " + files.DisplayForm(kHistoryFolder));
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

bool Has(const std::vector<std::string>& kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

/// Removes a state: its record first, so that it no longer counts, then its containers.
bool RemoveState(FileSystem& files, unsigned number) {
  if (files.FileExists(StatePath(number, ".txt")) && !files.Remove(StatePath(number, ".txt"))) {
    return false;
  }
  files.Remove(StatePath(number, ".old"));
  files.Remove(StatePath(number, ".new"));
  files.Remove(StatePath(number, ".big"));
  return true;
}

/// Removes what interrupted runs left (held under the lock, so no other run is writing):
/// containers of states whose record was never written, and working files. Returns the
/// listing after.
Listing Tidy(FileSystem& files) {
  Listing listing = ListHistory(files, true);
  for (auto it = listing.states.begin(); it != listing.states.end();) {
    if (!Has(it->second, ".txt")) {
      for (std::string_view kind : it->second) files.Remove(StatePath(it->first, kind));
      it = listing.states.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& stray : listing.strays) files.Remove(HistoryPath(stray));
  return listing;
}

/// Whether `container` is the state's kept container: an undo restored it and was
/// interrupted before it removed the state. A linked state's container keeps its identity
/// through the link and the rename; otherwise (a copied state, or a copied game folder) the
/// two are compared byte for byte.
bool AlreadyRestored(FileSystem& files, FileStream& container,
                     const std::optional<FileIdentity>& identity, const HistoryState& state) {
  if (state.linked && identity && *identity == state.replaced) return true;
  std::unique_ptr<FileStream> old = files.Open(StatePath(state.number, ".old"), Access::Read);
  if (container.Size() != old->Size()) return false;
  container.Seek(0, SeekOrigin::Begin);
  std::vector<unsigned char> one(kCopyBlockSize), two(kCopyBlockSize);
  for (std::uint64_t left = old->Size(); left > 0;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, one.size()));
    container.ReadExact(one.data(), step);
    old->ReadExact(two.data(), step);
    if (!std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(step), two.begin())) {
      return false;
    }
    left -= step;
  }
  return true;
}

std::string Quoted(const std::string& command) { return "'" + command + "'"; }

/// What each state and the whole history keep on disk. A kept container counts where all of
/// its names are in the history (a state's own, or shared by two states: then only the
/// whole history's total counts it, as removing either state alone frees nothing).
HistoryUsage Usage(FileSystem& files, const Listing& listing) {
  // Counting is best effort and never waits: a kept file that cannot be opened at once (on
  // Windows, the container this run holds open) is not counted.
  struct NoWaiting {
    FileSystem& files;
    BusyWait before = files.BusyWaiting();
    explicit NoWaiting(FileSystem& f) : files(f) { files.WaitWhenBusy({}); }
    ~NoWaiting() { files.WaitWhenBusy(before); }
  } noWaiting(files);
  struct Kept {
    FileIdentity identity;
    unsigned state = 0;
    std::uint64_t names = 0;  // in the history
  };
  std::vector<Kept> kept;
  for (const auto& [number, kinds] : listing.states) {
    for (std::string_view kind : {".old", ".new", ".big"}) {
      if (!Has(kinds, kind)) continue;
      std::optional<FileIdentity> identity;
      try {
        identity = files.Identify(*files.Open(StatePath(number, kind), Access::Read));
      } catch (const Failure&) {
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

/// A second name, beside `beside`, for the kept file `kept`: a working file of a two-file
/// commit; empty when none can be made.
std::string LinkBeside(FileSystem& files, const std::string& kept, const std::string& beside) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string name = std::string(FolderPart(beside)) + RandomName(kPairWorkingPrefix);
    switch (files.Link(kept, name)) {
      case LinkResult::Linked:
        return name;
      case LinkResult::Unsupported:
        return std::string();
      case LinkResult::Failed:
        break;
    }
  }
  return std::string();
}

/// Takes back a compaction: the kept container and bank become current again with one
/// two-file commit (an interrupted one was finished before this run began).
Undone UndoCompaction(FileSystem& files, Undone undone, std::unique_ptr<FileStream>& container,
                      bool dryRun) {
  const HistoryState& state = undone.state;
  const BankLength& bank = *state.compacted;
  const std::string shown = files.DisplayForm(bank.path);
  if (!undone.finishing && files.Open(bank.path, Access::Read)->Size() != bank.after) {
    throw Refusal(shown + " is no longer the bank that " + Quoted(state.command) +
                  " made, and undo would lose that change; nothing was done");
  }
  if (dryRun) return undone;
  if (!undone.finishing) {
    if (MakeWritable(files, bank.path) == WritableFile::Missing) {
      throw Refusal(shown + " is missing; nothing was done");
    }
    container.reset();  // a file in use cannot be replaced on Windows
    std::vector<PairFile> pair = {
        {LinkBeside(files, StatePath(state.number, ".old"), state.container), state.container},
        {LinkBeside(files, StatePath(state.number, ".big"), bank.path), bank.path}};
    if (pair[0].working.empty() || pair[1].working.empty()) {
      for (const PairFile& file : pair) {
        if (!file.working.empty()) files.Remove(file.working);
      }
      throw Failure("FileCreateError", "Unable to put the kept files beside " +
                                           files.DisplayForm(state.container) + " and " + shown +
                                           "; nothing was done");
    }
    CommitPair(files, pair);
  }
  if (!RemoveState(files, state.number)) {
    throw Failure("FileWriteError", files.DisplayForm(state.container) + " and " + shown +
                                        " were restored, but state " +
                                        std::to_string(state.number) +
                                        " could not be removed from the history; run drevbank "
                                        "undo again to finish");
  }
  return undone;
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

std::string IsoTime(std::int64_t seconds) {
  // Days since 1970 to a civil date (proleptic Gregorian), by 400-year eras.
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

std::string RecordText(const HistoryState& state) {
  // One value a line; paths and the command line end their lines, so they may hold blanks.
  auto oneLine = [](std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
  };
  std::string text = std::string(kRecordHead) + "\n";
  text += "time " + oneLine(state.time) + "\n";
  text += "command " + oneLine(state.command) + "\n";
  text += "container " + oneLine(state.container) + "\n";
  text += std::string("linked ") + (state.linked ? "yes" : "no") + "\n";
  auto identity = [](const char* key, const FileIdentity& id) {
    return std::string(key) + " " + std::to_string(id.volume) + " " + std::to_string(id.file) +
           " " + std::to_string(id.size) + " " + std::to_string(id.modified) + "\n";
  };
  text += identity("replaced", state.replaced);
  text += identity("made", state.made);
  if (state.madeContent) {
    text += "made-content " + std::to_string(state.madeContent->size) + " " +
            oneLine(state.madeContent->sha256) + "\n";
  }
  auto bankLine = [&](const char* key, const BankLength& bank) {
    return std::string(key) + " " + std::to_string(bank.before) + " " + std::to_string(bank.after) +
           " " + oneLine(bank.path) + "\n";
  };
  for (const BankLength& bank : state.banks) text += bankLine("bank", bank);
  if (state.compacted) text += bankLine("compacted", *state.compacted);
  text += "end\n";
  return text;
}

std::optional<HistoryState> ParseRecord(std::string_view text) {
  HistoryState state;
  bool head = false, end = false, time = false, command = false, container = false,
       replaced = false, made = false;
  auto identity = [](std::string_view line, FileIdentity& id) {
    return ParseNumber(Word(line), id.volume) && ParseNumber(Word(line), id.file) &&
           ParseNumber(Word(line), id.size) && ParseNumber(line, id.modified);
  };
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;  // cut short
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (end) return std::nullopt;
    if (!head) {
      if (line != kRecordHead) return std::nullopt;
      head = true;
      continue;
    }
    const std::string_view key = Word(line);
    if (key == "time") {
      state.time = line, time = true;
    } else if (key == "command") {
      state.command = line, command = true;
    } else if (key == "container") {
      state.container = line, container = true;
    } else if (key == "linked") {
      if (line != "yes" && line != "no") return std::nullopt;
      state.linked = line == "yes";
    } else if (key == "replaced") {
      if (!identity(line, state.replaced)) return std::nullopt;
      replaced = true;
    } else if (key == "made") {
      if (!identity(line, state.made)) return std::nullopt;
      made = true;
    } else if (key == "made-content") {
      HistoryState::Content content;
      if (!ParseNumber(Word(line), content.size) || line.size() != 64) return std::nullopt;
      content.sha256 = line;
      state.madeContent = std::move(content);
    } else if (key == "bank" || key == "compacted") {
      BankLength bank;
      if (!ParseNumber(Word(line), bank.before) || !ParseNumber(Word(line), bank.after) ||
          line.empty()) {
        return std::nullopt;
      }
      bank.path = line;
      if (key == "bank") {
        state.banks.push_back(std::move(bank));
      } else {
        state.compacted = std::move(bank);
      }
    } else if (key == "end" && line.empty()) {
      end = true;
    } else {
      return std::nullopt;
    }
  }
  if (!end || !time || !command || !container || !replaced || !made) return std::nullopt;
  return state;
}

namespace {

std::vector<HistoryState> ReadStates(FileSystem& files, bool required,
                                     HistoryUsage* usage = nullptr) {
  const Listing listing = ListHistory(files, required);
  const HistoryUsage used = Usage(files, listing);
  if (usage) *usage = used;
  std::vector<HistoryState> states;
  for (auto it = listing.states.rbegin(); it != listing.states.rend(); ++it) {
    // A state without its kept container cannot be restored, so it is not one.
    if (!Has(it->second, ".txt") || !Has(it->second, ".old")) continue;
    std::optional<HistoryState> state = ParseRecord(WholeFile(files, StatePath(it->first, ".txt")));
    if (!state || (state->compacted && !Has(it->second, ".big"))) continue;
    state->number = it->first;
    auto own = used.states.find(it->first);
    state->bytes = own == used.states.end() ? 0 : own->second;
    states.push_back(std::move(*state));
  }
  return states;
}

/// Writes a state's record: beside, then renamed into place (over the old one, if any).
void RewriteRecord(FileSystem& files, const HistoryState& state) {
  const std::string path = StatePath(state.number, ".txt");
  const std::string text = RecordText(state);
  std::unique_ptr<FileStream> record = files.CreateBeside(path, kWorkingCopyPrefix);
  if (!record) throw Failure("HistoryError", "Unable to write " + files.DisplayForm(path));
  try {
    record->Write(text.data(), text.size());
    if (!files.Publish(record, path)) throw StreamWriteError();
  } catch (...) {
    files.Discard(std::move(record));
    throw;
  }
}

}  // namespace

std::vector<HistoryState> ReadHistory(FileSystem& files, HistoryUsage* usage) {
  return ReadStates(files, false, usage);
}

std::vector<unsigned> StatesToPrune(const std::vector<HistoryState>& newestFirst,
                                    std::size_t depth) {
  std::size_t keep = std::min(newestFirst.size(), depth);
  for (std::size_t i = 1; i < keep; ++i) {
    if (newestFirst[i].compacted) keep = i;
  }
  std::vector<unsigned> pruned;
  for (std::size_t i = newestFirst.size(); i > keep; --i)
    pruned.push_back(newestFirst[i - 1].number);
  return pruned;
}

HistoryKeeper::HistoryKeeper(FileSystem& files, std::string command,
                             std::optional<std::uint64_t> budget)
    : files_(files), command_(std::move(command)), budget_(budget) {}

HistoryKeeper::~HistoryKeeper() { Abandon(); }

void HistoryKeeper::Abandon() noexcept {
  // Only what this keeper made: a number it did not get may belong to a state.
  if (haveNew_) files_.Remove(StatePath(kept_.number, ".new"));
  if (haveOld_) files_.Remove(StatePath(kept_.number, ".old"));
  if (haveBank_) files_.Remove(StatePath(kept_.number, ".big"));
  haveNew_ = haveOld_ = haveBank_ = false;
}

void HistoryKeeper::KeepOld(FileStream& container, const std::string& containerPath) {
  containerPath_ = containerPath;
  const std::string shown = files_.DisplayForm(containerPath);
  auto unable = [&](const std::string& why) {
    return Failure("HistoryError", "Unable to keep " + shown + " in " +
                                       files_.DisplayForm(kHistoryFolder) + " (" + why +
                                       "); nothing was changed");
  };
  try {
    lock_ = LockHistory(files_, true);
  } catch (const FileBusy& busy) {
    throw FileBusy(unable(busy.what()).what());  // still a busy file: a run may wait it out
  } catch (const Failure& failure) {
    throw unable(failure.what());
  }
  const Listing listing = Tidy(files_);
  kept_.number = listing.states.empty() ? 1 : listing.states.rbegin()->first + 1;
  std::optional<FileIdentity> replaced = files_.Identify(container);
  if (!replaced) throw unable("its identity cannot be read");
  replaced_ = *replaced;
  const std::string old = StatePath(kept_.number, ".old");
  switch (files_.Link(containerPath, old)) {
    case LinkResult::Linked:
      kept_.linked = haveOld_ = true;
      return;
    case LinkResult::Failed:
      throw unable("it cannot be linked there");
    case LinkResult::Unsupported:
      break;
  }
  // No links on this file system: the container is copied, once, into the history.
  kept_.linked = false;
  std::unique_ptr<FileStream> copy = files_.CreateBeside(old, kWorkingCopyPrefix);
  if (!copy) throw unable("no file can be made there");
  try {
    container.Seek(0, SeekOrigin::Begin);
    copy->CopyFrom(container, container.Size());
    if (!files_.Publish(copy, old)) throw StreamWriteError();
    kept_.copied = container.Size();
    haveOld_ = true;
  } catch (const Failure& failure) {
    files_.Discard(std::move(copy));
    throw unable(failure.what());
  }
}

void HistoryKeeper::KeepOldBank(const std::string& bankPath, std::uint64_t before,
                                std::uint64_t after) {
  // Copying a bank of hundreds of megabytes into the history is no option: without links
  // the compaction keeps no state.
  if (!haveOld_ || !kept_.linked ||
      files_.Link(bankPath, StatePath(kept_.number, ".big")) != LinkResult::Linked) {
    Abandon();
    kept_.problem = "the file system cannot give " + files_.DisplayForm(bankPath) +
                    " a second name in " + files_.DisplayForm(kHistoryFolder);
    return;
  }
  haveBank_ = true;
  compacted_ = BankLength{bankPath, before, after};
}

KeptState HistoryKeeper::Record(FileStream& container,
                                const std::vector<BankLength>& banks) noexcept {
  if (!haveOld_) return kept_;
  try {
    HistoryState state;
    state.number = kept_.number;
    state.time = IsoTime(std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
    state.command = command_;
    state.container = containerPath_;
    state.linked = kept_.linked;
    state.banks = banks;
    state.compacted = compacted_;
    state.replaced = replaced_;
    std::optional<FileIdentity> made = files_.Identify(container);
    if (!made) throw Failure("HistoryError", "the new container's identity cannot be read");
    state.made = *made;
    // The new container was just written, so its bytes are read back from the cache.
    state.madeContent = HistoryState::Content{made->size, Sha256Of(container, made->size)};
    if (kept_.linked) {
      if (files_.Link(containerPath_, StatePath(kept_.number, ".new")) != LinkResult::Linked) {
        throw Failure("HistoryError", "the new container cannot be linked into the history");
      }
      haveNew_ = true;
    }
    RewriteRecord(files_, state);
    haveOld_ = haveNew_ = haveBank_ = false;
    kept_.kept = true;
  } catch (const std::exception& error) {
    Abandon();
    kept_.problem = error.what();
    return kept_;
  }
  try {
    // First a compaction's state that is no longer the newest goes, with every state
    // older than it (none of them can be undone without it); then the oldest states, while
    // the history keeps more states or bytes than it may. The newest state stays whatever
    // it keeps: a compaction's old bank may be far larger than the budget.
    for (unsigned number : StatesToPrune(ReadStates(files_, true), kHistoryDepth)) {
      if (!RemoveState(files_, number)) break;
    }
    const std::uint64_t budget = HistoryBudget(container.Size(), budget_);
    auto overBudget = [&](const Listing& listing) {
      const HistoryUsage usage = Usage(files_, listing);
      std::uint64_t counted = usage.total;
      if (!listing.states.empty() && Has(listing.states.rbegin()->second, ".big")) {
        auto own = usage.states.find(listing.states.rbegin()->first);
        if (own != usage.states.end()) counted -= own->second;
      }
      return PruneOldest(listing.states.size(), counted, budget);
    };
    for (Listing listing = ListHistory(files_, true); overBudget(listing);
         listing = ListHistory(files_, true)) {
      if (!RemoveState(files_, listing.states.begin()->first)) break;
    }
  } catch (...) {
    // Older states stay for now; the next change removes them.
  }
  return kept_;
}

Undone UndoNewest(FileSystem& files, bool dryRun) {
  const char* nothing = "there is no change to undo: the history is empty";
  std::unique_ptr<FileStream> lock = LockHistory(files, false);
  if (!lock) throw Refusal(nothing);
  if (!dryRun) Tidy(files);
  std::vector<HistoryState> states = ReadStates(files, true);
  if (states.empty()) throw Refusal(nothing);
  Undone undone;
  undone.state = std::move(states.front());
  const HistoryState& state = undone.state;
  const std::string shown = files.DisplayForm(state.container);
  const std::string change = Quoted(state.command);

  if (!dryRun && MakeWritable(files, state.container) == WritableFile::Missing) {
    throw Refusal(shown + " is missing; nothing was done");
  }
  std::unique_ptr<FileStream> container =
      files.Open(state.container, dryRun ? Access::Read : Access::ReadWrite);
  // The very file the change made, or (a copied game folder) the same bytes in another file.
  std::optional<FileIdentity> identity = files.Identify(*container);
  const bool made = (identity && *identity == state.made) ||
                    (state.madeContent && container->Size() == state.madeContent->size &&
                     Sha256Of(*container, state.madeContent->size) == state.madeContent->sha256);
  if (!made) {
    undone.finishing = AlreadyRestored(files, *container, identity, state);
    if (!undone.finishing && state.madeContent) {
      throw Refusal(shown + " no longer holds the bytes that " + change +
                    " left in it: it was changed after that (by drevmark or another program), "
                    "and undo would lose that change; nothing was done");
    }
    if (!undone.finishing) {
      throw Refusal(shown + " is no longer the file that " + change +
                    " made: it was changed after that (by drevmark or another program), and "
                    "undo would lose that change; nothing was done");
    }
  }
  if (state.compacted) {
    return UndoCompaction(files, std::move(undone), container, dryRun);
  }
  // The kept container may refer to any data the banks held before the change.
  std::vector<std::unique_ptr<FileStream>> banks;
  for (const BankLength& bank : state.banks) {
    banks.push_back(files.Open(bank.path, dryRun ? Access::Read : Access::ReadWrite));
    if (banks.back()->Size() < bank.before) {
      throw Refusal(files.DisplayForm(bank.path) + " is shorter than before " + change +
                    "; undo would leave sounds without their data; nothing was done");
    }
  }
  if (dryRun) return undone;

  if (!undone.finishing) {
    // A second name for the kept container beside the container, then one rename: the state
    // stays whole until the rename.
    const std::string kept = StatePath(state.number, ".old");
    std::unique_ptr<FileStream> working;
    for (int attempt = 0; attempt < 10 && !working; ++attempt) {
      const std::string name =
          std::string(FolderPart(state.container)) + RandomName(kWorkingCopyPrefix);
      const LinkResult linked = files.Link(kept, name);
      if (linked == LinkResult::Linked) {
        try {
          working = files.Open(name, Access::ReadWrite);
        } catch (...) {
          files.Remove(name);
          throw;
        }
      } else if (linked == LinkResult::Unsupported) {
        working = files.CreateTemporary(*container, kWorkingCopyPrefix);
        if (!working) break;
        try {
          std::unique_ptr<FileStream> old = files.Open(kept, Access::Read);
          working->CopyFrom(*old, old->Size());
        } catch (...) {
          files.Discard(std::move(working));
          throw;
        }
      }
    }
    if (!working) {
      throw Failure("FileCreateError",
                    "Unable to put the kept container beside " + shown + "; nothing was done");
    }
    if (!files.Replace(container, working)) {
      files.Discard(std::move(working));
      throw Failure("FileReplaceError", "Unable to replace " + shown + "; nothing was done");
    }
  }
  const std::string again = "; run drevbank undo again to finish";
  try {
    // A restored copy is a file of its own: the earlier states that made the container it
    // replaced now know the container by the copy.
    std::optional<FileIdentity> restored = files.Identify(*container);
    if (!restored) throw Failure("HistoryError", "its identity cannot be read");
    if (*restored != state.replaced) {
      for (std::size_t i = 1; i < states.size(); ++i) {
        if (states[i].container != state.container || states[i].made != state.replaced) continue;
        states[i].made = *restored;
        RewriteRecord(files, states[i]);
      }
    }
  } catch (const Failure& failure) {
    throw Failure("HistoryError", shown + " was restored, but the history could not follow (" +
                                      failure.what() + ")" + again);
  }
  for (std::size_t i = 0; i < banks.size(); ++i) {
    const BankLength& bank = state.banks[i];
    try {
      if (banks[i]->Size() > bank.before) {
        banks[i]->SetSize(bank.before);
        banks[i]->Flush();
      }
    } catch (const Failure& failure) {
      throw Failure("FileWriteError", shown + " was restored, but " + files.DisplayForm(bank.path) +
                                          " could not be cut back (" + failure.what() + ")" +
                                          again);
    }
  }
  if (!RemoveState(files, state.number)) {
    throw Failure("FileWriteError", shown + " was restored, but state " +
                                        std::to_string(state.number) +
                                        " could not be removed from the history" + again);
  }
  return undone;
}

}  // namespace drevmark
