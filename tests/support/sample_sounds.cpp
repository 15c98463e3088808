/*
 * Makes short synthetic signals and packs them byte by byte as sound streams, group headers and
 * WAVs. A signal goes into XaV1Stream or PcmV0Stream, which write a header block, data blocks and
 * an empty end block. SoundData then joins a sound's streams on unit boundaries and gives the
 * offsets that GroupHeaderBytes lays out. The EA-XA encoder decodes as it encodes, so the stream
 * and its expected decode come from the same arithmetic. MicroTalkSounds goes the other way: it
 * cuts ready header and data pairs back into streams.
 */
#include "support/sample_sounds.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "support/sound_bytes.h"

namespace fixture {

namespace {

constexpr double kPi = 3.14159265358979323846;

void AddBE16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

/// A patch of the stream header: tag, length, value big-endian in as few bytes as it needs.
void AddPatch(Bytes& out, unsigned char tag, std::uint32_t value) {
  // Zero still takes one byte, as a patch carries at least one. The rate 22050 is 0x5622, so its
  // patch is tag, 2, 0x56, 0x22. The limit of 4 also keeps the shift below the 32 bits of the
  // value.
  int length = 1;
  while (length < 4 && (value >> (8 * length)) != 0) ++length;
  out.push_back(tag);
  out.push_back(static_cast<unsigned char>(length));
  for (int i = length - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

/// Encodes one frame of up to 28 samples: every filter and shift tried, the one whose decode
/// lies closest kept; `state` advances as the decoder's.
Bytes EncodeFrame(const std::int16_t* in, int count, XaState& state,
                  std::vector<std::int16_t>& decoded) {
  // These must stay equal to the tables in XaSample, or the nibble chosen here would aim at
  // another prediction than the one the decode adds.
  static const std::int32_t c1[4] = {0, 240, 460, 392};
  static const std::int32_t c2[4] = {0, 0, -208, -220};
  double bestError = std::numeric_limits<double>::max();
  Bytes best;
  XaState bestState;
  std::vector<std::int16_t> bestOut;
  for (int filter = 0; filter < 4; ++filter) {
    // 4 filters by 13 shifts make 52 candidates, each started from the caller's history.
    for (int shift = 0; shift <= 12; ++shift) {
      XaState s = state;
      Bytes frame(15, 0);
      frame[0] = static_cast<unsigned char>(filter << 4 | shift);
      std::vector<std::int16_t> out;
      double error = 0;
      // A short frame is still filled to 28 samples, the missing ones aimed at 0. They advance the
      // history but count neither in the error nor in the decode handed back.
      for (int i = 0; i < 28; ++i) {
        const std::int32_t want = i < count ? in[i] : 0;
        // The nibble whose decode comes nearest: the prediction's residual, scaled.
        const std::int32_t predicted = c1[filter] * s.h1 + c2[filter] * s.h2 + 128;
        // XaSample turns a nibble into nibble * 2^(20 - shift) before its final shift by 8, so the
        // wanted sample is scaled by 256 and the residual divided by that step. At shift 12 the
        // step is 256, one sample value; at shift 8 it is 4096, or 16 sample values.
        const double ideal = (double(want) * 256 - predicted) / double(1 << (20 - shift));
        int nibble = static_cast<int>(std::lround(ideal));
        // Four signed bits hold -8 to 7. A residual beyond that saturates, and the error it leaves
        // makes a smaller shift win.
        nibble = std::min(7, std::max(-8, nibble));
        XaState trial = s;
        const std::int16_t x =
            XaSample(static_cast<unsigned>(nibble) & 15, filter, shift, trial, false);
        s = trial;
        // The even sample takes the high half of the byte, the order XaMonoFrame reads. Masking
        // keeps the two's complement bits: -3 is stored as 13.
        frame[1 + i / 2] |= static_cast<unsigned char>((nibble & 15) << (i % 2 ? 0 : 4));
        if (i < count) {
          out.push_back(x);
          error += double(want - x) * double(want - x);
        }
      }
      // On a tie the earlier candidate stays, so the result is repeatable: silence from a zero
      // history keeps filter 0, shift 0 and gives 15 zero bytes.
      if (error < bestError) {
        bestError = error;
        best = frame;
        bestState = s;
        bestOut = out;
      }
    }
  }
  // Only now does the caller's history move, to the state the winning candidate ended in.
  state = bestState;
  decoded.insert(decoded.end(), bestOut.begin(), bestOut.end());
  return best;
}

/// The blocks of an EA-XA version-1 stream, and its decode.
Bytes XaBlocks(const std::vector<std::int16_t>& samples, std::size_t blockSamples,
               std::vector<std::int16_t>& decoded) {
  Bytes out;
  // One history runs through all blocks, so cutting the stream into blocks of whole frames does
  // not change the decode.
  XaState state;
  for (std::size_t at = 0; at < samples.size(); at += blockSamples) {
    // With 2044 = 73 * 28 samples a block, only the last block can hold a short frame. A full
    // block's payload is 12 + 73 * 15 = 1107 bytes.
    const std::size_t n = std::min(blockSamples, samples.size() - at);
    Bytes payload;
    AddLE32(payload, static_cast<std::uint32_t>(n));
    AddLE32(payload, 0);  // the one channel's data right after the offsets
    // The history must be written before the frames below advance it. XaSample clamps to 16 bits,
    // so the casts lose nothing.
    AddLE16(payload, static_cast<std::uint16_t>(state.h1));
    AddLE16(payload, static_cast<std::uint16_t>(state.h2));
    for (std::size_t f = 0; f < n; f += 28) {
      Add(payload, EncodeFrame(samples.data() + at + f,
                               static_cast<int>(std::min<std::size_t>(28, n - f)), state, decoded));
    }
    Add(out, Block("SCDl", payload));
  }
  return out;
}

}  // namespace

// The fixed part is 12 bytes and each variation adds 2 + P, so the default fields give 16. P has
// to stay below 128, because bit 7 of its byte is the separate flag.
Bytes GroupHeaderBytes(const GroupFields& f) {
  Bytes out;
  AddLE16(out, f.tag);
  AddLE16(out, f.number);
  out.push_back(static_cast<unsigned char>(f.parameters.size() | (f.parameterHigh ? 0x80 : 0)));
  out.push_back(static_cast<unsigned char>(f.offsets.size()));
  out.push_back(f.pickCount);
  out.push_back(f.unitCode);
  AddLE16(out, f.dataUnits);
  AddLE16(out, 0);
  for (std::uint16_t offset : f.offsets) {
    // The offsets are big-endian although the fields before them are little-endian;
    // MicroTalkSounds reads them the same way.
    AddBE16(out, offset);
    Add(out, f.parameters);
  }
  return out;
}

Bytes XaV1Stream(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                 std::size_t blockSamples) {
  Bytes patches;
  AddPatch(patches, 0x80, 1);
  AddPatch(patches, 0x82, 1);
  AddPatch(patches, 0xA0, 0x0A);
  AddPatch(patches, 0x84, rate);
  AddPatch(patches, 0x85, static_cast<std::uint32_t>(samples.size()));
  Bytes out = HeaderBlock(patches);
  // Needed by the encoder but dropped here; XaV1Decoded runs the same encoding to get it.
  std::vector<std::int16_t> decoded;
  Add(out, XaBlocks(samples, blockSamples, decoded));
  Add(out, Block("SCEl", {}));
  return out;
}

// Encodes again and keeps only the decode. It also holds for streams made with another block size,
// as long as that is a multiple of 28, since the frames then fall on the same samples.
std::vector<std::int16_t> XaV1Decoded(const std::vector<std::int16_t>& samples) {
  std::vector<std::int16_t> decoded;
  XaBlocks(samples, 2044, decoded);
  return decoded;
}

Bytes PcmV0Stream(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                  std::size_t blockSamples) {
  Bytes patches;
  AddPatch(patches, 0x82, 1);
  // A zero value still yields a patch with one zero byte.
  AddPatch(patches, 0x83, 0);
  AddPatch(patches, 0x81, 16);
  AddPatch(patches, 0x84, rate);
  AddPatch(patches, 0x85, static_cast<std::uint32_t>(samples.size()));
  Bytes out = HeaderBlock(patches);
  for (std::size_t at = 0; at < samples.size(); at += blockSamples) {
    const std::size_t n = std::min(blockSamples, samples.size() - at);
    Bytes payload;
    // The count comes first and the samples follow unchanged, so a full block's payload is 4 + 2 *
    // 2044 = 4092 bytes.
    AddLE32(payload, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i)
      AddLE16(payload, static_cast<std::uint16_t>(samples[at + i]));
    Add(out, Block("SCDl", payload));
  }
  Add(out, Block("SCEl", {}));
  return out;
}

std::vector<std::int16_t> Tone(double hz, double seconds, std::uint32_t rate, double level) {
  const std::size_t n = static_cast<std::size_t>(seconds * rate);
  // Ten milliseconds, 220.5 samples at 22050 Hz. A tone shorter than two fades never reaches its
  // full level.
  const double fade = 0.01 * rate;
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    double envelope = std::min({1.0, i / fade, (n - i) / fade});
    out[i] = static_cast<std::int16_t>(std::lround(
        level * 32767 * envelope * std::sin(2 * kPi * hz * static_cast<double>(i) / rate)));
  }
  return out;
}

std::vector<std::int16_t> Chirp(double from, double to, double seconds, std::uint32_t rate) {
  const std::size_t n = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> out(n);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hz = from + (to - from) * static_cast<double>(i) / static_cast<double>(n);
    // The phase is summed step by step because the frequency changes. Taking the sine of hz times
    // the elapsed time would sweep twice as far: 400 to 800 Hz would end near 1200.
    phase += 2 * kPi * hz / rate;
    const double envelope = std::min({1.0, i / (0.01 * rate), (n - i) / (0.01 * rate)});
    out[i] = static_cast<std::int16_t>(std::lround(0.4 * 32767 * envelope * std::sin(phase)));
  }
  return out;
}

std::vector<std::int16_t> NoiseBurst(double seconds, std::uint32_t rate, std::uint32_t seed) {
  const std::size_t n = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> out(n);
  // The same seed gives the same burst, which keeps fixtures reproducible. The added 1 gives seed
  // 0 a nonzero start.
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the upper 24 are used,
    // scaled to -1 up to just below 1.
    const double white = (static_cast<double>(x >> 8) / double(1 << 24)) * 2 - 1;
    // Falls from 1 to about 0.018 (e^-4) at the end, whatever the length.
    const double envelope = std::exp(-4.0 * static_cast<double>(i) / static_cast<double>(n));
    out[i] = static_cast<std::int16_t>(std::lround(0.3 * 32767 * envelope * white));
  }
  return out;
}

Bytes SoundData(const std::vector<Bytes>& streams, std::uint32_t unit,
                std::vector<std::uint16_t>& offsets) {
  Bytes out;
  offsets.clear();
  for (const Bytes& stream : streams) {
    // The division is exact because the padding below leaves the size a multiple of the unit. With
    // unit 256, streams of 300 and 100 bytes start at units 0 and 2, and the data is 768 bytes
    // long.
    offsets.push_back(static_cast<std::uint16_t>(out.size() / unit));
    Add(out, stream);
    while (out.size() % unit) out.push_back(0);
  }
  return out;
}

Bytes WavBytes(const std::vector<std::int16_t>& samples, std::uint32_t rate, int channels) {
  Bytes data;
  for (std::int16_t s : samples) AddLE16(data, static_cast<std::uint16_t>(s));
  return WavOf(1, static_cast<std::uint16_t>(channels), rate, 16, data);
}

// The fields are written as given, without checking that they agree with each other or with the
// data, so a test can describe any format.
Bytes WavOf(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
            const Bytes& data) {
  Bytes out;
  Add(out, std::string("RIFF"));
  // The 36 bytes are what follows this field before the samples: 8 of WAVE and fmt tags, 4 of
  // length, 16 of format fields, 8 of data tag and size.
  AddLE32(out, static_cast<std::uint32_t>(36 + data.size()));
  Add(out, std::string("WAVEfmt "));
  AddLE32(out, 16);
  AddLE16(out, format);
  AddLE16(out, channels);
  AddLE32(out, rate);
  AddLE32(out, rate * channels * bits / 8);
  AddLE16(out, static_cast<std::uint16_t>(channels * bits / 8));
  AddLE16(out, bits);
  Add(out, std::string("data"));
  AddLE32(out, static_cast<std::uint32_t>(data.size()));
  Add(out, data);
  return out;
}

std::vector<std::vector<Bytes>> MicroTalkSounds(const std::filesystem::path& folder) {
  return MicroTalkSounds([&](const std::string& name) { return ReadFile(folder / name); });
}

std::vector<std::vector<Bytes>> MicroTalkSounds(
    const std::function<Bytes(const std::string& name)>& read) {
  // The sounds are returned in this order.
  static const char* const kNames[] = {
      "speech-v0-c9",        "speech-v1-mt10",      "speech-v1-mt5",      "speech-v1-oneblock",
      "speech-v2-pcmframes", "group-mt-xa-mt",      "random-v1-mt10",     "random-v1-mt5",
      "random-bytes-v0",     "random-v2-pcmframes", "random-v2-platform5"};
  std::vector<std::vector<Bytes>> sounds;
  for (const char* name : kNames) {
    const Bytes header = read(std::string(name) + ".hdr");
    const Bytes data = read(std::string(name) + ".dat");
    if (header.size() < 12) throw std::runtime_error(std::string("no vector ") + name);
    // The vectors' headers: N at byte 5, P at byte 4, B at byte 7, big-endian offsets.
    const std::size_t count = header[5], parameters = header[4] & 0x7F;
    // A unit code of 0 means 256 bytes, 1 means 512.
    const std::size_t unit = (header[7] + 1u) * 256u;
    std::vector<Bytes> streams;
    for (std::size_t k = 0; k < count; ++k) {
      // Steps over the fixed 12 bytes and the earlier variations: with P 2, the second one's
      // offset is at byte 16.
      const std::size_t at = 12 + k * (2 + parameters);
      const std::size_t begin = (header[at] << 8 | header[at + 1]) * unit;
      // A stream ends where the next one starts, which leaves its padding on; the last runs to the
      // end of the data.
      const std::size_t end =
          k + 1 < count ? (header[at + 2 + parameters] << 8 | header[at + 3 + parameters]) * unit
                        : data.size();
      streams.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(begin),
                           data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    sounds.push_back(std::move(streams));
  }
  return sounds;
}

}  // namespace fixture
