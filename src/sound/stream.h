/// The audio stream of one variation: a run of blocks (`SCHl` header, optional `SCCl`,
/// `SCDl` data, `SCLl` loop, `SCEl` end), read from a file stream between two offsets one
/// block at a time, so a sound is never read whole. The stream header's patches say what
/// the data blocks hold: version, codec, channels, rate and samples. This is the reading side;
/// new streams are written by the codecs' writers (`stream_writer.h`).
#pragma once

#include <cstdint>
#include <memory>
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
  std::uint16_t platform = 0;     // after "PT": 0 PC, 3 Mac, others consoles
};

/// Whether a MicroTalk stream's frames each begin with a marker byte and may carry raw
/// samples (version 3, and version 2 on PC and Mac), rather than follow one another bit by bit.
bool MicroTalkPcmFrames(const StreamFormat& format);

/// "ea-xa", "pcm16", "pcm8", "microtalk" (10:1), "microtalk-5" (the 5:1 revision, 0xA0 =
/// 0x16) or "unknown 0xNN".
std::string CodecName(const StreamFormat& format);

/// Reads only the stream header at `begin` (up to `limit`): what a listing needs. Raises
/// `DamagedSound` when no `SCHl` block stands there or it runs past `limit`.
StreamFormat ReadStreamFormat(platform::FileStream& file, std::uint64_t begin, std::uint64_t limit);

/// What walking a stream's blocks found, without decoding.
struct StreamSummary {
  StreamFormat format;
  /// Per channel: the sum of the data blocks' counts (for MicroTalk, at most the header's).
  std::uint64_t samples = 0;
  std::uint64_t streamBytes = 0;  // from `SCHl` to the end of the end block
  /// Set when the stream is damaged: no `SCHl` at its start, a block that runs past the
  /// limit, a block too small for its content, or fewer samples than the header says.
  std::optional<std::string> damage;
};

/// Reads the header at `begin` and walks the blocks up to `limit` (exclusive), reading only
/// each block's tag, size and sample count.
StreamSummary SummarizeStream(platform::FileStream& file, std::uint64_t begin, std::uint64_t limit);

class StreamWalk;

/// Decodes a stream block by block into interleaved 16-bit samples: the block walk that
/// `SummarizeStream` makes, with each data block handed to its codec's decoder.
class StreamDecoder {
 public:
  /// Reads the stream header at `begin`; raises `DamagedSound` when there is none, and
  /// `UnsupportedSound` when its codec cannot be decoded (an unknown codec, others).
  StreamDecoder(platform::FileStream& file, std::uint64_t begin, std::uint64_t limit);
  ~StreamDecoder();

  const StreamFormat& Format() const;
  /// Replaces `samples` with the next data block's samples (interleaved when stereo); false
  /// at the end of the stream. Raises `DamagedSound` on a damaged block, and when the
  /// stream ends with fewer samples than its header says. A MicroTalk stream ends after the
  /// samples its header gives, even where its blocks hold more.
  bool Next(std::vector<std::int16_t>& samples);

 private:
  std::unique_ptr<StreamWalk> walk_;
  std::uint64_t decoded_ = 0;
  bool ended_ = false;
};

/// Decodes the stream at `begin` to its end without keeping the samples: the damage that only
/// decoding finds (a MicroTalk frame whose bits run out, say), or nothing. A stream that
/// cannot be decoded, or whose damage the summary finds already, gives nothing.
std::optional<std::string> DecodingDamage(platform::FileStream& file, std::uint64_t begin,
                                          std::uint64_t limit);

/// The frame rate in kbit/s of the mono MicroTalk stream (plain frames) at `begin`, measured
/// from the bits of its data blocks up to `limit` (a block cut by `limit` ends the count);
/// nothing for other streams or when no block is whole.
std::optional<double> MicroTalkKbits(platform::FileStream& file, std::uint64_t begin,
                                     std::uint64_t limit);

}  // namespace sound
