// Times the sound engine for bench/sound.sh:
//   drevmark-bench-sound encode SPEECH.wav SECONDS
//       encodes SPEECH.wav repeated to SECONDS seconds; prints the encoding's wall-clock and
//       processor time in seconds
//   drevmark-bench-sound make SPEECH.wav SECONDS OUT.dat
//       writes an EA-XA stream of SPEECH.wav repeated to SECONDS seconds
//   drevmark-bench-sound decode IN.dat OUT.raw
//       decodes a stream (read whole, as FFmpeg reads its input) to 16-bit samples
//   drevmark-bench-sound microtalk VECTOR.dat SECONDS OUT.dat
//       writes a MicroTalk 10:1 stream of SECONDS seconds at 22050 Hz: the first data block of
//       the one-variation stream VECTOR.dat, then its whole middle blocks over and over
//   drevmark-bench-sound loudness IN.wav
//       reads a WAV whole and prints its integrated loudness in LUFS (as FFmpeg's ebur128 reads
//       its input)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/memory_stream.h"
#include "sound/loudness.h"
#include "sound/stream.h"
#include "sound/stream_writer.h"
#include "sound/wav.h"

namespace {

// Opening at the end makes tellg give the file size, so the buffer is allocated once and filled
// after seeking back to 0. A file that cannot be opened ends the whole process with exit code 1,
// so callers get no error to handle.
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
  // Handed back to the caller, which must encode at the same rate that the length below is
  // computed from.
  rate = recording.rate;
  const std::vector<std::int16_t> once = sound::ToPcm16(sound::MixDown(recording));
  // The fraction is dropped: 1.5 seconds at 22050 Hz give 33075 samples.
  const std::size_t total = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> out;
  out.reserve(total);
  // Whole copies are appended until the last, which is cut to fit: 30000 samples stretched to
  // 70000 go in as 30000, 30000 and 10000.
  while (out.size() < total)
    out.insert(
        out.end(), once.begin(),
        once.begin() + static_cast<std::ptrdiff_t>(std::min(once.size(), total - out.size())));
  return out;
}

// Reads four bytes, lowest first, without a bounds check, so the caller must know that `at + 4` is
// within the vector. The top byte is cast before its shift because shifting it as an int could
// reach the sign bit.
std::uint32_t LE32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A long MicroTalk stream made of a short one's blocks (see the usage above).
std::vector<unsigned char> LongMicroTalk(const std::vector<unsigned char>& vector, double seconds) {
  std::vector<std::vector<unsigned char>> blocks;  // the data blocks, whole
  // The condition guarantees that the tag and the size field, eight bytes together, can be read.
  for (std::size_t at = 0; at + 8 <= vector.size();) {
    const std::uint32_t size = LE32(vector, at + 4);
    // A block's size counts its own 8-byte head, so a smaller value is malformed, and a size of 0
    // would keep `at` in place forever.
    if (std::equal(vector.begin() + at, vector.begin() + at + 4, "SCEl") || size < 8) break;
    if (std::equal(vector.begin() + at, vector.begin() + at + 4, "SCDl"))
      blocks.emplace_back(vector.begin() + at, vector.begin() + at + size);
    // Blocks with other tags, such as the SCHl header, are stepped over without being kept.
    at += size;
  }
  // One block opens the stream, the last is never used, and at least one must remain between them
  // to repeat.
  if (blocks.size() < 3) {
    std::fprintf(stderr, "the vector needs three data blocks or more\n");
    std::exit(1);
  }
  // The header stores this count highest byte first, unlike the block sizes.
  const std::uint32_t total = static_cast<std::uint32_t>(seconds * 22050);
  // The bytes 0x56 0x22 are the rate, 22050, also highest byte first. The 28 in the size field is
  // provisional.
  std::vector<unsigned char> out = {'S',
                                    'C',
                                    'H',
                                    'l',
                                    28,
                                    0,
                                    0,
                                    0,
                                    'P',
                                    'T',
                                    0,
                                    0,
                                    0x80,
                                    1,
                                    1,
                                    0xA0,
                                    1,
                                    0x04,
                                    0x84,
                                    2,
                                    0x56,
                                    0x22,
                                    0x85,
                                    4,
                                    static_cast<unsigned char>(total >> 24),
                                    static_cast<unsigned char>(total >> 16),
                                    static_cast<unsigned char>(total >> 8),
                                    static_cast<unsigned char>(total),
                                    0xFF};
  while (out.size() % 4) out.push_back(0);
  // These 29 bytes are padded to 32, and the size is known only now. It fits in one byte, so the
  // other three stay 0.
  out[4] = static_cast<unsigned char>(out.size());
  std::uint64_t samples = 0;
  // With five blocks, k runs 0, 1, 2, 3, 1, 2, 3 and so on: block 0 is used once and block 4
  // never. Only whole blocks are added, so their samples may exceed the header's total.
  for (std::size_t k = 0; samples < total; k = k + 1 < blocks.size() - 1 ? k + 1 : 1) {
    out.insert(out.end(), blocks[k].begin(), blocks[k].end());
    // The sample count is the first field after the 8-byte block head.
    samples += LE32(blocks[k], 8);
  }
  // The end block is a bare head, hence its size of 8.
  out.insert(out.end(), {'S', 'C', 'E', 'l', 8, 0, 0, 0});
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
    const std::vector<unsigned char> stream = sound::EncodeEaXaStream(samples, rate);
    const std::clock_t endCpu = std::clock();
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.3f %.3f\n", std::chrono::duration<double>(end - start).count(),
                static_cast<double>(endCpu - startCpu) / CLOCKS_PER_SEC);
    return stream.empty();
  }
  if (command == "make" && argc == 5) {
    std::uint32_t rate = 0;
    const std::vector<std::int16_t> samples = Repeated(argv[2], std::atof(argv[3]), rate);
    const std::vector<unsigned char> stream = sound::EncodeEaXaStream(samples, rate);
    std::ofstream(argv[4], std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    return 0;
  }
  if (command == "decode" && argc == 4) {
    platform::MemoryStream file(Slurp(argv[2]));
    sound::StreamDecoder decoder(file, 0, file.Size());
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 1;
    std::vector<std::int16_t> block;
    while (decoder.Next(block)) std::fwrite(block.data(), 2, block.size(), out);
    return std::fclose(out) != 0;
  }
  if (command == "microtalk" && argc == 5) {
    const std::vector<unsigned char> stream = LongMicroTalk(Slurp(argv[2]), std::atof(argv[3]));
    std::ofstream(argv[4], std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    return 0;
  }
  if (command == "loudness" && argc == 3) {
    const sound::Recording recording = sound::ReadWav(Slurp(argv[2]), argv[2]);
    const sound::Loudness loudness =
        sound::MeasureLoudness(recording.samples, recording.rate, recording.channels);
    std::printf("%.2f LUFS\n", loudness.lufs.value_or(-999));
    return !loudness.lufs;
  }
  std::fprintf(stderr,
               "usage: drevmark-bench-sound encode SPEECH.wav SECONDS | make SPEECH.wav SECONDS "
               "OUT.dat | decode IN.dat OUT.raw | microtalk VECTOR.dat SECONDS OUT.dat | loudness "
               "IN.wav\n");
  return 2;
}
