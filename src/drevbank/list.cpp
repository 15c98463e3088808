// drevbank list: one row per sound of a bank, as text or JSON.
#include <algorithm>
#include <cstdio>

#include "bank/category_codes.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"

namespace drevbank {

using namespace drevmark;

int List(const Request& request, Platform& platform, Output& out) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  ReadBank bank = Read(files, edition, *request.bank, request.language);
  std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  if (request.categoryCode) {
    std::erase_if(sounds, [&](const SoundListing& s) { return s.code != *request.categoryCode; });
  }
  const std::string index = IndexShown(files, edition.version, bank.located);
  const std::string audio = files.DisplayForm(bank.located.BankPath);
  const bool languages = edition.version == 2002;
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
              ",\"data_size\":" + std::to_string(s.dataSize) + "}";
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
           language + ", " + index + ", " + std::to_string(sounds.size()) + " sounds");
  out.Line("category  number  header  format  data offset   data size");
  for (const SoundListing& s : sounds) {
    char row[128];
    std::snprintf(row, sizeof row, "%8d  %6u  %6u  %6s  %11u  %10llu", CategoryOf(s.code),
                  unsigned{s.number}, unsigned{s.headerSize},
                  s.format ? Hex16(*s.format).c_str() : "-", unsigned{s.dataOffset},
                  static_cast<unsigned long long>(s.dataSize));
    out.Line(row);
  }
  return kExitSuccess;
}

}  // namespace drevbank
