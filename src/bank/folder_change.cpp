#include "bank/folder_change.h"

#include "bank/history_store.h"
#include "bank/working_copy.h"

namespace bank {

FolderChange::FolderChange(platform::FileSystem& files, ChangeHistory history)
    : files_(files), history_(std::move(history)) {}

FolderChange::~FolderChange() {
  // What the later keepers kept is removed before what the first kept.
  while (!kept_.empty()) kept_.pop_back();
}

HistoryKeeper* FolderChange::KeepOld(platform::FileStream& container, const std::string& path) {
  if (!history_.command) return nullptr;
  auto keeper = std::make_unique<HistoryKeeper>(files_, *history_.command, history_.budget);
  if (kept_.empty()) {
    if (history_.group) keeper->JoinGroup(*history_.group);
    keeper->KeepOld(container, path);
  } else {
    keeper->KeepOldAfter(*kept_.back().keeper, container, path);
  }
  kept_.push_back({path, std::move(keeper)});
  return kept_.back().keeper.get();
}

std::string_view FolderChange::WorkingPrefix(std::size_t containers) {
  return containers > 1 ? kPairWorkingPrefix : kWorkingCopyPrefix;
}

void FolderChange::StageOpen(platform::WorkingFile& working,
                             std::unique_ptr<platform::FileStream>& target, std::string path,
                             std::vector<BankLength> banks) {
  open_.push_back({&working, &target, std::move(path), std::move(banks)});
}

void FolderChange::StageContainer(std::string working, std::string target,
                                  std::optional<std::uint64_t> size,
                                  const std::vector<BankLength>& banks) {
  for (Kept& kept : kept_) {
    if (kept.path != target) continue;
    if (std::optional<unsigned> state = kept.keeper->Prepare(working, banks)) {
      states_.push_back(*state);
    }
  }
  containers_.push_back(target);
  staged_.push_back({std::move(working), std::move(target), size, std::nullopt});
}

void FolderChange::StageBank(std::string working, std::string target,
                             std::optional<std::uint64_t> size) {
  staged_.push_back({std::move(working), std::move(target), size, std::nullopt});
}

bool FolderChange::Publish(const std::function<void()>& decided) {
  if (open_.empty() && staged_.empty()) return true;  // nothing to publish
  if (open_.size() == 1 && staged_.empty()) {
    // One file: its rename is the change, whole or not at all, and needs no record of intent.
    Open& one = open_.front();
    if (*one.working && !kept_.empty()) {
      // The state's record waits in the history before the rename, so that a run stopped
      // after the rename leaves the next one what it needs to record the state. The record
      // names the working file's identity as it is once closed (a system may set the time
      // of last write on the close), which the rename keeps.
      if (one.working->IsOpen()) one.working->Close();
      one.working->Reopen();
      kept_.front().keeper->Prepare(**one.working, one.banks);
    }
    if (*one.working && !one.working->IsOpen()) one.working->Reopen();  // the rename takes it open
    if (*one.working && !one.working->Replace(*one.target)) return false;
    renamed_ = true;
    if (decided) decided();
    return true;
  }
  // Every working file is flushed and closed, and the states' records wait in the history,
  // before the intent record decides the change.
  for (Open& file : open_) {
    const std::string working =
        file.working->IsOpen() ? file.working->Close() : file.working->ClosedName();
    StageContainer(working, file.path, std::nullopt, file.banks);
  }
  for (Open& file : open_) file.target->reset();
  auto keep = [&] {
    for (Open& file : open_) file.working->Release();
    if (decided) decided();
    for (Kept& kept : kept_) kept.keeper->Decided();
  };
  try {
    CommitPair(files_, staged_, states_);
  } catch (const UnfinishedPair&) {
    keep();
    throw;
  }
  keep();
  for (Open& file : open_) *file.target = files_.Open(file.path, platform::Access::Read);
  return true;
}

std::optional<KeptState> FolderChange::Record() {
  if (renamed_) {
    // The one container's state is recorded now that its new content is current.
    Open& one = open_.front();
    if (!kept_.empty()) return kept_.front().keeper->Record(**one.target, one.banks);
    if (!history_.command && history_.unkept) {
      NoteUnkeptChange(files_, one.path, **one.target, *history_.unkept);
    }
    return std::nullopt;
  }
  if (kept_.empty()) {
    if (!history_.command && history_.unkept) {
      for (const std::string& container : containers_) {
        std::unique_ptr<platform::FileStream> made = files_.Open(container, platform::Access::Read);
        NoteUnkeptChange(files_, container, *made, *history_.unkept);
      }
    }
    return std::nullopt;
  }
  // One command's states: kept only if every one is, the drops of them all counted.
  KeptState all;
  all.kept = true;
  for (Kept& kept : kept_) {
    std::unique_ptr<platform::FileStream> made = files_.Open(kept.path, platform::Access::Read);
    const KeptState one = kept.keeper->Record(*made, {});
    all.kept = all.kept && one.kept;
    all.linked = all.linked && one.linked;
    all.copied += one.copied;
    all.number = one.number;
    all.dropped += one.dropped;
    if (all.problem.empty()) all.problem = one.problem;
  }
  return all;
}

}  // namespace bank
