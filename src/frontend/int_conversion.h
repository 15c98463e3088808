/// The conversion of command-line numbers to signed 32-bit integers: leading blanks, at
/// most one sign, then decimal digits or hexadecimal digits after "$", "x", "X", "0x" or
/// "0X", and nothing after the digits. A decimal number must fit in 32 bits; a hexadecimal
/// one may be any 32-bit pattern, which a sign negates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frontend {

struct Conversion {
  bool ok = false;
  /// The number; on failure the value of the digits read before the failing character,
  /// without their sign (0 when there were none).
  std::int32_t value = 0;
  /// On failure the 1-based position of the first character that could not be taken.
  std::size_t errorPosition = 0;
};

/// The flag form: reports failure instead of raising it.
Conversion ConvertInteger(std::string_view text);

/// The failing form: the number, or a "ConversionError" failure with the message
/// "'<text>' is not a valid integer value".
std::int32_t ConvertIntegerOrFail(std::string_view text);

}  // namespace frontend
