// The integer conversion on any text: never a crash, and what converts reads back the same.
#include <string>

#include "frontend/int_conversion.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  frontend::Conversion c = frontend::ConvertInteger(text);
  if (c.ok) {
    FUZZ_REQUIRE(frontend::ConvertInteger(std::to_string(c.value)).value == c.value);
    FUZZ_REQUIRE(c.errorPosition == 0);
  } else {
    FUZZ_REQUIRE(c.errorPosition >= 1 && c.errorPosition <= text.size() + 1);
  }
  return 0;
}
