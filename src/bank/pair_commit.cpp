#include "bank/pair_commit.h"

#include <algorithm>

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

/// Whether two folder parts of paths name the same folder, whichever separators they use.
bool SameFolder(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    return x == y || ((x == '/' || x == '\\') && (y == '/' || y == '\\'));
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

std::string Join(std::string_view folder, const std::string& name) {
  return folder.empty() ? name : std::string(folder) + "\\" + name;
}

std::string ReadText(platform::FileSystem& files, std::string_view path) {
  std::unique_ptr<platform::FileStream> file = files.Open(path, platform::Access::Read);
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), 1 << 16)), '\0');
  file->ReadExact(text.data(), text.size());
  return text;
}

}  // namespace

std::string IntentText(const std::vector<PairFile>& files) {
  std::string text = std::string(kIntentHead) + "\n";
  for (const PairFile& file : files) {
    text += "file " + file.working + "\n";
    text += "to " + file.target + "\n";
  }
  return text + "end\n";
}

std::optional<std::vector<PairFile>> ParseIntent(std::string_view text) {
  std::vector<PairFile> files;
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
      files.push_back({std::string(line.substr(5)), std::string()});
      pending = true;
    } else if (pending && StartsWith(line, "to ") && line.size() > 3) {
      // Only a working file beside its target is ever named.
      PairFile& file = files.back();
      file.target = line.substr(3);
      const std::string_view folder = platform::FolderPart(file.working);
      if (!SameFolder(folder, platform::FolderPart(file.target)) ||
          !StartsWith(std::string_view(file.working).substr(folder.size()), kPairWorkingPrefix)) {
        return std::nullopt;
      }
      pending = false;
    } else if (!pending && line == "end") {
      end = true;
    } else {
      return std::nullopt;
    }
  }
  if (!end || files.empty()) return std::nullopt;
  return files;
}

void CommitPair(platform::FileSystem& files, const std::vector<PairFile>& pair) {
  const std::string record(kIntentRecordPath);
  auto undecided = [&](const std::string& why) {
    for (const PairFile& file : pair) files.Remove(file.working);
    return platform::Failure("FileWriteError", "Unable to " + why + "; nothing was changed");
  };
  // The working files' names must outlast a power cut once the record names them.
  for (const PairFile& file : pair) {
    if (!files.FlushFolder(file.working)) {
      throw undecided("flush the folder of " + files.DisplayForm(file.working));
    }
  }
  platform::WorkingFile intent = platform::WorkingFile::Beside(files, record, kPairWorkingPrefix);
  if (!intent) throw undecided("create " + files.DisplayForm(record));
  try {
    const std::string text = IntentText(pair);
    intent->Write(text.data(), text.size());
    if (!intent.Publish(record)) throw platform::StreamWriteError();
  } catch (const platform::Failure& failure) {
    intent.Discard();
    throw undecided("write " + files.DisplayForm(record) + " (" + failure.what() + ")");
  }
  // Decided: from here on, whatever stops this run, the next one finishes the change.
  for (const PairFile& file : pair) {
    if (!files.Rename(file.working, file.target)) {
      throw platform::Failure(
          "FileReplaceError",
          "Unable to replace " + files.DisplayForm(file.target) +
              "; the change is decided and the next run of drevbank or drevmark in "
              "this folder finishes it");
    }
  }
  // A record left behind names no working file any more; the next run removes it.
  files.Remove(record);
}

Recovery RecoverFolder(platform::FileSystem& files) {
  Recovery recovery;
  const std::string record(kIntentRecordPath);
  if (files.FileExists(record)) {
    std::optional<std::vector<PairFile>> pair;
    try {
      pair = ParseIntent(ReadText(files, record));
    } catch (const platform::Failure& failure) {
      throw platform::Failure("FileOpenError", "Unable to read " + files.DisplayForm(record) +
                                                   ", which an interrupted change left (" +
                                                   failure.what() + "); nothing was done");
    }
    // A record that is not whole was never published, so nothing was decided.
    for (const PairFile& file : pair ? *pair : std::vector<PairFile>()) {
      if (files.FileExists(file.working) && !files.Rename(file.working, file.target)) {
        throw platform::Failure(
            "FileReplaceError",
            "Unable to finish an interrupted change: " + files.DisplayForm(file.target) +
                " cannot be replaced; nothing else was done");
      }
    }
    if (!files.Remove(record)) {
      throw platform::Failure("FileWriteError", "Unable to remove " + files.DisplayForm(record) +
                                                    " after finishing the change it names");
    }
    recovery.finished = pair.has_value();
  }
  for (std::string_view folder : kWorkFolders) {
    std::optional<std::vector<std::string>> names = files.ListFiles(folder);
    if (!names) continue;
    for (const std::string& name : *names) {
      const bool edit = !folder.empty() && StartsWith(name, kWorkingCopyPrefix);
      if (!edit && !StartsWith(name, kPairWorkingPrefix)) continue;
      const std::string path = Join(folder, name);
      try {
        // A working file that a running program holds is not a stray.
        files.Open(path, platform::Access::ReadWrite);
      } catch (const platform::Failure&) {
        continue;
      }
      if (files.Remove(path)) recovery.removed.push_back(path);
    }
  }
  return recovery;
}

}  // namespace bank
