// drevbank play: one variation of a sound decoded and played on the machine's sound device.
#include "drevbank/play.h"

#include <cstdio>

#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/command_table.h"
#include "drevbank/commands.h"
#include "drevbank/messages.h"
#include "drevbank/requested_bank.h"
#include "drevbank/sound_view.h"
#include "platform/failure.h"
#include "platform/interrupt.h"
#include "platform/memory_stream.h"
#include "platform/player.h"
#include "platform/program_arguments.h"
#include "sound/sound_error.h"

namespace drevbank {

using namespace bank;
using namespace platform;

// Fills the caller's object instead of returning one, so that what was learned before a failed
// decode survives the exception.
void DecodeRequested(const VariationRequest& request, Platform& platform,
                     DecodedVariation& decoded) {
  const SoundRequest& sound = request.sound;
  ReadBank bank = ReadRequested(platform.files, sound).bank;
  const SoundView view =
      FindAndView(bank, sound.number, sound.categoryCode, bank.shownIndex, StreamWalk::HeaderOnly);
  // These fields must be set before DecodeVariation runs: when it throws, Play names the sound
  // from them.
  decoded.number = view.listing.number;
  decoded.code = view.listing.code;
  decoded.variation = request.variation;
  decoded.variations = view.variations.size();
  MemoryStream wav;
  DecodeVariation(bank, view, decoded.variation, wav);
  decoded.wav = wav.Bytes();
}

std::string SoundName(const DecodedVariation& decoded) {
  return "sound " + std::to_string(decoded.number) + " (" + CategoryText(decoded.code) + ")";
}

void RenderText(const DecodedVariation& decoded, Output& out) {
  out.Line("playing " + SoundName(decoded) + ", variation " + std::to_string(decoded.variation) +
           " of " + std::to_string(decoded.variations));
}

VariationRequest ParsePlay(const ArgumentLine& line) {
  // Variations count from 1, and a request that names none plays the first.
  return {ReadSoundRequest(line), ReadVariation(line).value_or(1)};
}

int Play(const VariationRequest& request, const RunOptions&, Platform& platform, Output& out) {
  DecodedVariation decoded;
  try {
    DecodeRequested(request, platform, decoded);
  } catch (const sound::DamagedSound& damage) {
    // Damaged and unsupported sounds share one failure name and opening; only the source of the
    // reason differs.
    throw Failure("SoundNotDecodable",
                  SoundName(decoded) + " cannot be decoded: " + DamageText(damage));
  } catch (const sound::UnsupportedSound& unsupported) {
    throw Failure("SoundNotDecodable",
                  SoundName(decoded) + " cannot be decoded: " + Message(unsupported));
  }
  RenderText(decoded, out);
  // Output holds its text until it is flushed, grows past 65536 bytes or is destroyed, so without
  // this the "playing" line would appear only after the sound had ended.
  out.Flush();
  // The same value goes to PlayWav and to PlayerText, so a failure is worded for the player that
  // was actually asked for.
  const std::string chosen = EnvironmentValue(kPlayerVariable);
  const PlayOutcome played = PlayWav(decoded.wav, chosen);
  // Ctrl+C reaches the player too, which then ends as failed: the interrupt is what happened.
  StopIfInterrupted();
  if (!played.played) {
    // The advice is a command to run as it stands. The category is added only if the request gave
    // one: sound 4 asked for with category 5 ends in "4 --category 5 --wav", and without it in "4
    // --wav".
    throw Failure(
        "NoPlayer",
        "cannot play: " + PlayerText(played, chosen) + "; `drevbank export " +
            BankWord(request.sound.bank.kind) + " " + std::to_string(decoded.number) +
            (request.sound.category ? " --category " + std::to_string(*request.sound.category)
                                    : "") +
            " --wav` writes it as a WAV file to play elsewhere");
  }
  return kExitSuccess;
}

}  // namespace drevbank
