#include "bank/folder_change.h"

#include "bank/history_store.h"

namespace bank {

FolderChange::FolderChange(platform::FileSystem& files, ChangeHistory history)
    : files_(files), history_(std::move(history)) {}

FolderChange::~FolderChange() {
  // The first keeper holds the history's lock that the later ones keep under.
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

void FolderChange::Publish(const std::function<void()>& decided) {
  auto keep = [&] {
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
}

std::optional<KeptState> FolderChange::Record() {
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

std::optional<KeptState> FolderChange::RecordOne(const std::string& container,
                                                 platform::FileStream& made,
                                                 const std::vector<BankLength>& banks) {
  if (!kept_.empty()) return kept_.front().keeper->Record(made, banks);
  if (!history_.command && history_.unkept) {
    NoteUnkeptChange(files_, container, made, *history_.unkept);
  }
  return std::nullopt;
}

}  // namespace bank
