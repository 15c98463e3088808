// The WAV reader on any bytes: a recording or a refusal that names the file, and a
// recording's samples fit its channels and the 16-bit range after conversion.
#include <string>

#include "fuzz_input.h"
#include "sound/sound_error.h"
#include "sound/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  try {
    const sound::Recording r = sound::ReadWav(bytes, "fuzz.wav");
    FUZZ_REQUIRE(r.channels >= 1 && r.Frames() >= 1);
    FUZZ_REQUIRE(r.samples.size() == r.Frames() * r.channels);
    FUZZ_REQUIRE(r.rate >= 8000 && r.rate <= 192000);
    const std::vector<float> mono = sound::MixDown(r);
    FUZZ_REQUIRE(mono.size() == r.Frames());
    sound::ToPcm16(mono);
  } catch (const sound::BadWav& e) {
    FUZZ_REQUIRE(std::string(e.what()).rfind("fuzz.wav: ", 0) == 0);
  }
  return 0;
}
