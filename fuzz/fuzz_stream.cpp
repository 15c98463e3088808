// Summary and decoding of any stream bytes: damage is reported as damage, never a crash or
// a hang, and a decode that completes gives the samples the summary counted.
#include "fuzz_input.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream.h"

using namespace sound;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint16_t cut = in.Word();  // bytes taken off the end as the limit
  platform::MemoryStream file(in.Rest());
  const std::uint64_t limit = file.Size() - std::min<std::uint64_t>(cut % 64, file.Size());
  const StreamSummary summary = SummarizeStream(file, 0, limit);
  FUZZ_REQUIRE(summary.streamBytes <= limit);
  try {
    StreamDecoder decoder(file, 0, limit);
    std::vector<std::int16_t> samples;
    std::uint64_t total = 0;
    while (decoder.Next(samples)) {
      FUZZ_REQUIRE(!samples.empty());
      FUZZ_REQUIRE(samples.size() % decoder.Format().channels == 0);
      total += samples.size() / decoder.Format().channels;
    }
    // A complete decode found no damage the summary reports.
    FUZZ_REQUIRE(!summary.damage);
    FUZZ_REQUIRE(total == summary.samples);
  } catch (const DamagedSound&) {
  } catch (const UnsupportedSound&) {
    FUZZ_REQUIRE(summary.format.codec != Codec::Pcm16 && summary.format.codec != Codec::Pcm8);
  }
  return 0;
}
