#include "bank/pair_commit.h"

#include <algorithm>

#include "bank/game_folder.h"
#include "bank/history_store.h"
#include "bank/refusal.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/path_text.h"
#include "platform/working_file.h"

namespace bank {

namespace {

constexpr std::string_view kIntentHead = "drevbank change of two files";

/// The folders where working files of edits and compactions are made: beside every
/// container and audio bank of every edition, and the game folder for the intent record.
constexpr std::string_view kWorkFolders[] = {"", "required", "required\\audmisc", "pbp",
                                             "rinkspch"};

bool StartsWith(std::string_view name, std::string_view prefix) {
  return name.compare(0, prefix.size(), prefix) == 0;
}

std::string ReadText(platform::FileSystem& files, std::string_view path) {
  std::unique_ptr<platform::FileStream> file = files.Open(path, platform::Access::Read);
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), 1 << 16)), '\0');
  file->ReadExact(text.data(), text.size());
  return text;
}

}  // namespace

std::string IntentText(const std::vector<PairFile>& files, const std::vector<unsigned>& states) {
  std::string text = std::string(kIntentHead) + "\n";
  for (const PairFile& file : files) {
    text += "file " + file.working + "\n";
    text += "to " + file.target + "\n";
    if (file.size) text += "size " + std::to_string(*file.size) + "\n";
    if (file.identity) {
      text += "id " + std::to_string(file.identity->first) + " " +
              std::to_string(file.identity->second) + "\n";
    }
  }
  for (unsigned state : states) text += "state " + std::to_string(state) + "\n";
  return text + "end\n";
}

namespace {

std::optional<std::uint64_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::vector<PairFile>> ParseIntent(std::string_view text,
                                                 std::vector<unsigned>* states) {
  std::vector<PairFile> files;
  std::vector<unsigned> named;
  bool head = false, end = false, pending = false;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos || end) return std::nullopt;
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (!head) {
      if (line != kIntentHead) return std::nullopt;
      head = true;
    } else if (!pending && StartsWith(line, "file ") && line.size() > 5) {
      files.push_back({std::string(line.substr(5)), std::string(), {}, {}});
      pending = true;
    } else if (pending && StartsWith(line, "to ") && line.size() > 3) {
      // Whether the working file is beside its target is the roll-forward's check: a whole
      // record that names any other file is refused, not taken for one cut short.
      files.back().target = line.substr(3);
      pending = false;
    } else if (!pending && !files.empty() && !files.back().target.empty() && !files.back().size &&
               !files.back().identity && StartsWith(line, "size ")) {
      files.back().size = Number(line.substr(5));
      if (!files.back().size) return std::nullopt;
    } else if (!pending && !files.empty() && !files.back().target.empty() &&
               !files.back().identity && StartsWith(line, "id ")) {
      const std::string_view both = line.substr(3);
      const std::size_t space = both.find(' ');
      if (space == std::string_view::npos) return std::nullopt;
      std::optional<std::uint64_t> volume = Number(both.substr(0, space));
      std::optional<std::uint64_t> number = Number(both.substr(space + 1));
      if (!volume || !number) return std::nullopt;
      files.back().identity = std::make_pair(*volume, *number);
    } else if (!pending && !files.empty() && StartsWith(line, "state ")) {
      const std::optional<std::uint64_t> number = Number(line.substr(6));
      if (!number || *number == 0 || *number > UINT32_MAX) return std::nullopt;
      if (std::find(named.begin(), named.end(), *number) != named.end()) return std::nullopt;
      named.push_back(static_cast<unsigned>(*number));
    } else if (!pending && line == "end") {
      end = true;
    } else {
      return std::nullopt;
    }
  }
  if (!end || files.empty()) return std::nullopt;
  if (states) *states = std::move(named);
  return files;
}

namespace {

/// The length and identity of the file `path`; none when there is no such file. A file that
/// is there but cannot be read raises its failure: that says nothing of what it holds.
struct FoundFile {
  std::uint64_t size = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
};
std::optional<FoundFile> Find(platform::FileSystem& files, const std::string& path) {
  if (!files.FileExists(path)) return std::nullopt;
  std::unique_ptr<platform::FileStream> file = files.Open(path, platform::Access::Read);
  FoundFile found;
  found.size = file->Size();
  if (std::optional<platform::FileIdentity> identity = files.Identify(*file)) {
    found.identity = std::make_pair(identity->volume, identity->file);
  }
  return found;
}

}  // namespace

void CommitPair(platform::FileSystem& files, const std::vector<PairFile>& given,
                const std::vector<unsigned>& states) {
  const std::string record(kIntentRecordPath);
  auto removeWorking = [&] {
    for (const PairFile& file : given) files.Remove(file.working);
  };
  auto undecided = [&](const std::string& why) {
    removeWorking();
    return platform::Failure("FileWriteError", "Unable to " + why + "; nothing was changed");
  };
  // The working files' names must outlast a power cut once the record names them.
  for (const PairFile& file : given) {
    if (!files.FlushFolder(file.working)) {
      throw undecided("flush the folder of " + files.DisplayForm(file.working));
    }
  }
  // Every working file is there, whole, before the record names it.
  std::vector<PairFile> pair = given;
  for (PairFile& file : pair) {
    std::optional<FoundFile> found;
    try {
      found = Find(files, file.working);
    } catch (const platform::Failure& failure) {
      throw undecided("read " + files.DisplayForm(file.working) + " (" + failure.what() + ")");
    }
    if (!found) throw undecided("find " + files.DisplayForm(file.working) + ", a working file");
    if (file.size && found->size != *file.size) {
      throw undecided("use " + files.DisplayForm(file.working) + ": it holds " +
                      std::to_string(found->size) + " bytes, not " + std::to_string(*file.size));
    }
    file.size = found->size;
    file.identity = found->identity;
  }
  platform::WorkingFile intent = platform::WorkingFile::Beside(files, record, kPairWorkingPrefix);
  if (!intent) throw undecided("create " + files.DisplayForm(record));
  try {
    const std::string text = IntentText(pair, states);
    platform::NamingFullDisk(record, [&] { intent->Write(text.data(), text.size()); });
    if (!intent.Publish(record)) throw platform::StreamWriteError();
  } catch (const platform::DiskFull&) {
    intent.Discard();
    removeWorking();
    throw;
  } catch (const platform::Failure& failure) {
    intent.Discard();
    throw undecided("write " + files.DisplayForm(record) + " (" + failure.what() + ")");
  }
  // Decided: from here on, whatever stops this run, the next one finishes the change.
  for (const PairFile& file : pair) {
    if (!files.Rename(file.working, file.target)) {
      Problem problem = FileProblem(Problem::Kind::PairUnfinished, files.DisplayForm(file.target));
      problem.detail = "Unable to replace " + problem.path + "; the change is decided";
      throw UnfinishedPair("FileReplaceError", problem);
    }
  }
  // The states go with the change: while one is not published the record stays, and the next
  // run publishes it.
  for (unsigned state : states) {
    if (!PublishPendingState(files, state)) return;
  }
  // A record left behind names no working file any more; the next run removes it.
  files.Remove(record);
}

namespace {

/// Where a decided change's files stand: how many of them, from the first, were renamed
/// over their targets already, and the first file that is neither renamed nor there whole.
struct PairProgress {
  std::size_t renamed = 0;
  std::optional<std::string> broken;  // why the change cannot be finished
};

PairProgress Progress(platform::FileSystem& files, const std::vector<PairFile>& pair) {
  PairProgress progress;
  bool renaming = true;  // the renames are made in the record's order
  for (const PairFile& file : pair) {
    std::optional<FoundFile> working = Find(files, file.working);
    if (working) {
      renaming = false;
      if (file.size && working->size != *file.size) {
        progress.broken = files.DisplayForm(file.working) + " holds " +
                          std::to_string(working->size) + " bytes, not " +
                          std::to_string(*file.size);
        return progress;
      }
      continue;
    }
    // Gone: renamed over its target, or lost. The target is then that very file, or, in a
    // copy of the folder (where every file has another number), a file of its length.
    std::optional<FoundFile> target = renaming ? Find(files, file.target) : std::nullopt;
    const bool isRenamed =
        renaming && (!file.size ||
                     (target && (target->identity == file.identity || target->size == *file.size)));
    if (!isRenamed) {
      progress.broken = files.DisplayForm(file.working) + ", the new content of " +
                        files.DisplayForm(file.target) + ", is missing";
      return progress;
    }
    ++progress.renamed;
  }
  return progress;
}

}  // namespace

namespace {

/// Refuses, before any file it names is opened, linked or renamed, an intent record (or a
/// state it waits to publish) that names a file that is not the game's own: a target that
/// is none of the edition's containers and banks, a working file that is not beside its
/// target, or one reached through a symbolic link that leaves the game folder. Such a record
/// was not made by drevbank, and it stays as it is for the user to see.
void RefuseForeignIntent(platform::FileSystem& files, const std::vector<PairFile>& pair,
                         const std::vector<unsigned>& states) {
  const Edition* edition = DetectEdition(files);
  const std::string named = files.DisplayForm(kIntentRecordPath) + " names ";
  for (const PairFile& file : pair) {
    if (auto why = ForeignFile(files, edition, file.target)) {
      throw ForeignRecordRefusal(named + *why);
    }
    if (auto why = ForeignWorkingFile(files, file.working, file.target, kPairWorkingPrefix)) {
      throw ForeignRecordRefusal(named + *why);
    }
  }
  for (unsigned number : states) {
    const std::string pending = StatePath(number, ".rec");
    if (!files.FileExists(pending)) continue;
    std::optional<HistoryState> state;
    try {
      state = ParseRecord(ReadText(files, pending));
    } catch (const platform::Failure&) {
      continue;  // publishing it fails and says so
    }
    if (!state) continue;
    state->number = number;
    if (auto why = ForeignState(files, edition, *state, pending)) throw ForeignRecordRefusal(*why);
  }
}

}  // namespace

Recovery RecoverFolder(platform::FileSystem& files) {
  Recovery recovery;
  const std::string record(kIntentRecordPath);
  if (files.FileExists(record)) {
    std::optional<std::vector<PairFile>> pair;
    std::vector<unsigned> states;
    try {
      pair = ParseIntent(ReadText(files, record), &states);
    } catch (const platform::Failure& failure) {
      throw platform::Failure("FileOpenError", "Unable to read " + files.DisplayForm(record) +
                                                   ", which an interrupted change left (" +
                                                   failure.what() + "); nothing was done");
    }
    // A record that is not whole was never published, so nothing was decided.
    const std::vector<PairFile> named = pair ? *pair : std::vector<PairFile>();
    RefuseForeignIntent(files, named, states);
    const PairProgress progress = Progress(files, named);
    if (progress.broken) {
      // Never half a change: before any rename the old pair stands as it is.
      if (progress.renamed == 0) {
        for (const PairFile& file : named) files.Remove(file.working);
        for (unsigned state : states) RemoveState(files, state);
        files.Remove(record);
        throw platform::Failure(
            "FileMissingError",
            "An interrupted change of two files cannot be finished: " + *progress.broken +
                "; the old files were kept as they were and nothing was changed");
      }
      throw platform::Failure(
          "FileMissingError",
          "An interrupted change of two files cannot be finished: " + *progress.broken + ", and " +
              files.DisplayForm(named.front().target) + " was replaced already; " +
              files.DisplayForm(record) + " is left as it is, and nothing else was done");
    }
    for (const PairFile& file : named) {
      if (files.FileExists(file.working) && !files.Rename(file.working, file.target)) {
        throw platform::Failure(
            "FileReplaceError",
            "Unable to finish an interrupted change: " + files.DisplayForm(file.target) +
                " cannot be replaced; nothing else was done");
      }
    }
    // A state whose waiting record is gone (its keeper removed it) is lost, not blocking.
    for (unsigned state : states) {
      if (!PublishPendingState(files, state) && files.FileExists(StatePath(state, ".rec"))) {
        throw platform::Failure(
            "FileWriteError",
            "Unable to finish an interrupted change: the state " + std::to_string(state) + " of " +
                files.DisplayForm(kHistoryFolder) + " cannot be recorded; nothing else was done");
      }
    }
    if (!files.Remove(record)) {
      throw platform::Failure("FileWriteError", "Unable to remove " + files.DisplayForm(record) +
                                                    " after finishing the change it names");
    }
    recovery.finished = pair.has_value();
  }
  for (const LeftWorkingFile& left : LeftChangeFiles(files)) {
    files.Remove(left.path);
  }
  return recovery;
}

std::vector<LeftWorkingFile> LeftChangeFiles(platform::FileSystem& files) {
  std::vector<LeftWorkingFile> left;
  for (std::string_view folder : kWorkFolders) {
    // A folder that leads out of the game folder holds none of drevbank's working files.
    if (!folder.empty() && files.LinksOf(folder).leaves) continue;
    // The game folder holds no container: only the intent record is written beside there.
    const std::vector<LeftWorkingFile> found =
        folder.empty() ? LeftWorkingFiles(files, folder, {kPairWorkingPrefix})
                       : LeftWorkingFiles(files, folder, {kWorkingCopyPrefix, kPairWorkingPrefix});
    left.insert(left.end(), found.begin(), found.end());
  }
  return left;
}

}  // namespace bank
