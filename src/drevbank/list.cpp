// drevbank list: one row per sound of a bank, as text or JSON.
#include <algorithm>
#include <cstdio>

#include "bank/category_codes.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "drevbank/sound_view.h"
#include "platform/read_ahead_stream.h"

namespace drevbank {

using namespace drevmark;

int List(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  auto [edition, bank] = ReadRequested(files, request);
  std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  if (request.categoryCode) {
    std::erase_if(sounds, [&](const SoundListing& s) { return s.code != *request.categoryCode; });
  }
  const std::string& index = bank.shownIndex;
  const std::string audio = files.DisplayForm(bank.located.BankPath);
  const bool languages = edition.HasLanguages();
  // The audio bank is read in the order of the data, one stream header per variation.
  std::vector<SoundLength> lengths(sounds.size());
  std::vector<std::size_t> byData(sounds.size());
  for (std::size_t i = 0; i < byData.size(); ++i) byData[i] = i;
  std::stable_sort(byData.begin(), byData.end(), [&](std::size_t a, std::size_t b) {
    return sounds[a].dataOffset < sounds[b].dataOffset;
  });
  // The stream headers are read through one window as it moves along the bank.
  bank.audio = std::make_unique<ReadAheadStream>(std::move(bank.audio));
  for (std::size_t i : byData) lengths[i] = QuickLength(bank, sounds[i]);
  auto seconds = [](const SoundLength& length, const char* none) {
    if (!length.seconds) return std::string(none);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *length.seconds);
    return std::string(text);
  };
  if (request.json) {
    std::string json = "{\"edition\":" + std::to_string(edition.version) + ",\"bank\":\"" +
                       BankWord(*request.bank) + "\",\"lang\":" +
                       (languages && *request.bank == BankKind::PlayByPlay
                            ? JsonString(std::string(1, request.language))
                            : std::string("null")) +
                       ",\"index\":" + JsonString(index) + ",\"audio\":" + JsonString(audio) +
                       ",\"sounds\":[";
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      const SoundListing& s = sounds[i];
      json += i ? "," : "";
      json += "{\"category\":" + std::to_string(CategoryOf(s.code)) +
              ",\"code\":" + std::to_string(s.code) + ",\"number\":" + std::to_string(s.number) +
              ",\"header_offset\":" + std::to_string(s.headerOffset) +
              ",\"header_size\":" + std::to_string(s.headerSize) +
              ",\"format\":" + (s.format ? std::to_string(*s.format) : "null") +
              ",\"data_offset\":" + std::to_string(s.dataOffset) +
              ",\"data_size\":" + std::to_string(s.dataSize) + ",\"variations\":" +
              (lengths[i].variations ? std::to_string(*lengths[i].variations) : "null") +
              ",\"seconds\":" + seconds(lengths[i], "null") + "}";
    }
    json += "]}";
    out.Line(json);
    return kExitSuccess;
  }
  std::string language = "";
  if (languages && *request.bank == BankKind::PlayByPlay) {
    language = std::string(", language ") + request.language;
  }
  out.Line("NHL " + std::to_string(edition.version) + ", " + BankName(*request.bank) + " bank" +
           language + ", " + index + ", " + Counted(sounds.size(), "sound"));
  out.Line("category  number  header  format  data offset   data size  variations  seconds");
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const SoundListing& s = sounds[i];
    char row[160];
    std::snprintf(row, sizeof row, "%8d  %6u  %6u  %6s  %11u  %10llu  %10s  %7s",
                  CategoryOf(s.code), unsigned{s.number}, unsigned{s.headerSize},
                  s.format ? Hex16(*s.format).c_str() : "-", unsigned{s.dataOffset},
                  static_cast<unsigned long long>(s.dataSize),
                  lengths[i].variations ? std::to_string(*lengths[i].variations).c_str() : "-",
                  seconds(lengths[i], "-").c_str());
    out.Line(row);
  }
  return kExitSuccess;
}

}  // namespace drevbank
