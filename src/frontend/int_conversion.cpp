/*
 * Reads a number in one pass from left to right: blanks, sign, prefix, digits. The magnitude is
 * gathered unsigned in 64 bits and held to a limit chosen from base and sign, and the sign is
 * applied only at the end. The raising form wraps the flag form, so both accept the same texts.
 */
#include "frontend/int_conversion.h"

#include <string>

#include "platform/failure.h"

namespace frontend {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Conversion ConvertInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    // Both characters are needed for this prefix; a lone "0" stays a decimal digit.
    hex = true;
    i += 2;
  }
  // Magnitudes up to 2^32 - 1 for hexadecimal, 2^31 (negative) or 2^31 - 1 for decimal.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  // Captures by reference, so it reports the magnitude as it stands at the failure: "12abc" gives
  // value 12 and position 3.
  auto fail = [&](std::size_t at) {
    return Conversion{false, static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)),
                      at + 1};
  };
  for (; i < text.size(); ++i) {
    int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return fail(i);
    // The old magnitude fits in 32 bits, so this cannot overflow 64. For "2147483648" the last
    // step exceeds the limit and 214748364 is kept.
    std::uint64_t next = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (next > limit) return fail(i);
    magnitude = next;
    ++digits;
  }
  if (digits == 0) return fail(i);
  std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation wraps, so "-$10" becomes 0xFFFFFFF0, which is -16, and -2147483648 needs no
  // special case.
  if (negative) pattern = 0u - pattern;
  return Conversion{true, static_cast<std::int32_t>(pattern), 0};
}

std::int32_t ConvertIntegerOrFail(std::string_view text) {
  Conversion c = ConvertInteger(text);
  if (!c.ok) {
    throw platform::Failure("ConversionError",
                            "'" + std::string(text) + "' is not a valid integer value",
                            __builtin_return_address(0));
  }
  return c.value;
}

}  // namespace frontend
