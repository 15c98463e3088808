#include "drevbank/output.h"

#include <cstdio>

namespace drevbank {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string DiskFullText(const platform::DiskFull& full, const platform::FileSystem& files,
                         bool allOrNothing) {
  return platform::DiskFullSentence(files.DisplayForm(full.File())) +
         (allOrNothing ? "; nothing was changed" : "");
}

}  // namespace drevbank
