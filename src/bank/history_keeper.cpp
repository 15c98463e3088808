#include "bank/history_keeper.h"

#include <chrono>

#include "bank/history_store.h"
#include "bank/sha256.h"
#include "bank/working_copy.h"
#include "platform/failure.h"
#include "platform/working_file.h"

namespace bank {

HistoryKeeper::HistoryKeeper(platform::FileSystem& files, std::string command,
                             std::optional<std::uint64_t> budget)
    : files_(files), command_(std::move(command)), budget_(budget) {}

HistoryKeeper::~HistoryKeeper() { Abandon(); }

void HistoryKeeper::Abandon() noexcept {
  // Only what this keeper made: a number it did not get may belong to a state.
  if (haveNew_) files_.Remove(StatePath(kept_.number, ".new"));
  if (haveOld_) files_.Remove(StatePath(kept_.number, ".old"));
  if (haveBank_) files_.Remove(StatePath(kept_.number, ".big"));
  if (haveRecord_) files_.Remove(StatePath(kept_.number, ".rec"));
  haveNew_ = haveOld_ = haveBank_ = haveRecord_ = false;
}

void HistoryKeeper::Decided() noexcept { haveNew_ = haveOld_ = haveBank_ = haveRecord_ = false; }

HistoryState HistoryKeeper::StateOf(platform::FileStream& container,
                                    const std::vector<BankLength>& banks) {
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
  state.group = group_;
  state.replaced = replaced_;
  std::optional<platform::FileIdentity> made = files_.Identify(container);
  if (!made) throw platform::Failure("HistoryError", "the new container's identity cannot be read");
  state.made = *made;
  // A linked state keeps the new container itself (`N.new`): undo compares with it, so its
  // bytes are not read again here. Without links there is no `N.new`, and the hash (read
  // back from the cache, the container being just written) is what undo compares with.
  state.madeContent = HistoryState::Content{
      made->size, kept_.linked ? std::string() : Sha256Of(container, made->size)};
  return state;
}

std::optional<unsigned> HistoryKeeper::Prepare(const std::string& madePath,
                                               const std::vector<BankLength>& banks) {
  if (!haveOld_) return std::nullopt;
  std::unique_ptr<platform::FileStream> made;
  try {
    made = files_.Open(madePath, platform::Access::Read);
  } catch (const platform::Failure& failure) {
    throw platform::Failure("HistoryError", "Unable to keep " + files_.DisplayForm(containerPath_) +
                                                " in " + files_.DisplayForm(kHistoryFolder) + " (" +
                                                failure.what() + "); nothing was changed");
  }
  return Prepare(*made, banks);
}

std::optional<unsigned> HistoryKeeper::Prepare(platform::FileStream& made,
                                               const std::vector<BankLength>& banks) {
  if (!haveOld_) return std::nullopt;
  try {
    WritePendingRecord(files_, StateOf(made, banks));
    haveRecord_ = true;
    // The kept files and the record are named in the history's folder before the intent
    // record decides the change, so a power cut never leaves a decided change without them.
    if (!files_.FlushFolder(StatePath(kept_.number, ".rec"))) {
      throw platform::Failure("HistoryError", "its folder cannot be flushed");
    }
  } catch (const platform::DiskFull&) {
    throw;
  } catch (const platform::Failure& failure) {
    throw platform::Failure("HistoryError", "Unable to keep " + files_.DisplayForm(containerPath_) +
                                                " in " + files_.DisplayForm(kHistoryFolder) + " (" +
                                                failure.what() + "); nothing was changed");
  }
  pending_ = true;
  return kept_.number;
}

void HistoryKeeper::KeepOld(platform::FileStream& container, const std::string& containerPath) {
  containerPath_ = containerPath;
  const std::string shown = files_.DisplayForm(containerPath);
  auto unable = [&](const std::string& why) {
    return platform::Failure("HistoryError", "Unable to keep " + shown + " in " +
                                                 files_.DisplayForm(kHistoryFolder) + " (" + why +
                                                 "); nothing was changed");
  };
  // The folder's writer lock, which this run holds, orders every change of the history.
  if (!files_.MakeFolder(kHistoryFolder)) throw unable("its folder cannot be made");
  const HistoryListing listing = TidyHistory(files_);
  kept_.number = listing.states.empty() ? 1 : listing.states.rbegin()->first + 1;
  KeepContainer(container, containerPath);
}

void HistoryKeeper::KeepOldAfter(const HistoryKeeper& first, platform::FileStream& container,
                                 const std::string& containerPath) {
  containerPath_ = containerPath;
  kept_.number = first.kept_.number + 1;
  group_ = first.group_.value_or(first.kept_.number);
  KeepContainer(container, containerPath);
}

void HistoryKeeper::KeepContainer(platform::FileStream& container,
                                  const std::string& containerPath) {
  const std::string shown = files_.DisplayForm(containerPath);
  auto unable = [&](const std::string& why) {
    return platform::Failure("HistoryError", "Unable to keep " + shown + " in " +
                                                 files_.DisplayForm(kHistoryFolder) + " (" + why +
                                                 "); nothing was changed");
  };
  std::optional<platform::FileIdentity> replaced = files_.Identify(container);
  if (!replaced) throw unable("its identity cannot be read");
  replaced_ = *replaced;
  const std::string old = StatePath(kept_.number, ".old");
  switch (files_.Link(containerPath, old)) {
    case platform::LinkResult::Linked:
      kept_.linked = haveOld_ = true;
      return;
    case platform::LinkResult::Failed:
      throw unable("it cannot be linked there");
    case platform::LinkResult::Unsupported:
      break;
  }
  // No links on this file system: the container is copied, once, into the history.
  kept_.linked = false;
  platform::WorkingFile copy = platform::WorkingFile::Beside(files_, old, kWorkingCopyPrefix);
  if (!copy) throw unable("no file can be made there");
  try {
    container.Seek(0, platform::SeekOrigin::Begin);
    platform::NamingFullDisk(old, [&] { copy->CopyFrom(container, container.Size()); });
    if (!copy.Publish(old)) throw platform::StreamWriteError();
    kept_.copied = container.Size();
    haveOld_ = true;
  } catch (const platform::DiskFull&) {
    copy.Discard();
    throw;
  } catch (const platform::Failure& failure) {
    copy.Discard();
    throw unable(failure.what());
  }
}

void HistoryKeeper::KeepOldBank(const std::string& bankPath, std::uint64_t before,
                                std::uint64_t after) {
  // Copying a bank of hundreds of megabytes into the history is no option: without links
  // the compaction keeps no state.
  if (!haveOld_ || !kept_.linked ||
      files_.Link(bankPath, StatePath(kept_.number, ".big")) != platform::LinkResult::Linked) {
    Abandon();
    kept_.problem = "the file system cannot give " + files_.DisplayForm(bankPath) +
                    " a second name in " + files_.DisplayForm(kHistoryFolder);
    return;
  }
  haveBank_ = true;
  compacted_ = BankLength{bankPath, before, after};
}

KeptState HistoryKeeper::Record(platform::FileStream& container,
                                const std::vector<BankLength>& banks) noexcept {
  if (pending_) {
    // The commit published the record (or, where it could not, left the intent record for
    // the next run, which publishes it).
    Decided();
    if (!PublishPendingState(files_, kept_.number)) {
      kept_.problem = "its record could not be put in place";
      kept_.waiting = true;
      return kept_;
    }
    kept_.kept = true;
    Prune(container.Size());
    return kept_;
  }
  if (!haveOld_) return kept_;
  try {
    const HistoryState state = StateOf(container, banks);
    if (kept_.linked) {
      if (files_.Link(containerPath_, StatePath(kept_.number, ".new")) !=
          platform::LinkResult::Linked) {
        throw platform::Failure("HistoryError",
                                "the new container cannot be linked into the history");
      }
      haveNew_ = true;
    }
    WriteRecord(files_, state);
    haveOld_ = haveNew_ = haveBank_ = false;
    kept_.kept = true;
  } catch (const platform::DiskFull& full) {
    Abandon();
    kept_.problem = platform::DiskFullSentence(files_.DisplayForm(full.File()));
    return kept_;
  } catch (const std::exception& error) {
    Abandon();
    kept_.problem = error.what();
    return kept_;
  }
  Prune(container.Size());
  return kept_;
}

void HistoryKeeper::Prune(std::uint64_t containerSize) noexcept {
  try {
    // First a compaction's state that is no longer the newest goes, with every state older
    // than it; then the oldest states, while the history keeps more states or bytes than it
    // may under the budget for the container the change made.
    kept_.dropped += PruneBeyondDepth(files_);
    kept_.dropped += PruneToBudget(files_, HistoryBudget(containerSize, budget_));
  } catch (...) {
    // Older states stay for now; the next change removes them.
  }
}

}  // namespace bank
