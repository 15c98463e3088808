/// Sounds with real content for sample folders and tests, laid out by the fixtures' own
/// code: group headers from their fields, EA-XA version-1 streams from a plain encoder of
/// the fixtures' own (every filter and shift tried per frame with the arithmetic of
/// `sound_bytes.h`), a first-generation PCM stream, and synthetic signals to fill them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace fixture {

/// A group header: tag, number, P (with `parameterHigh` as byte 4's high bit), N from the
/// offsets, the pick count, B, the data units (little-endian), 0, then per variation its
/// offset in units (big-endian) and its parameter bytes.
struct GroupFields {
  std::uint16_t tag = 0;
  std::uint16_t number = 0;
  Bytes parameters = {0x40, 0x01};  // P bytes, the same for each variation
  bool parameterHigh = false;
  std::uint8_t pickCount = 0;
  std::uint8_t unitCode = 0;  // B
  std::uint16_t dataUnits = 0;
  std::vector<std::uint16_t> offsets = {0};
};
Bytes GroupHeaderBytes(const GroupFields& fields);

/// A mono EA-XA version-1 stream (codec 0x0A) of `samples` at `rate`, blocks of at most
/// `blockSamples` samples: whole frames but for the last block, so that the history bytes at
/// each block's start are exactly the decoder's history there.
Bytes XaV1Stream(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                 std::size_t blockSamples = 2044);
/// What a decoder must give for `XaV1Stream(samples, …)`: the encoder's own decode.
std::vector<std::int16_t> XaV1Decoded(const std::vector<std::int16_t>& samples);
/// A mono first-generation (version 0) 16-bit PCM stream.
Bytes PcmV0Stream(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                  std::size_t blockSamples = 2044);

/// Signals at `rate`: a sine with a short fade in and out, a chirp from `from` to `to` Hz, a
/// burst of noise under a decaying envelope.
std::vector<std::int16_t> Tone(double hz, double seconds, std::uint32_t rate, double level = 0.5);
std::vector<std::int16_t> Chirp(double from, double to, double seconds, std::uint32_t rate);
std::vector<std::int16_t> NoiseBurst(double seconds, std::uint32_t rate, std::uint32_t seed);

/// A sound's data: each variation's stream padded with zeros to a multiple of `unit`, one
/// after the other; `offsets` gets each one's start in units.
Bytes SoundData(const std::vector<Bytes>& streams, std::uint32_t unit,
                std::vector<std::uint16_t>& offsets);

/// The MicroTalk sounds of the reference vectors in `folder` (`NAME.hdr` + `NAME.dat`), each
/// as its variations' streams, cut from the data at the header's offsets (padding kept): one
/// sound per vector, the vector of three variations (MicroTalk, EA-XA, MicroTalk) included.
std::vector<std::vector<Bytes>> MicroTalkSounds(const std::filesystem::path& folder);
/// The same sounds of vectors that `read` gives by their file names ("speech-v0-c9.hdr").
std::vector<std::vector<Bytes>> MicroTalkSounds(
    const std::function<Bytes(const std::string& name)>& read);

/// A 16-bit PCM WAV of interleaved `samples`.
Bytes WavBytes(const std::vector<std::int16_t>& samples, std::uint32_t rate, int channels);
/// A WAV from explicit fields: `format` (1 PCM, 3 float, 2 a compressed one), channels, rate,
/// bits, and `data` bytes of samples.
Bytes WavOf(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
            const Bytes& data);

}  // namespace fixture
