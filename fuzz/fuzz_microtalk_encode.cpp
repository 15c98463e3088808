// The MicroTalk encoder over random PCM: a variant, a frame budget within its range, a rate,
// a level, a length (up to a few frames past a block) and the samples, scaled. Every stream
// it writes decodes in our decoder without damage to exactly the input's length and to the
// samples the encoder tracked.
#include "fuzz_input.h"
#include "platform/memory_stream.h"
#include "sound/microtalk_encoder.h"
#include "sound/sound_error.h"
#include "sound/stream.h"
#include "sound/stream_writer.h"

using namespace sound;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint8_t kind = in.Byte();
  const MicroTalkVariant variant =
      kind & 1 ? MicroTalkVariant::FiveToOne : MicroTalkVariant::TenToOne;
  const MicroTalkBitRange range = MicroTalkFrameBitRange(variant);
  const int frameBits = range.low + in.Word() % (range.high - range.low + 1);
  const std::uint32_t rate = 8000 + in.Word() % 40001;
  const int shift = in.Byte() % 16;  // the level: samples scaled down by 2^shift
  const std::size_t length = in.Word() % 6000;
  std::vector<std::int16_t> samples(length);
  for (std::size_t i = 0; i < length; ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::int16_t>(in.Word()) >> shift);

  MicroTalkTrack track;
  std::vector<unsigned char> stream =
      EncodeMicroTalkStream(samples, rate, variant, frameBits, platform::NoProgress(), &track);
  const std::size_t bytes = stream.size();
  platform::MemoryStream file(std::move(stream));
  std::vector<std::int16_t> decoded, block;
  try {
    StreamDecoder decoder(file, 0, bytes);
    while (decoder.Next(block)) decoded.insert(decoded.end(), block.begin(), block.end());
  } catch (const DamagedSound&) {
    FUZZ_REQUIRE(!"a stream the encoder wrote is damaged");
  }
  FUZZ_REQUIRE(decoded.size() == length);
  FUZZ_REQUIRE(decoded == track.decoded);
  return 0;
}
