/// drevbank play, and the page's "K.wav": one variation of a sound decoded into a WAV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/requested_bank.h"
#include "platform/platform.h"

namespace drevbank {

/// play, and the page's "K.wav": one variation of a sound, counted from 1.
struct VariationRequest {
  SoundRequest sound;
  int variation = 1;
};
VariationRequest ParsePlay(const ArgumentLine& line);

/// play, and the page's "K.wav": one variation of a sound decoded into a WAV in memory.
struct DecodedVariation {
  std::uint16_t number = 0;
  std::uint16_t code = 0;
  int variation = 1;
  std::size_t variations = 0;  // the sound has
  std::vector<unsigned char> wav;
};
/// Decodes the variation `request` asks for (the first when it names none). The sound's
/// fields are filled before its stream is decoded, so a caller that catches the sound part's
/// error (play words it as its own failure; the page answers it by its kind) knows which
/// sound it was.
void DecodeRequested(const VariationRequest& request, platform::Platform& platform,
                     DecodedVariation& decoded);
/// "sound N (category C)".
std::string SoundName(const DecodedVariation& decoded);
/// "playing sound N (category C), variation K of V".
void RenderText(const DecodedVariation& decoded, Output& out);
int Play(const VariationRequest& request, const RunOptions& options, platform::Platform& platform,
         Output& out);

}  // namespace drevbank
