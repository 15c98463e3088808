/*
 * Carries one edit of a container and its audio banks up to the point where it is published, and
 * undoes it if that point is not reached. WriteContainer builds the new container in the working
 * copy, AppendAudio grows the banks in place, and Prepare flushes them before handing the copy
 * over. The list of appends links the steps: Decided empties it, while Rollback, also run by the
 * destructor, cuts banks back from it.
 */
#include "bank/edit_transaction.h"

#include <algorithm>

#include "bank/expand_stream.h"

namespace bank {

bool EditTransaction::WriteContainer(std::span<const IndexImage* const> images,
                                     const VivDirectory* directory) {
  std::vector<Gap> gaps;
  std::vector<MemberResize> resizes;
  for (const IndexImage* image : images) {
    gaps.push_back({image->base, image->bytes.size(), image->originalSize, image->bytes.data()});
    resizes.push_back({image->base, image->Size() - image->originalSize});
  }
  if (!ExpandStream(copy_, gaps)) return false;
  if (directory != nullptr) WritePatches(copy_.File(), UpdateVivDirectory(*directory, resizes));
  return true;
}

void EditTransaction::AppendAudio(platform::FileStream& bank, platform::FileStream& data,
                                  std::uint64_t count) {
  // The length is noted at a bank's first append only: 200 and then 300 bytes added to 1,000 must
  // still roll back to 1,000.
  auto known = std::find_if(appends_.begin(), appends_.end(),
                            [&](const Append& a) { return a.bank == &bank; });
  if (known == appends_.end()) appends_.push_back({&bank, bank.Size()});
  data.Seek(0, platform::SeekOrigin::Begin);
  bank.Seek(0, platform::SeekOrigin::End);
  bank.CopyFrom(data, count);
}

void EditTransaction::BankMoved(const platform::FileStream* from, platform::FileStream& to) {
  for (Append& append : appends_) {
    if (append.bank == from) append.bank = &to;
  }
}

platform::WorkingFile& EditTransaction::Prepare() {
  for (const Append& append : appends_) append.bank->Flush();
  return copy_.Working();
}

// With the list empty, the destructor's Rollback finds no bank to shorten.
void EditTransaction::Decided() noexcept { appends_.clear(); }

void EditTransaction::Rollback() noexcept {
  for (auto it = appends_.rbegin(); it != appends_.rend(); ++it) {
    try {
      it->bank->SetSize(it->oldSize);
      it->bank->Flush();
    } catch (...) {
      // The bank's old content is intact either way; only unreferenced data may remain.
    }
  }
  appends_.clear();
  copy_.Discard();
}

}  // namespace bank
