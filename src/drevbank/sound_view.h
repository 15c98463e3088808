/// A sound of a bank seen through its content: its group header (when recognised), each
/// variation's place in the audio bank and what walking its stream found, and a variation
/// decoded into a WAV. Joins the bank engine (where the bytes lie) and the sound engine
/// (what they hold); `info`, `list`, `play`, `export --wav`, `verify` and `serve` share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/refusal.h"
#include "drevbank/requested_bank.h"
#include "sound/group_header.h"
#include "sound/loudness.h"
#include "sound/sound_error.h"
#include "sound/stream.h"

namespace drevbank {

struct VariationView {
  int index = 1;             // from 1
  std::uint64_t offset = 0;  // bytes from the sound's data start
  std::uint64_t begin = 0;   // in the audio bank
  std::uint64_t limit = 0;   // where the next variation or the sound's data ends
  std::vector<unsigned char> parameters;
  sound::StreamSummary summary;
  /// A MicroTalk stream's frame rate in kbit/s (walked blocks only).
  std::optional<double> kbits;
  /// Set when the variation starts at or beyond the end of the sound's data.
  bool outside = false;
  /// Its loudness and peak, from its decoded samples (`MeasureVariations`); nothing until
  /// measured, or when it does not decode.
  std::optional<sound::Loudness> loudness;
};

struct SoundView {
  bank::SoundListing listing;
  std::vector<unsigned char> header;  // the stored header
  std::optional<sound::GroupHeader> group;
  std::vector<VariationView> variations;  // empty when the header is not recognised

  /// The longest variation's length in seconds; nothing when not recognised or none decodes.
  std::optional<double> Seconds() const;
};

/// How many variations a sound has and how long the longest runs, for listings: read from
/// each variation's stream header alone where it gives the samples. Nothing when the header
/// is not recognised (and no seconds when no stream can be read).
struct SoundLength {
  std::optional<std::size_t> variations;
  std::optional<double> seconds;
};
SoundLength QuickLength(ReadBank& bank, const bank::SoundListing& listing);

/// How much of each stream `ViewSound` reads.
enum class StreamWalk {
  Blocks,     // every block's head: samples, stream bytes and damage are known
  HeaderOnly  // the stream header alone: the format, for a decode that follows
};

/// The sound `listing` of `bank` seen through its content.
SoundView ViewSound(ReadBank& bank, const bank::SoundListing& listing,
                    const std::string& shownIndex, StreamWalk walk = StreamWalk::Blocks);

/// A variation a sound does not have (the page answers it as a path that is not there).
class NoSuchVariation : public bank::Refusal {
 public:
  using Refusal::Refusal;
};

/// Decodes variation `k` (from 1) of `view` into `file` as a 16-bit PCM WAV, block by block.
/// Raises `NoSuchVariation` for a variation the sound does not have, and `sound::DamagedSound` or
/// `sound::UnsupportedSound` for a stream that cannot be decoded.
void DecodeVariation(ReadBank& bank, const SoundView& view, int k, platform::FileStream& file);

/// Decodes every variation of `view` that decodes, block by block, and measures it.
void MeasureVariations(ReadBank& bank, SoundView& view);

/// A sound's loudness for comparing sounds: its longest variation's (the first of the
/// longest), from its decoded samples; nothing when its header is not recognised, that
/// variation does not decode, or it is silent.
std::optional<double> SoundLoudness(ReadBank& bank, const bank::SoundListing& listing);

/// The median of `SoundLoudness` over the sounds of category `code` of `bank`, the level a new
/// sound is compared with and brought to; nothing when none has a loudness.
std::optional<double> CategoryMedianLoudness(ReadBank& bank, std::uint16_t code);

/// What is wrong with a stream that did not decode, for messages: a damaged block's own
/// clause with its variation ("its bits run out in block 3 of variation 2"), or "its stream
/// is damaged: " and the damage.
std::string DamageText(const sound::DamagedSound& damage);

/// Why a sound cannot be decoded, for messages: not recognised, or the first variation's
/// damage or codec; nothing when it can.
std::optional<std::string> WhyNotDecodable(const SoundView& view);

/// Finds sound `number` (of `code` when given) in `bank`: the listing and its view.
SoundView FindAndView(ReadBank& bank, std::uint16_t number, std::optional<std::uint16_t> code,
                      const std::string& shownIndex, StreamWalk walk = StreamWalk::Blocks);

}  // namespace drevbank
