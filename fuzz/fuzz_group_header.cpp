// The group header reader on any bytes: a recognised header writes back to the bytes it was
// read from (the data units little-endian), and a new header made from it is recognised.
#include <algorithm>

#include "fuzz_input.h"
#include "sound/group_header.h"
#include "sound/sound_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint32_t dataLength = in.Word() * 97u;
  const std::vector<unsigned char> bytes = in.Rest();
  std::optional<sound::GroupHeader> header = sound::ReadGroupHeader(bytes, dataLength);
  if (!header) return 0;
  FUZZ_REQUIRE(header->Size() <= bytes.size());
  std::vector<unsigned char> written = sound::WriteGroupHeader(*header);
  FUZZ_REQUIRE(written.size() == header->Size());
  // Only the data units may differ: read big-endian, written little-endian.
  std::vector<unsigned char> original(bytes.begin(), bytes.begin() + header->Size());
  written[8] = original[8], written[9] = original[9];
  FUZZ_REQUIRE(written == original);
  try {
    const sound::GroupHeader made = sound::NewGroupHeader(*header, dataLength);
    const auto again = sound::ReadGroupHeader(sound::WriteGroupHeader(made));
    FUZZ_REQUIRE(again && again->variations.size() == 1 && again->dataUnits == made.dataUnits);
    FUZZ_REQUIRE(std::uint64_t{made.dataUnits} * made.Unit() >= dataLength);
  } catch (const sound::BadWav&) {
  }
  return 0;
}
