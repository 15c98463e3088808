/// drevbank list: the sounds of one bank, each with its length, as text or JSON.
#pragma once

#include <string>
#include <vector>

#include "bank/bank_listing.h"
#include "drevbank/output.h"
#include "drevbank/requested_bank.h"
#include "drevbank/shown_bank.h"
#include "drevbank/sound_view.h"
#include "platform/platform.h"

namespace drevbank {

/// list: the sounds of one bank (of one category when asked), each with its length.
struct BankList {
  ShownBank bank;
  std::vector<bank::SoundListing> sounds;
  std::vector<SoundLength> lengths;  // one per sound
};
BankList ListBank(const BankRequest& request, platform::Platform& platform);
void RenderText(const BankList& list, Output& out);
std::string RenderJson(const BankList& list);
/// drevbank list: parsed by `ReadBankRequest`.
int List(const BankRequest& request, const RunOptions& options, platform::Platform& platform,
         Output& out);

}  // namespace drevbank
