/// The writing side of audio streams: the codecs a new sound can be written in, one writer
/// per codec in its own file (`ea_xa_writer.cpp`, `microtalk_writer.cpp`), found by codec in
/// one table (`stream_writer.cpp`), and the block layout every writer shares. A new codec is a
/// value of `NewCodec` with its maker declared here, its row in the table and its writer's
/// file; reading it is its `Codec` value and block decoder (`block_decoder.h`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/progress.h"
#include "sound/microtalk_encoder.h"

namespace sound {

/// The codecs a new sound can be written in.
enum class NewCodec { EaXa, MicroTalk, MicroTalk5 };

/// "ea-xa", "microtalk", "microtalk-5" (the names `CodecName` gives such streams).
std::string NewCodecName(NewCodec codec);
/// The codec of `name`, or nothing.
std::optional<NewCodec> NewCodecNamed(std::string_view name);

/// How a new sound is encoded: the codec and, for MicroTalk, the frame payload in kbit/s.
/// A rate the user asked for is refused when the variant cannot reach it at the new sound's
/// rate; a default one (the model's, or the real games') is brought into that reach.
struct StreamEncoding {
  NewCodec codec = NewCodec::EaXa;
  double kbits = 34.4;
  bool kbitsAsked = false;
};

/// A new mono stream, not padded, and the rate its frame payload took over its duration in
/// kbit/s for a codec whose rate is chosen (0 for the others).
struct WrittenStream {
  std::vector<unsigned char> bytes;
  double kbits = 0;
};

/// One codec's writer, made for one encoding at one sample rate.
class StreamWriter {
 public:
  virtual ~StreamWriter() = default;
  /// The stream of `samples`; each block (MicroTalk: frame) encoded is a step of `progress`.
  virtual WrittenStream Write(const std::vector<std::int16_t>& samples,
                              platform::Progress& progress) = 0;
};

/// The writer of `encoding` at `rate`. Raises `BadWav` for a rate asked for that the codec
/// cannot keep, before anything is encoded.
std::unique_ptr<StreamWriter> MakeStreamWriter(const StreamEncoding& encoding, std::uint32_t rate);

std::unique_ptr<StreamWriter> MakeEaXaWriter(const StreamEncoding& encoding, std::uint32_t rate);
std::unique_ptr<StreamWriter> MakeMicroTalkWriter(const StreamEncoding& encoding,
                                                  std::uint32_t rate);

/// Writes a mono EA-XA version-1 stream of `samples` at `rate`: header (platform 0,
/// version 1, one channel, codec 0x0A, rate, samples), data blocks of at most 2,048 samples,
/// the end block. Not padded. Each block encoded is a step of `progress`.
std::vector<unsigned char> EncodeEaXaStream(const std::vector<std::int16_t>& samples,
                                            std::uint32_t rate,
                                            platform::Progress& progress = platform::NoProgress());

/// Writes a mono MicroTalk stream of `samples` at `rate` in `variant` (0xA0 = 0x04 for 10:1,
/// 0x16 for 5:1; platform 0, version 1, plain frames) with a frame payload of `frameBits`
/// bits per frame over the whole clip (`microtalk_rate_control.h`): header, data blocks of whole
/// frames (about 290 bytes of bits each, start byte 1 in the first and 0 after, sizes a multiple of
/// 4), the end block. `track`, when given, receives the frame payload's bits (the stream
/// header's 15 bits, block padding and block heads not counted) and, unless it says not to,
/// what the encoder tracked a decoder gives.
struct MicroTalkTrack {
  bool keepDecoded = true;
  std::vector<std::int16_t> decoded;
  std::uint64_t frameBits = 0;
};
std::vector<unsigned char> EncodeMicroTalkStream(
    const std::vector<std::int16_t>& samples, std::uint32_t rate, MicroTalkVariant variant,
    int frameBits, platform::Progress& progress = platform::NoProgress(),
    MicroTalkTrack* track = nullptr);

/// The block layout every writer shares.
/// A patch of the stream header: its tag, its length and the value's bytes, big-endian,
/// without leading zero bytes.
void PutPatch(std::vector<unsigned char>& out, unsigned char tag, std::uint32_t value);
/// A block's tag and its size (little-endian), the head of every block.
void PutBlockHead(std::vector<unsigned char>& out, const char (&tag)[5], std::uint32_t size);
/// The `SCHl` block of a new mono stream: platform 0 (PC), version 1, one channel, the
/// second-generation codec `codec`, the rate and the sample count.
void PutMonoHeader(std::vector<unsigned char>& out, std::uint32_t codec, std::uint32_t rate,
                   std::size_t samples);

}  // namespace sound
