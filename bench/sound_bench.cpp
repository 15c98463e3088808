// Times the sound engine for bench/sound.sh:
//   drevmark-bench-sound encode SPEECH.wav SECONDS
//       encodes SPEECH.wav repeated to SECONDS seconds; prints the encoding's wall-clock and
//       processor time in seconds
//   drevmark-bench-sound make SPEECH.wav SECONDS OUT.dat
//       writes an EA-XA stream of SPEECH.wav repeated to SECONDS seconds
//   drevmark-bench-sound decode IN.dat OUT.raw
//       decodes a stream (read whole, as FFmpeg reads its input) to 16-bit samples
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/memory_stream.h"
#include "sound/stream.h"
#include "sound/wav.h"

namespace {

std::vector<unsigned char> Slurp(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The recording's samples repeated to `seconds`.
std::vector<std::int16_t> Repeated(const char* wav, double seconds, std::uint32_t& rate) {
  const sound::Recording recording = sound::ReadWav(Slurp(wav), wav);
  rate = recording.rate;
  const std::vector<std::int16_t> once = sound::ToPcm16(sound::MixDown(recording));
  const std::size_t total = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> out;
  out.reserve(total);
  while (out.size() < total)
    out.insert(
        out.end(), once.begin(),
        once.begin() + static_cast<std::ptrdiff_t>(std::min(once.size(), total - out.size())));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "encode" && argc == 4) {
    std::uint32_t rate = 0;
    const std::vector<std::int16_t> samples = Repeated(argv[2], std::atof(argv[3]), rate);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t startCpu = std::clock();
    const std::vector<unsigned char> stream = sound::EncodeStream(samples, rate);
    const std::clock_t endCpu = std::clock();
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.3f %.3f\n", std::chrono::duration<double>(end - start).count(),
                static_cast<double>(endCpu - startCpu) / CLOCKS_PER_SEC);
    return stream.empty();
  }
  if (command == "make" && argc == 5) {
    std::uint32_t rate = 0;
    const std::vector<std::int16_t> samples = Repeated(argv[2], std::atof(argv[3]), rate);
    const std::vector<unsigned char> stream = sound::EncodeStream(samples, rate);
    std::ofstream(argv[4], std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    return 0;
  }
  if (command == "decode" && argc == 4) {
    drevmark::MemoryStream file(Slurp(argv[2]));
    sound::StreamDecoder decoder(file, 0, file.Size());
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 1;
    std::vector<std::int16_t> block;
    while (decoder.Next(block)) std::fwrite(block.data(), 2, block.size(), out);
    return std::fclose(out) != 0;
  }
  std::fprintf(stderr,
               "usage: drevmark-bench-sound encode SPEECH.wav SECONDS | make SPEECH.wav SECONDS "
               "OUT.dat | decode IN.dat OUT.raw\n");
  return 2;
}
