// drevbank info: what a sound holds — its group header's fields and, per variation, the
// stream's codec, version, channels, rate, length and size, and its loudness and peak from
// its decoded samples — as text or JSON.
#include <cstdio>

#include "bank/category_codes.h"
#include "drevbank/bank_names.h"
#include "drevbank/commands.h"
#include "drevbank/requested_bank.h"
#include "drevbank/results.h"
#include "drevbank/sound_view.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

std::string HexBytes(const std::vector<unsigned char>& bytes) {
  std::string text;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

std::string Seconds(std::uint64_t samples, std::uint32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rate ? static_cast<double>(samples) / rate : 0.0);
  return text;
}

/// Whether a variation's stream header was read: its fields mean something.
bool HasStream(const VariationView& v) { return !v.outside && v.summary.streamBytes > 0; }

/// A MicroTalk stream's frame payload in kbit/s, to a tenth; null for any other codec.
std::string Kbits(const std::optional<double>& kbits) { return kbits ? KbitsText(*kbits) : "null"; }

/// A level to a tenth, or `none`.
std::string LevelOr(const std::optional<double>& level, const char* none) {
  return level ? LevelText(*level) : std::string(none);
}

/// A variation's loudness: {"lufs", "peak_dbfs", "full_scale_samples"}, the first null when
/// silent, the second when every sample is 0; null when it does not decode.
std::string LoudnessJson(const std::optional<sound::Loudness>& loudness) {
  if (!loudness) return "null";
  return "{\"lufs\":" + LevelOr(loudness->lufs, "null") +
         ",\"peak_dbfs\":" + LevelOr(loudness->peakDbfs, "null") +
         ",\"full_scale_samples\":" + std::to_string(loudness->fullScaleSamples) + "}";
}

std::string VariationJson(const VariationView& v) {
  const sound::StreamFormat& f = v.summary.format;
  const bool stream = HasStream(v);
  auto field = [&](const std::string& value) { return stream ? value : std::string("null"); };
  return "{\"index\":" + std::to_string(v.index) + ",\"offset\":" + std::to_string(v.offset) +
         ",\"parameters\":" + JsonString(HexBytes(v.parameters)) +
         ",\"codec\":" + field(JsonString(sound::CodecName(f))) +
         ",\"version\":" + field(std::to_string(f.version)) +
         ",\"channels\":" + field(std::to_string(f.channels)) +
         ",\"rate\":" + field(std::to_string(f.rate)) +
         ",\"samples\":" + field(std::to_string(v.summary.samples)) +
         ",\"seconds\":" + field(Seconds(v.summary.samples, f.rate)) +
         ",\"stream_bytes\":" + field(std::to_string(v.summary.streamBytes)) +
         ",\"kbits\":" + Kbits(v.kbits) + ",\"loudness\":" + LoudnessJson(v.loudness) + "}";
}

}  // namespace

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
  std::string json = "{" + EditionBankLanguageJson(info.bank) +
                     ",\"category\":" + std::to_string(CategoryOf(s.code)) +
                     ",\"number\":" + std::to_string(s.number) + ",\"header\":";
  if (view.group) {
    const sound::GroupHeader& g = *view.group;
    json += "{\"group_tag\":" + std::to_string(g.formatTag) +
            ",\"number\":" + std::to_string(g.headerId) +
            ",\"parameter_bytes\":" + std::to_string(g.ParameterCount()) +
            ",\"variations\":" + std::to_string(g.variations.size()) +
            ",\"pick_count\":" + std::to_string(g.pickCount) +
            ",\"unit\":" + std::to_string(g.Unit()) +
            ",\"data_units\":" + std::to_string(g.dataUnits) + "}";
  } else {
    json += "null";
  }
  json += ",\"variations\":[";
  for (std::size_t i = 0; i < view.variations.size(); ++i) {
    json += i ? "," : "";
    json += VariationJson(view.variations[i]);
  }
  return json + "]}";
}

void RenderText(const SoundInfo& info, Output& out) {
  const SoundView& view = info.view;
  const SoundListing& s = view.listing;
  out.Line("sound " + std::to_string(s.number) + " (" + CategoryText(s.code) + ") of " +
           info.bank.index + ": " + std::to_string(s.headerSize) + "-byte header, " +
           std::to_string(s.dataSize) + " bytes of data at " + std::to_string(s.dataOffset) +
           " in " + info.bank.audio);
  if (!view.group) {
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
  out.Line(
      "variation    offset  parameters  codec         version  channels   rate    samples"
      "  seconds  stream bytes    LUFS  peak dBFS");
  for (const VariationView& v : view.variations) {
    const sound::StreamFormat& f = v.summary.format;
    char row[256];
    if (HasStream(v)) {
      // A stream that does not decode has "-" for both; a silent one "silent".
      const std::string lufs = v.loudness ? LevelOr(v.loudness->lufs, "silent") : "-";
      const std::string peak = v.loudness ? LevelOr(v.loudness->peakDbfs, "-") : "-";
      std::snprintf(
          row, sizeof row, "%9d  %8llu  %-10s  %-12s  %7d  %8d  %5u  %9llu  %7s  %12llu  %6s  %9s",
          v.index, static_cast<unsigned long long>(v.offset), HexBytes(v.parameters).c_str(),
          sound::CodecName(f).c_str(), f.version, f.channels, f.rate,
          static_cast<unsigned long long>(v.summary.samples),
          Seconds(v.summary.samples, f.rate).c_str(),
          static_cast<unsigned long long>(v.summary.streamBytes), lufs.c_str(), peak.c_str());
    } else {
      std::snprintf(row, sizeof row, "%9d  %8llu  %-10s  -", v.index,
                    static_cast<unsigned long long>(v.offset), HexBytes(v.parameters).c_str());
    }
    out.Line(row);
    if (v.kbits) {
      std::snprintf(row, sizeof row, "  variation %d: MicroTalk frames at %.1f kbit/s", v.index,
                    *v.kbits);
      out.Line(row);
    }
    if (v.summary.damage)
      out.Line("  variation " + std::to_string(v.index) + ": " + *v.summary.damage);
  }
}

int Info(const Request& request, Platform& platform, Output& out) {
  Render(InfoOf(SoundRequestOf(request), platform), request, out);
  return kExitSuccess;
}

}  // namespace drevbank
