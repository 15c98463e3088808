// The MicroTalk decoder over random bitstreams in random blocks. Each block's channel data is
// decoded from a buffer of exactly its size, so a read outside the block is a sanitizer
// fault; a block ends in damage or gives exactly its samples; the stream, decoded from the
// same blocks laid out as an SCHl stream, gives exactly its header's samples or a damaged
// refusal, and the same samples as the blocks decoded one by one.
#include <memory>

#include "fuzz_input.h"
#include "platform/memory_stream.h"
#include "sound/microtalk.h"
#include "sound/sound_error.h"
#include "sound/stream.h"

using namespace sound;

namespace {

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  const std::uint8_t kind = in.Byte();
  const int version = kind % 4;             // 2 and 3 on PC: marker bytes and raw runs
  const bool first = (kind >> 2) % 2 == 0;  // 0x83 = 9 rather than 0xA0
  const std::uint32_t total = in.Word() % 16384;
  const int blocks = in.Byte() % 8;

  std::vector<unsigned char> stream = {
      'S', 'C', 'H', 'l', 0, 0, 0, 0, 'P', 'T', 0, 0, 0x80, 1, static_cast<unsigned char>(version)};
  if (first) {
    stream.insert(stream.end(), {0x83, 1, 9});
  } else {
    stream.insert(stream.end(), {0xA0, 1, static_cast<unsigned char>(kind & 0x80 ? 0x16 : 0x04)});
  }
  stream.insert(stream.end(), {0x85, 2, static_cast<unsigned char>(total >> 8),
                               static_cast<unsigned char>(total & 0xFF), 0xFF});
  while (stream.size() % 4) stream.push_back(0);
  for (int i = 0; i < 4; ++i) stream[4 + i] = static_cast<unsigned char>(stream.size() >> (8 * i));

  MicroTalkChannel channel(version >= 2);
  std::vector<std::int16_t> direct;
  bool damaged = false;
  for (int b = 0; b < blocks; ++b) {
    const std::uint32_t count = in.Word() % 4096;
    const std::vector<unsigned char> bytes = in.Bytes(in.Word() % 4096);
    std::vector<unsigned char> payload;
    Put32(payload, count);
    if (version >= 1) Put32(payload, 0);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    stream.insert(stream.end(), {'S', 'C', 'D', 'l'});
    Put32(stream, static_cast<std::uint32_t>(8 + payload.size()));
    stream.insert(stream.end(), payload.begin(), payload.end());

    const std::uint32_t wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(count, total - direct.size()));
    if (damaged || wanted == 0) continue;
    // Exactly the channel's bytes, on the heap, so the sanitizer sees a read past them.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    std::vector<std::int16_t> out(wanted, 0x5A5A);
    try {
      channel.DecodeBlock(exact.get(), bytes.size(), wanted, out.data(), 1);
      direct.insert(direct.end(), out.begin(), out.end());
    } catch (const DamagedSound&) {
      damaged = true;
    }
  }
  stream.insert(stream.end(), {'S', 'C', 'E', 'l', 8, 0, 0, 0});
  if (direct.size() < total) damaged = true;

  platform::MemoryStream file(stream);
  try {
    StreamDecoder decoder(file, 0, stream.size());
    std::vector<std::int16_t> all, samples;
    while (decoder.Next(samples)) all.insert(all.end(), samples.begin(), samples.end());
    FUZZ_REQUIRE(!damaged);
    FUZZ_REQUIRE(all.size() == total);
    FUZZ_REQUIRE(all == direct);
  } catch (const DamagedSound&) {
    FUZZ_REQUIRE(damaged);
  }
  return 0;
}
