#include "bank/change.h"

#include <algorithm>

#include "bank/pair_commit.h"
#include "bank/working_copy.h"
#include "bank/writer_lock.h"

namespace bank {

Change::Change(platform::FileSystem& files, std::string_view commandLine)
    : files_(files), lock_(HoldWriterLock(files, commandLine)), history_(files) {
  try {
    finished_ = RecoverFolder(files_).finished;
  } catch (...) {
    EmptyWriterNote(lock_.get());
    throw;
  }
  history_.Tidy();
}

Change::~Change() {
  Rollback();
  EmptyWriterNote(lock_.get());
}

std::string_view Change::WorkingPrefix(std::size_t containers) {
  return containers > 1 ? kPairWorkingPrefix : kWorkingCopyPrefix;
}

void Change::Append(platform::FileStream& bank, platform::FileStream& data, std::uint64_t count) {
  auto known = std::find_if(appends_.begin(), appends_.end(),
                            [&](const Appended& a) { return a.bank == &bank; });
  if (known == appends_.end()) appends_.push_back({&bank, bank.Size()});
  data.Seek(0, platform::SeekOrigin::Begin);
  bank.Seek(0, platform::SeekOrigin::End);
  bank.CopyFrom(data, count);
}

void Change::BankMoved(const platform::FileStream* from, platform::FileStream& to) {
  for (Appended& append : appends_) {
    if (append.bank == from) append.bank = &to;
  }
}

void Change::StageContainer(platform::WorkingFile working,
                            std::unique_ptr<platform::FileStream>* target, std::string path,
                            Staging how) {
  staged_.push_back({std::move(working), target, std::move(path), std::move(how), true});
}

void Change::StageBank(platform::WorkingFile working, std::unique_ptr<platform::FileStream>* target,
                       std::string path, Staging how) {
  staged_.push_back({std::move(working), target, std::move(path), std::move(how), false});
}

void Change::Rollback() noexcept {
  history_.Abandon();
  for (auto it = appends_.rbegin(); it != appends_.rend(); ++it) {
    try {
      it->bank->SetSize(it->oldSize);
      it->bank->Flush();
    } catch (...) {
      // The bank's old content is intact either way; only unreferenced data may remain.
    }
  }
  appends_.clear();
  staged_.clear();  // each working file that was not published is deleted
}

bool Change::Commit(const ChangeHistory& remember, const std::function<void()>& decided) {
  kept_.reset();
  if (staged_.empty()) return true;  // nothing to publish
  // The old state of each container, kept just before the publish; the first state of the
  // commit joins the command's group.
  if (remember.command) {
    History::Keeping keeping{*remember.command, remember.budget, remember.group};
    for (Staged& file : staged_) {
      if (file.container && file.target != nullptr) {
        history_.KeepOld(**file.target, file.path, keeping);
      }
    }
    for (Staged& file : staged_) {
      if (!file.container && file.how.keep) {
        history_.KeepOldBank(file.path, file.how.keep->before, file.how.keep->after);
      }
    }
  }
  for (const Appended& append : appends_) append.bank->Flush();
  auto decide = [&] {
    appends_.clear();
    if (decided) decided();
  };
  if (staged_.size() == 1 && staged_.front().container && staged_.front().target != nullptr) {
    // One file: its rename is the change, whole or not at all, and needs no record of intent.
    Staged& one = staged_.front();
    if (one.working && history_.Keeps(one.path)) {
      // The state's record waits in the history before the rename, so that a run stopped
      // after the rename leaves the next one what it needs to record the state. The record
      // names the working file's identity as it is once closed (a system may set the time
      // of last write on the close), which the rename keeps.
      if (one.working.IsOpen()) one.working.Close();
      one.working.Reopen();
      history_.Prepare(one.path, *one.working, one.how.banks);
    }
    if (one.working && !one.working.IsOpen()) one.working.Reopen();  // the rename takes it open
    if (one.working && !one.working.Replace(*one.target)) return false;
    decide();
    kept_ = Record(remember, true);
    staged_.clear();
    return true;
  }
  // Every working file is flushed and closed, and the states' records wait in the history,
  // before the intent record decides the change.
  std::vector<PairFile> pair;
  for (Staged& file : staged_) {
    const std::string working =
        file.working.IsOpen() ? file.working.Close() : file.working.ClosedName();
    pair.push_back({working, file.path, file.how.size, std::nullopt});
  }
  std::vector<unsigned> states;
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    if (!staged_[i].container) continue;
    if (std::optional<unsigned> state =
            history_.Prepare(staged_[i].path, pair[i].working, staged_[i].how.banks)) {
      states.push_back(*state);
    }
  }
  for (Staged& file : staged_) {
    if (file.target != nullptr) file.target->reset();
  }
  auto keep = [&] {
    for (Staged& file : staged_) file.working.Release();
    decide();
    history_.Decided();
  };
  try {
    CommitPair(files_, pair, states);
  } catch (const UnfinishedPair&) {
    keep();
    // The commit may have published some of its states: the next run finishes the others.
    for (unsigned state : states) history_.Reknow(state);
    throw;
  }
  keep();
  for (Staged& file : staged_) {
    if (file.container && file.target != nullptr && file.how.reopen) {
      *file.target = files_.Open(file.path, platform::Access::Read);
    }
  }
  kept_ = Record(remember, false);
  staged_.clear();
  return true;
}

std::optional<KeptState> Change::Record(const ChangeHistory& remember, bool renamed) {
  std::vector<Staged*> containers;
  for (Staged& file : staged_) {
    if (file.container) containers.push_back(&file);
  }
  if (renamed) {
    // The one container's state is recorded now that its new content is current.
    Staged& one = *containers.front();
    std::optional<KeptState> kept;
    if (remember.command) {
      kept = history_.Record(one.path, **one.target, one.how.banks);
    } else if (remember.unkept) {
      history_.NoteUnkept(one.path, **one.target, *remember.unkept);
    }
    history_.Abandon();
    return kept;
  }
  if (!remember.command) {
    if (remember.unkept) {
      for (Staged* file : containers) {
        std::unique_ptr<platform::FileStream> made =
            files_.Open(file->path, platform::Access::Read);
        history_.NoteUnkept(file->path, *made, *remember.unkept);
      }
    }
    return std::nullopt;
  }
  // One command's states: kept only if every one is, the drops of them all counted.
  KeptState all;
  all.kept = true;
  for (Staged* file : containers) {
    if (!history_.Keeps(file->path)) continue;
    std::unique_ptr<platform::FileStream> made = files_.Open(file->path, platform::Access::Read);
    const KeptState one = history_.Record(file->path, *made, {});
    all.kept = all.kept && one.kept;
    all.linked = all.linked && one.linked;
    all.copied += one.copied;
    all.number = one.number;
    all.dropped += one.dropped;
    if (all.problem.empty()) all.problem = one.problem;
  }
  history_.Abandon();
  return all;
}

}  // namespace bank
