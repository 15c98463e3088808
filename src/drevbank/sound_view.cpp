/*
 * Turns a listed sound into a view of its variations: the stored header gives each one a byte
 * range in the audio bank, and the stream there is walked or just opened, with its damage noted in
 * the view. Decoding, measuring and explaining a refusal then work from that view without parsing
 * the header again, so it has to be used with the bank it was made from. Listings take a cheaper
 * path that stops at the stream header when that gives the sample count. Loudness comparisons
 * decode just the longest variation of each sound.
 */
#include "drevbank/sound_view.h"

#include <algorithm>

#include "bank/category_codes.h"
#include "bank/folder_edit.h"
#include "bank/refusal.h"
#include "sound/sound_error.h"
#include "sound/wav.h"

namespace drevbank {

using namespace bank;
using namespace platform;

std::optional<double> SoundView::Seconds() const {
  std::optional<double> longest;
  for (const VariationView& v : variations) {
    // One unusable variation does not hide the length of the others, and a zero rate must be
    // skipped before the division. The sample counts come from the block walk; a header-only view
    // fills in just the format.
    if (v.outside || v.summary.damage || v.summary.format.rate == 0) continue;
    const double seconds = static_cast<double>(v.summary.samples) / v.summary.format.rate;
    if (!longest || seconds > *longest) longest = seconds;
  }
  return longest;
}

namespace {

/// Where a variation's stream lies in the audio bank.
struct Place {
  std::uint64_t offset = 0;  // from the sound's data start
  std::uint64_t begin = 0;
  std::uint64_t limit = 0;  // where the next variation (at a larger offset) or the data ends
  bool outside = false;     // it starts at or beyond the end of the sound's data
};

std::vector<Place> PlacesOf(const sound::GroupHeader& group, const SoundListing& listing) {
  const std::uint64_t dataEnd = std::uint64_t{listing.dataOffset} + listing.dataSize;
  std::vector<Place> places;
  for (std::size_t k = 0; k < group.variations.size(); ++k) {
    Place place;
    place.offset = group.OffsetOf(k);
    place.begin = listing.dataOffset + place.offset;
    place.limit = dataEnd;
    // The end is the first later variation with a strictly larger offset, so variations sharing an
    // offset share a range. With data at 5000, size 1000 and offsets 0, 400, 400, the first runs
    // 5000 to 5400 and the other two both run 5400 to 6000.
    for (std::size_t next = k + 1; next < group.variations.size(); ++next) {
      if (group.OffsetOf(next) > place.offset) {
        // An offset past the data is cut back to the data's end, so no range reaches into bytes
        // after this sound.
        place.limit = std::min(dataEnd, listing.dataOffset + group.OffsetOf(next));
        break;
      }
    }
    // For such a variation `begin` is at or past `limit`, so callers test `outside` before opening
    // a stream. A sound with no data has all its variations outside.
    place.outside = place.offset >= listing.dataSize;
    places.push_back(place);
  }
  return places;
}

}  // namespace

SoundView ViewSound(ReadBank& bank, const SoundListing& listing, const std::string& shownIndex,
                    StreamWalk walk) {
  SoundView view;
  view.listing = listing;
  // The early returns leave `group` empty and no variations, which is how the functions taking a
  // view tell that there is nothing to decode.
  if (!listing.headerInside) return view;
  view.header = StoredHeader(bank, listing, shownIndex);
  view.group = sound::ReadGroupHeader(view.header, listing.dataSize);
  if (!view.group) return view;
  const std::vector<Place> places = PlacesOf(*view.group, listing);
  for (std::size_t k = 0; k < places.size(); ++k) {
    VariationView v;
    v.index = static_cast<int>(k + 1);
    v.offset = places[k].offset;
    v.begin = places[k].begin;
    v.limit = places[k].limit;
    v.outside = places[k].outside;
    v.parameters = view.group->variations[k].parameters;
    if (v.outside) {
      // Also kept as damage, so code that looks at the summary alone still sees that the variation
      // is unusable.
      v.summary.damage = "it starts at or beyond the end of the sound's data";
    } else if (walk == StreamWalk::Blocks) {
      v.summary = sound::SummarizeStream(*bank.audio, v.begin, v.limit);
      if (v.summary.format.codec == sound::Codec::MicroTalk)
        v.kbits = sound::MicroTalkKbits(*bank.audio, v.begin, v.limit);
    } else {
      try {
        v.summary.format = sound::ReadStreamFormat(*bank.audio, v.begin, v.limit);
      } catch (const sound::DamagedSound& damage) {
        // Caught per variation, so the remaining ones are still viewed; exceptions of other types
        // leave the function.
        v.summary.damage = damage.what();
      }
    }
    view.variations.push_back(std::move(v));
  }
  return view;
}

SoundLength QuickLength(ReadBank& bank, const SoundListing& listing) {
  SoundLength length;
  if (!listing.headerInside) return length;
  // A window onto the image's own bytes rather than a copy; the `headerInside` test above has to
  // come first, as it vouches for this range.
  const std::span<const unsigned char> header(bank.image.bytes.data() + listing.headerOffset,
                                              listing.headerSize);
  std::optional<sound::GroupHeader> group = sound::ReadGroupHeader(header, listing.dataSize);
  if (!group) return length;
  // Set before any stream is opened, so the count is known even when no stream yields a length.
  length.variations = group->variations.size();
  for (const Place& place : PlacesOf(*group, listing)) {
    if (place.outside) continue;
    std::optional<double> seconds;
    try {
      sound::StreamFormat format = sound::ReadStreamFormat(*bank.audio, place.begin, place.limit);
      std::uint64_t samples = 0;
      // The walk over the blocks is the slow part and happens only when the header does not state
      // the samples.
      if (format.samples) {
        samples = *format.samples;
      } else {
        sound::StreamSummary summary =
            sound::SummarizeStream(*bank.audio, place.begin, place.limit);
        if (summary.damage) continue;
        samples = summary.samples;
      }
      // 44100 samples at a rate of 22050 give 2 seconds; a zero rate leaves the length empty and
      // the variation uncounted.
      if (format.rate > 0) seconds = static_cast<double>(samples) / format.rate;
    } catch (const sound::DamagedSound&) {
      continue;
    }
    if (seconds && (!length.seconds || *seconds > *length.seconds)) length.seconds = seconds;
  }
  return length;
}

std::optional<std::string> WhyNotDecodable(const SoundView& view) {
  if (!view.group) return "its stored header is not a sound group header drevbank recognises";
  for (const VariationView& v : view.variations) {
    const std::string which =
        view.variations.size() > 1 ? "its variation " + std::to_string(v.index) : "its stream";
    // Tested before the damage because `ViewSound` sets both for an outside variation, which would
    // otherwise be reported as a damaged stream.
    if (v.outside) return which + " starts at or beyond the end of the sound's data";
    if (v.summary.damage) return which + " is damaged: " + *v.summary.damage;
    const sound::Codec codec = v.summary.format.codec;
    if (codec == sound::Codec::Unknown) {
      return which + " is encoded as " + sound::CodecName(v.summary.format) +
             ", which drevbank cannot decode";
    }
  }
  return std::nullopt;
}

void DecodeVariation(ReadBank& bank, const SoundView& view, int k, FileStream& file) {
  if (!view.group) {
    throw sound::UnsupportedSound(
        "its stored header is not a sound group header drevbank recognises");
  }
  // Checked while `k` is still signed: a zero or negative value would turn into a huge index in
  // the cast below.
  if (k < 1 || k > static_cast<int>(view.variations.size())) {
    throw NoSuchVariation("sound " + std::to_string(view.listing.number) + " has " +
                          std::to_string(view.variations.size()) + " variation" +
                          (view.variations.size() == 1 ? "" : "s"));
  }
  const VariationView& v = view.variations[static_cast<std::size_t>(k - 1)];
  if (v.outside) throw sound::DamagedSound("it starts at or beyond the end of the sound's data");
  try {
    // Damage noted in the view does not stop the attempt; the decoder raises its own error.
    // Earlier blocks may have gone to the WAV writer by then, and `Finish` is not reached.
    sound::StreamDecoder decoder(*bank.audio, v.begin, v.limit);
    sound::WavWriter wav(file, decoder.Format().rate, decoder.Format().channels);
    std::vector<std::int16_t> samples;
    while (decoder.Next(samples)) wav.Append(samples);
    wav.Finish();
  } catch (const sound::DamagedBlock& damage) {
    // The decoder is given one stream and cannot know which variation it is, so the number is
    // added here; other errors pass unchanged.
    throw sound::DamagedBlock(std::string(damage.what()) + " of variation " + std::to_string(k));
  }
}

namespace {

/// Decodes `v` block by block and measures it; nothing is set when it does not decode.
void MeasureVariation(ReadBank& bank, VariationView& v) {
  if (v.outside || v.summary.damage) return;
  try {
    sound::StreamDecoder decoder(*bank.audio, v.begin, v.limit);
    sound::LoudnessMeter meter(decoder.Format().rate, decoder.Format().channels);
    std::vector<std::int16_t> samples;
    while (decoder.Next(samples)) meter.Add(samples);
    // Assigned only after the last block, so a stream that fails partway leaves no loudness from
    // its first part.
    v.loudness = meter.Result();
  } catch (const sound::DamagedSound&) {
    // Damage that only decoding finds: no loudness; info shows the damage it knows.
  } catch (const sound::UnsupportedSound&) {
    // A codec drevbank does not decode: no loudness.
  }
}

}  // namespace

void MeasureVariations(ReadBank& bank, SoundView& view) {
  for (VariationView& v : view.variations) MeasureVariation(bank, v);
}

std::optional<double> SoundLoudness(ReadBank& bank, const SoundListing& listing) {
  // The default block walk is needed here, since the choice below compares sample counts.
  SoundView view = ViewSound(bank, listing, bank.shownIndex);
  VariationView* longest = nullptr;
  for (VariationView& v : view.variations) {
    if (v.outside || v.summary.damage) continue;
    // The strict comparison keeps the earlier of two equally long variations.
    if (!longest || v.summary.samples > longest->summary.samples) longest = &v;
  }
  if (!longest) return std::nullopt;
  MeasureVariation(bank, *longest);
  // Two levels can be empty: the measurement, when decoding failed, and `lufs` within it. A failed
  // decode does not fall back to the next longest.
  return longest->loudness ? longest->loudness->lufs : std::nullopt;
}

std::optional<double> CategoryMedianLoudness(ReadBank& bank, std::uint16_t code) {
  std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  std::erase_if(sounds, [&](const SoundListing& s) { return s.code != code; });
  // In the order of the data, so the audio bank is read forward.
  std::sort(sounds.begin(), sounds.end(), [](const SoundListing& a, const SoundListing& b) {
    return a.dataOffset < b.dataOffset;
  });
  std::vector<std::optional<double>> loudness;
  loudness.reserve(sounds.size());
  // Sounds without a loudness go in as empty entries, which are left to `MedianLoudness`.
  for (const SoundListing& s : sounds) loudness.push_back(SoundLoudness(bank, s));
  return sound::MedianLoudness(loudness);
}

std::string DamageText(const sound::DamagedSound& damage) {
  // A block's message is already a full clause, so it gets no prefix.
  if (dynamic_cast<const sound::DamagedBlock*>(&damage)) return damage.what();
  return std::string("its stream is damaged: ") + damage.what();
}

SoundView FindAndView(ReadBank& bank, std::uint16_t number, std::optional<std::uint16_t> code,
                      const std::string& shownIndex, StreamWalk walk) {
  FoundSound found = FindSound(bank.image.Entries(), number, code);
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  // The slot found among the index entries is used directly on the listings, which relies on
  // `ListSounds` giving one listing per entry in the same order.
  return ViewSound(bank, sounds[found.slot], shownIndex, walk);
}

}  // namespace drevbank
