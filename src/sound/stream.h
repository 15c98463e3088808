/// The audio stream of one variation: a run of blocks (`SCHl` header, optional `SCCl`,
/// `SCDl` data, `SCLl` loop, `SCEl` end), read from a file stream between two offsets one
/// block at a time, so a sound is never read whole. The stream header's patches say what
/// the data blocks hold: version, codec, channels, rate and samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace sound {

enum class Codec { EaXa, Pcm16, Pcm8, MicroTalk, Unknown };

struct StreamFormat {
  int version = 0;                       // patch 0x80
  int channels = 1;                      // patch 0x82
  std::uint32_t rate = 22050;            // patch 0x84
  std::optional<std::uint32_t> samples;  // patch 0x85: samples per channel
  Codec codec = Codec::EaXa;
  /// Channels one after the other in each block (0xA0 = 0x0A, 0x08, 0x09), rather than
  /// interleaved (first-generation codecs, 0xA0 = 0x00, 0x02, 0x03).
  bool split = false;
  /// The codec as stored: the 0xA0 value, or the 0x83 value when only that is present
  /// (shown for `Unknown`).
  std::uint32_t codecValue = 0;
  bool secondGeneration = false;  // 0xA0 present
};

/// "ea-xa", "pcm16", "pcm8", "microtalk" or "unknown 0xNN".
std::string CodecName(const StreamFormat& format);

/// Reads only the stream header at `begin` (up to `limit`): what a listing needs. Raises
/// `DamagedSound` when no `SCHl` block stands there or it runs past `limit`.
StreamFormat ReadStreamFormat(drevmark::FileStream& file, std::uint64_t begin,
                              std::uint64_t limit);

/// What walking a stream's blocks found, without decoding.
struct StreamSummary {
  StreamFormat format;
  std::uint64_t samples = 0;      // per channel: the sum of the data blocks' counts
  std::uint64_t streamBytes = 0;  // from `SCHl` to the end of the end block
  /// Set when the stream is damaged: no `SCHl` at its start, a block that runs past the
  /// limit, a block too small for its content, or fewer samples than the header says.
  std::optional<std::string> damage;
};

/// Reads the header at `begin` and walks the blocks up to `limit` (exclusive), reading only
/// each block's tag, size and sample count.
StreamSummary SummarizeStream(drevmark::FileStream& file, std::uint64_t begin, std::uint64_t limit);

/// Decodes a stream block by block into interleaved 16-bit samples.
class StreamDecoder {
 public:
  /// Reads the stream header at `begin`; raises `DamagedSound` when there is none, and
  /// `UnsupportedSound` when its codec cannot be decoded (MicroTalk, others).
  StreamDecoder(drevmark::FileStream& file, std::uint64_t begin, std::uint64_t limit);

  const StreamFormat& Format() const { return format_; }
  /// Replaces `samples` with the next data block's samples (interleaved when stereo); false
  /// at the end of the stream. Raises `DamagedSound` on a damaged block, and when the
  /// stream ends with fewer samples than its header says.
  bool Next(std::vector<std::int16_t>& samples);

 private:
  /// `count` bytes at file offset `at` from a read-ahead window; null when the file or the
  /// limit ends first.
  const unsigned char* Bytes(std::uint64_t at, std::size_t count);
  void DecodeBlock(const unsigned char* payload, std::size_t size, std::uint32_t count,
                   std::uint64_t offset, std::vector<std::int16_t>& samples);

  drevmark::FileStream& file_;
  std::uint64_t begin_ = 0;
  std::uint64_t position_;
  std::uint64_t limit_;
  StreamFormat format_;
  std::uint64_t decoded_ = 0;
  bool ended_ = false;
  std::vector<unsigned char> block_;  // the read-ahead window
  std::uint64_t windowStart_ = 0;
  std::int32_t history_[8][2] = {};  // per channel: h1, h2
};

/// Writes a mono EA-XA version-1 stream of `samples` at `rate`: header (platform 0,
/// version 1, one channel, codec 0x0A, rate, samples), data blocks of at most 2,048 samples,
/// the end block. Not padded.
std::vector<unsigned char> EncodeStream(const std::vector<std::int16_t>& samples,
                                        std::uint32_t rate);

}  // namespace sound
