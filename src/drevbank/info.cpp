// drevbank info: what a sound holds — its group header's fields and, per variation, the
// stream's codec, version, channels, rate, length and size, and its loudness and peak from
// its decoded samples — as text or JSON.
#include "drevbank/info.h"

#include <cstdio>

#include "bank/category_codes.h"
#include "drevbank/bank_names.h"
#include "drevbank/commands.h"
#include "drevbank/requested_bank.h"
#include "drevbank/sound_view.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

// Two lowercase digits per byte, with the leading zero kept: the bytes 0a ff give "0aff", and no
// bytes give an empty string. The third character of `two` holds the terminating null.
std::string HexBytes(const std::vector<unsigned char>& bytes) {
  std::string text;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// The cast makes the division a floating one: 48000 samples at 32000 Hz give "1.500", not 1. A
// rate of 0 gives "0.000" instead of dividing by it.
std::string Seconds(std::uint64_t samples, std::uint32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rate ? static_cast<double>(samples) / rate : 0.0);
  return text;
}

/// Whether a variation's stream header was read: its fields mean something.
bool HasStream(const VariationView& v) { return !v.outside && v.summary.streamBytes > 0; }

/// A level to a tenth, or `none`.
std::string LevelOr(const std::optional<double>& level, const char* none) {
  // Tests whether a level is there, not its value, so a level of 0.0 is written as a level.
  return level ? LevelText(*level) : std::string(none);
}

/// A variation as JSON: its stream's fields `null` where its stream header was not read, its
/// MicroTalk frame payload in kbit/s to a tenth (`null` for any other codec), its loudness
/// {"lufs", "peak_dbfs", "full_scale_samples"} (the first null when silent, the second when
/// every sample is 0; null when it does not decode).
void WriteVariation(JsonWriter& json, const VariationView& v) {
  // The format is bound whether or not a header was read, so each use of it below must stay behind
  // `stream`.
  const sound::StreamFormat& f = v.summary.format;
  const bool stream = HasStream(v);
  json.BeginObject().Member("index", v.index).Member("offset", v.offset);
  json.Member("parameters", HexBytes(v.parameters));
  // Both arms become one optional type, which selects the `Member` overload that writes `null`.
  // The keys therefore stay the same for every variation, with or without a stream.
  json.Member("codec", stream ? std::optional<std::string>(sound::CodecName(f)) : std::nullopt);
  json.Member("version", stream ? std::optional(f.version) : std::nullopt);
  json.Member("channels", stream ? std::optional(f.channels) : std::nullopt);
  json.Member("rate", stream ? std::optional(f.rate) : std::nullopt);
  json.Member("samples", stream ? std::optional(v.summary.samples) : std::nullopt);
  // Goes through `Literal` so that the three decimals survive and the value stays an unquoted
  // number.
  json.Key("seconds").Literal(stream ? Seconds(v.summary.samples, f.rate) : "null");
  json.Member("stream_bytes", stream ? std::optional(v.summary.streamBytes) : std::nullopt);
  // Depends on `kbits` alone and not on `stream`.
  json.Key("kbits").Literal(v.kbits ? KbitsText(*v.kbits) : "null");
  json.Key("loudness");
  if (const std::optional<sound::Loudness>& loudness = v.loudness) {
    json.BeginObject().Key("lufs").Literal(LevelOr(loudness->lufs, "null"));
    json.Key("peak_dbfs").Literal(LevelOr(loudness->peakDbfs, "null"));
    json.Member("full_scale_samples", loudness->fullScaleSamples).EndObject();
  } else {
    json.Null();
  }
  json.EndObject();
}

}  // namespace

// The order is fixed: `ReadShown` supplies the bank that both later steps take, and
// `MeasureVariations` works on the variations of the view that `FindAndView` returned. The bank is
// local, so only `info` outlives the call.
SoundInfo InfoOf(const SoundRequest& request, Platform& platform) {
  SoundInfo info;
  ReadBank bank = ReadShown(platform.files, request, info.bank);
  info.view = FindAndView(bank, request.number, request.categoryCode, bank.shownIndex);
  MeasureVariations(bank, info.view);
  return info;
}

std::string RenderJson(const SoundInfo& info) {
  const SoundView& view = info.view;
  const SoundListing& s = view.listing;
  JsonWriter json;
  json.BeginObject();
  WriteEditionBankLanguage(json, info.bank);
  // The writer is left waiting for the value of "header", so each branch below must write exactly
  // one value: an object or `null`.
  json.Member("category", CategoryOf(s.code)).Member("number", s.number).Key("header");
  if (view.group) {
    const sound::GroupHeader& g = *view.group;
    json.BeginObject().Member("group_tag", g.formatTag).Member("number", g.headerId);
    json.Member("parameter_bytes", g.ParameterCount()).Member("variations", g.variations.size());
    json.Member("pick_count", g.pickCount).Member("unit", g.Unit());
    json.Member("data_units", g.dataUnits).EndObject();
  } else {
    json.Null();
  }
  json.Key("variations").BeginArray();
  // Written even when the header is `null`, so "variations" is always an array, if perhaps an
  // empty one.
  for (const VariationView& variation : view.variations) WriteVariation(json, variation);
  json.EndArray().EndObject();
  return json.Text();
}

// Writes a line for the sound, one for its group header and then a table of variations. Unlike the
// JSON, it stops after the second line when there is no group header, so no table follows.
void RenderText(const SoundInfo& info, Output& out) {
  const SoundView& view = info.view;
  const SoundListing& s = view.listing;
  out.Line("sound " + std::to_string(s.number) + " (" + CategoryText(s.code) + ") of " +
           info.bank.index + ": " + std::to_string(s.headerSize) + "-byte header, " +
           std::to_string(s.dataSize) + " bytes of data at " + std::to_string(s.dataOffset) +
           " in " + info.bank.audio);
  if (!view.group) {
    // The stored format may itself be missing, and "-" then takes its place.
    out.Line("its stored header (format " + (s.format ? Hex16(*s.format) : std::string("-")) +
             ") is not a sound group header drevbank recognises");
    return;
  }
  const sound::GroupHeader& g = *view.group;
  out.Line("group tag " + Hex16(g.formatTag) + ", number " + std::to_string(g.headerId) +
           ", parameter bytes " + std::to_string(g.ParameterCount()) + ", variations " +
           std::to_string(g.variations.size()) + ", pick count " + std::to_string(g.pickCount) +
           ", unit " + std::to_string(g.Unit()) + " bytes, data " + std::to_string(g.dataUnits) +
           " units");
  // The titles line up with the widths in the row format below: "variation" is 9 wide like `%9d`,
  // and "peak dBFS" 9 wide like `%9s`. A column changed in one must be changed in the other.
  out.Line(
      "variation    offset  parameters  codec         version  channels   rate    samples"
      "  seconds  stream bytes    LUFS  peak dBFS");
  for (const VariationView& v : view.variations) {
    const sound::StreamFormat& f = v.summary.format;
    char row[256];
    if (HasStream(v)) {
      // A stream that does not decode has "-" for both; a silent one "silent".
      const std::string lufs = v.loudness ? LevelOr(v.loudness->lufs, "silent") : "-";
      // "-" has two causes here: the stream did not decode, or it did but every sample is 0 and
      // there is no peak. The LUFS column tells them apart, with "silent" for the second.
      const std::string peak = v.loudness ? LevelOr(v.loudness->peakDbfs, "-") : "-";
      // The widths are minimums, so a longer value pushes the columns after it to the right. The
      // casts give `%llu` exactly the type it expects.
      std::snprintf(
          row, sizeof row, "%9d  %8llu  %-10s  %-12s  %7d  %8d  %5u  %9llu  %7s  %12llu  %6s  %9s",
          v.index, static_cast<unsigned long long>(v.offset), HexBytes(v.parameters).c_str(),
          sound::CodecName(f).c_str(), f.version, f.channels, f.rate,
          static_cast<unsigned long long>(v.summary.samples),
          Seconds(v.summary.samples, f.rate).c_str(),
          static_cast<unsigned long long>(v.summary.streamBytes), lufs.c_str(), peak.c_str());
    } else {
      // Without a stream header the row ends at the codec column with "-", since the format's
      // fields mean nothing.
      std::snprintf(row, sizeof row, "%9d  %8llu  %-10s  -", v.index,
                    static_cast<unsigned long long>(v.offset), HexBytes(v.parameters).c_str());
    }
    out.Line(row);
    // The rate and the damage get lines of their own below the row, and either can appear
    // whichever form the row took.
    if (v.kbits) {
      std::snprintf(row, sizeof row, "  variation %d: MicroTalk frames at %.1f kbit/s", v.index,
                    *v.kbits);
      out.Line(row);
    }
    if (v.summary.damage)
      out.Line("  variation " + std::to_string(v.index) + ": " + *v.summary.damage);
  }
}

// `InfoOf` finishes before `Render` is entered, so an exception while reading or measuring leaves
// nothing written to `out`.
int Info(const SoundRequest& request, const RunOptions& options, Platform& platform, Output& out) {
  Render(InfoOf(request, platform), options, out);
  return kExitSuccess;
}

}  // namespace drevbank
