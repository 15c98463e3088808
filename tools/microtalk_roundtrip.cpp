// Encodes a WAV as a MicroTalk stream, decodes the stream with the project's decoder and
// writes the decoded WAV: what the corpus test and the benchmark measure. Prints one line,
// "frame_bits N samples M seconds S", S the encoding's time. Fails when the decoder's output
// differs from what the encoder tracked or from the input's length.
//   drevmark-microtalk-roundtrip IN.wav microtalk|microtalk-5 KBITS OUT.wav [STREAM]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/memory_stream.h"
#include "sound/microtalk_encoder.h"
#include "sound/stream.h"
#include "sound/stream_writer.h"
#include "sound/wav.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s IN.wav microtalk|microtalk-5 KBITS OUT.wav [STREAM]\n",
                 argv[0]);
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
    const sound::Recording recording = sound::ReadWav(bytes, argv[1]);
    const std::vector<std::int16_t> pcm = sound::ToPcm16(sound::MixDown(recording));
    const std::string codec = argv[2];
    const auto variant = codec == "microtalk-5" ? sound::MicroTalkVariant::FiveToOne
                                                : sound::MicroTalkVariant::TenToOne;
    const int frameBits = sound::MicroTalkFrameBits(variant, std::stod(argv[3]), recording.rate);
    sound::MicroTalkTrack track;
    const auto start = std::chrono::steady_clock::now();
    std::vector<unsigned char> stream = sound::EncodeMicroTalkStream(
        pcm, recording.rate, variant, frameBits, platform::NoProgress(), &track);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (argc > 5) {
      std::ofstream(argv[5], std::ios::binary)
          .write(reinterpret_cast<const char*>(stream.data()),
                 static_cast<std::streamsize>(stream.size()));
    }
    const std::size_t size = stream.size();
    platform::MemoryStream file(std::move(stream));
    sound::StreamDecoder decoder(file, 0, size);
    std::vector<std::int16_t> decoded, block;
    while (decoder.Next(block)) decoded.insert(decoded.end(), block.begin(), block.end());
    if (decoded.size() != pcm.size() || decoded != track.decoded) {
      std::fprintf(stderr, "%s: the decoder's output differs from the encoder's\n", argv[1]);
      return 1;
    }
    platform::MemoryStream out;
    sound::WavWriter writer(out, recording.rate, 1);
    writer.Append(decoded);
    writer.Finish();
    const auto& content = out.Bytes();
    std::ofstream(argv[4], std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    std::printf("frame_bits %llu samples %zu seconds %.4f\n",
                static_cast<unsigned long long>(track.frameBits), pcm.size(), seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
