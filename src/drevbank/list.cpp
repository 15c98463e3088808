// drevbank list: one row per sound of a bank, as text or JSON.
#include "drevbank/list.h"

#include <algorithm>
#include <cstdio>

#include "bank/category_codes.h"
#include "drevbank/bank_names.h"
#include "drevbank/commands.h"
#include "drevbank/requested_bank.h"
#include "drevbank/sound_view.h"
#include "platform/read_ahead_stream.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// A length's seconds with three decimals, or `none`.
std::string SecondsText(const SoundLength& length, const char* none) {
  // No length is told apart from a length of zero, which gives "0.000".
  if (!length.seconds) return std::string(none);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", *length.seconds);
  return std::string(text);
}

}  // namespace

// Lists the sounds, filters them by category, then finds each one's length. `sounds` and `lengths`
// run in parallel, and both renderers pair them by index.
BankList ListBank(const BankRequest& request, Platform& platform) {
  BankList list;
  ReadBank bank = ReadShown(platform.files, request, list.bank);
  list.sounds = ListSounds(bank.image, bank.audio->Size());
  std::vector<SoundListing>& sounds = list.sounds;
  if (request.categoryCode) {
    // Filtering comes before `lengths` is sized and filled, so the two vectors match and no stream
    // header is read for a sound left out.
    std::erase_if(sounds, [&](const SoundListing& s) { return s.code != *request.categoryCode; });
  }
  // The audio bank is read in the order of the data, one stream header per variation.
  list.lengths.resize(sounds.size());
  // Holds indices into `sounds`, so that the reading order can change while the listing keeps its
  // own. With data at 900, 100 and 500 it becomes 1, 2, 0.
  std::vector<std::size_t> byData(sounds.size());
  for (std::size_t i = 0; i < byData.size(); ++i) byData[i] = i;
  // Sounds that share a data offset stay in listing order, because the sort is stable.
  std::stable_sort(byData.begin(), byData.end(), [&](std::size_t a, std::size_t b) {
    return sounds[a].dataOffset < sounds[b].dataOffset;
  });
  // The stream headers are read through one window as it moves along the bank.
  bank.audio = std::make_unique<ReadAheadStream>(std::move(bank.audio));
  // The result goes to the sound's own slot, not to the next one, which keeps `lengths[i]` with
  // `sounds[i]` whatever the order of reading.
  for (std::size_t i : byData) list.lengths[i] = QuickLength(bank, sounds[i]);
  return list;
}

std::string RenderJson(const BankList& list) {
  JsonWriter json;
  json.BeginObject();
  WriteEditionBankLanguage(json, list.bank);
  json.Member("index", list.bank.index).Member("audio", list.bank.audio);
  json.Key("sounds").BeginArray();
  for (std::size_t i = 0; i < list.sounds.size(); ++i) {
    const SoundListing& s = list.sounds[i];
    const SoundLength& length = list.lengths[i];
    json.BeginObject().Member("category", CategoryOf(s.code)).Member("code", s.code);
    json.Member("number", s.number).Member("header_offset", s.headerOffset);
    json.Member("header_size", s.headerSize).Member("format", s.format);
    json.Member("data_offset", s.dataOffset).Member("data_size", s.dataSize);
    json.Member("variations", length.variations);
    // Written as a literal so that the number stays unquoted and a missing length becomes a bare
    // `null`.
    json.Key("seconds").Literal(SecondsText(length, "null")).EndObject();
  }
  json.EndArray().EndObject();
  return json.Text();
}

void RenderText(const BankList& list, Output& out) {
  const ShownBank& bank = list.bank;
  // Stays empty for a bank without a language, so the title has no gap or stray comma.
  std::string language = "";
  if (bank.language) language = std::string(", language ") + *bank.language;
  out.Line("NHL " + std::to_string(bank.edition) + ", " + BankName(bank.kind) + " bank" + language +
           ", " + bank.index + ", " + Counted(list.sounds.size(), "sound"));
  out.Line("category  number  header  format  data offset   data size  variations  seconds");
  for (std::size_t i = 0; i < list.sounds.size(); ++i) {
    const SoundListing& s = list.sounds[i];
    const SoundLength& length = list.lengths[i];
    char row[160];
    // The strings behind the `c_str()` calls are temporaries that live until this whole statement
    // ends, so the call must not be split up. The braces in `unsigned{...}` refuse to compile if a
    // field becomes too wide for it.
    std::snprintf(row, sizeof row, "%8d  %6u  %6u  %6s  %11u  %10llu  %10s  %7s",
                  CategoryOf(s.code), unsigned{s.number}, unsigned{s.headerSize},
                  s.format ? Hex16(*s.format).c_str() : "-", unsigned{s.dataOffset},
                  static_cast<unsigned long long>(s.dataSize),
                  length.variations ? std::to_string(*length.variations).c_str() : "-",
                  SecondsText(length, "-").c_str());
    out.Line(row);
  }
}

// The whole list is built before `Render` starts, so a failure while reading leaves no partial
// table.
int List(const BankRequest& request, const RunOptions& options, Platform& platform, Output& out) {
  Render(ListBank(request, platform), options, out);
  return kExitSuccess;
}

}  // namespace drevbank
