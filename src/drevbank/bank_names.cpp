/*
 * Turns bank kinds, category codes and numbers into the short texts the commands print, each from
 * its arguments alone and with no state kept between calls.
 */
#include "drevbank/bank_names.h"

#include <cstdio>

#include "bank/index_format.h"

namespace drevbank {

using namespace bank;

const char* BankWord(BankKind bank) { return bank == BankKind::PlayByPlay ? "pbp" : "rink"; }

const char* BankName(BankKind bank) {
  return bank == BankKind::PlayByPlay ? "play-by-play" : "rink-speech";
}

std::string CategoryText(std::uint16_t code) {
  return "category " + std::to_string(CategoryOf(code));
}

std::string Hex16(std::uint16_t value) {
  // Four hexadecimal digits hold any 16-bit value, so "0x", the digits and the terminator take
  // seven of the eight bytes; 0x1F gives "0x001F".
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

namespace {

std::string Tenths(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

std::string KbitsText(double kbits) { return Tenths(kbits); }

std::string LevelText(double level) { return Tenths(level); }

std::string WithNote(const std::string& line, const std::string& note) {
  if (note.empty()) return line;
  if (line.empty()) return note;
  return line + "; " + note;
}

}  // namespace drevbank
