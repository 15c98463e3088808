// drevbank play: one variation of a sound decoded and played on the machine's sound device.
#include <cstdio>

#include "bank/refusal.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "drevbank/sound_view.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"
#include "platform/player.h"
#include "sound/sound_error.h"

namespace drevbank {

using namespace drevmark;

int Play(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  ReadBank bank = ReadRequested(files, request).bank;
  const std::string& shownIndex = bank.shownIndex;
  const SoundView view =
      FindAndView(bank, *request.number, request.categoryCode, shownIndex, StreamWalk::HeaderOnly);
  const int k = request.variation.value_or(1);
  const std::string which =
      "sound " + std::to_string(view.listing.number) + " (" + CategoryText(view.listing.code) + ")";
  MemoryStream wav;
  try {
    DecodeVariation(bank, view, k, wav);
  } catch (const sound::DamagedSound& damage) {
    throw Failure("SoundNotDecodable", which + " cannot be decoded: " + DamageText(damage));
  } catch (const sound::UnsupportedSound& unsupported) {
    throw Failure("SoundNotDecodable", which + " cannot be decoded: " + unsupported.what());
  }
  const std::vector<unsigned char>& bytes = wav.Bytes();
  out.Line("playing " + which + ", variation " + std::to_string(k) + " of " +
           std::to_string(view.variations.size()));
  out.Flush();
  const PlayOutcome played = PlayWav(bytes);
  if (!played.played) {
    throw Failure("NoPlayer",
                  "cannot play: " + played.detail + "; `drevbank export " +
                      BankWord(*request.bank) + " " + std::to_string(view.listing.number) +
                      (request.category ? " --category " + std::to_string(*request.category) : "") +
                      " --wav` writes it as a WAV file to play elsewhere");
  }
  return kExitSuccess;
}

}  // namespace drevbank
