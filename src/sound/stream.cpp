#include "sound/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/read_ahead_stream.h"
#include "sound/block_decoder.h"
#include "sound/microtalk.h"
#include "sound/sound_error.h"

namespace sound {

using platform::FileStream;
using platform::GetBE32;
using platform::GetLE16;
using platform::GetLE32;
using platform::SeekOrigin;

namespace {

constexpr std::size_t kReadWindow = 64 * 1024;

bool IsTag(const unsigned char* bytes, const char (&tag)[5]) {
  return std::memcmp(bytes, tag, 4) == 0;
}

// Four zero or 0xFF bytes where a tag should stand count as filling after the blocks, so a stream
// with no end block stops there instead of failing on an unknown block.
bool IsEndTag(const unsigned char* bytes) {
  static const unsigned char zeros[4] = {0, 0, 0, 0};
  static const unsigned char ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  return IsTag(bytes, "SCEl") || std::memcmp(bytes, zeros, 4) == 0 ||
         std::memcmp(bytes, ones, 4) == 0;
}

std::string TagText(const unsigned char* bytes) {
  std::string text;
  bool printable = true;
  for (int i = 0; i < 4; ++i) printable = printable && bytes[i] >= 0x20 && bytes[i] < 0x7F;
  if (printable) return "'" + std::string(reinterpret_cast<const char*>(bytes), 4) + "'";
  static const char digits[] = "0123456789ABCDEF";
  text = "0x";
  for (int i = 0; i < 4; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

// Builds the digits from the lowest up and pads to whole bytes: 5 gives 0x05 and 0x123 gives
// 0x0123; the do loop makes 0 give 0x00.
std::string Hex(std::uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 0x0F]);
    value >>= 4;
  } while (value != 0);
  if (text.size() % 2) text.insert(text.begin(), '0');
  return "0x" + text;
}

// Reads up to `count` bytes at `at`; fewer only at the end of the file.
std::size_t ReadAt(FileStream& file, std::uint64_t at, unsigned char* buffer, std::size_t count) {
  file.Seek(static_cast<std::int64_t>(at), SeekOrigin::Begin);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = file.ReadSome(buffer + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The values the stream header's patches give; absent ones stay empty.
struct Patches {
  std::optional<std::uint32_t> version, bits, channels, codec1, codec2, rate, samples;
  std::uint16_t platform = 0;
};

// After 'PT' and the platform come patches of a tag byte, a length byte and a big-endian value, up
// to 0xFF or the payload's end. Every read is checked against `size` first, and a tag met twice
// keeps its last value.
Patches ReadPatches(const unsigned char* payload, std::size_t size) {
  if (size < 4 || payload[0] != 'P' || payload[1] != 'T')
    throw DamagedSound("The stream header does not begin with 'PT'.");
  Patches patches;
  patches.platform = GetLE16(payload + 2);
  std::size_t at = 4;  // after "PT" and the 16-bit platform
  while (at < size) {
    const unsigned tag = payload[at++];
    if (tag == 0xFF) break;
    // These two tags have no length byte; reading one would throw the rest of the header out of
    // step.
    if (tag == 0xFC || tag == 0xFD) continue;
    if (tag == 0x8A && (at >= size || payload[at] > 4)) continue;  // stands alone
    if (at >= size) throw DamagedSound("The stream header ends inside a patch.");
    std::uint64_t length = payload[at++];
    if (length == 0xFF) {
      if (size - at < 4) throw DamagedSound("The stream header ends inside a patch.");
      length = GetBE32(payload + at);
      at += 4;
    }
    if (length > size - at) throw DamagedSound("The stream header ends inside a patch.");
    // Longer values do not fit `value`; they are stepped over, not refused.
    if (length > 4) {
      at += static_cast<std::size_t>(length);
      continue;
    }
    std::uint32_t value = 0;
    // The bytes 56 22 (hex) give 0x56 << 8 | 0x22 = 22050; a length of 0 gives 0.
    for (std::uint64_t i = 0; i < length; ++i) value = value << 8 | payload[at++];
    switch (tag) {
      case 0x80:
        patches.version = value;
        break;
      case 0x81:
        patches.bits = value;
        break;
      case 0x82:
        patches.channels = value;
        break;
      case 0x83:
        patches.codec1 = value;
        break;
      case 0x84:
        patches.rate = value;
        break;
      case 0x85:
        patches.samples = value;
        break;
      case 0xA0:
        patches.codec2 = value;
        break;
      default:
        break;  // loop points and anything else: not needed to decode
    }
  }
  return patches;
}

Codec PcmOfBits(std::uint32_t bits) {
  return bits == 16 ? Codec::Pcm16 : bits == 8 ? Codec::Pcm8 : Codec::Unknown;
}

StreamFormat FormatOf(const Patches& p) {
  StreamFormat format;
  // The cap keeps a huge value from turning negative in the cast, so FormatDamage still sees it as
  // too large.
  format.version = static_cast<int>(std::min<std::uint32_t>(p.version.value_or(0), 0x7FFF));
  format.channels = static_cast<int>(std::min<std::uint32_t>(p.channels.value_or(1), 0x7FFF));
  format.rate = p.rate.value_or(22050);
  format.samples = p.samples;
  format.platform = p.platform;
  const std::uint32_t bits = p.bits.value_or(16);
  // Second-generation codes: the codec and whether the channels are split.
  struct SecondGeneration {
    std::uint32_t value;
    Codec codec;
    bool split;
  };
  static constexpr SecondGeneration kSecond[] = {
      {0x00, Codec::Pcm16, false},     {0x02, Codec::Pcm8, false},     {0x03, Codec::EaXa, false},
      {0x08, Codec::Pcm16, true},      {0x09, Codec::Pcm8, true},      {0x0A, Codec::EaXa, true},
      {0x04, Codec::MicroTalk, false}, {0x16, Codec::MicroTalk, false}};
  // The second-generation code wins when both are present; its table also tells whether the
  // channels are split.
  if (p.codec2) {
    format.secondGeneration = true;
    format.codecValue = *p.codec2;
    format.codec = Codec::Unknown;
    for (const SecondGeneration& code : kSecond) {
      if (code.value == *p.codec2) {
        format.codec = code.codec;
        format.split = code.split;
      }
    }
  } else if (p.codec1) {
    format.codecValue = *p.codec1;
    format.codec = *p.codec1 == 0   ? PcmOfBits(bits)
                   : *p.codec1 == 7 ? Codec::EaXa
                   : *p.codec1 == 9 ? Codec::MicroTalk
                                    : Codec::Unknown;
  } else if (format.version == 0) {
    format.codec = PcmOfBits(bits);
  } else {
    format.codec = Codec::EaXa;
    format.split = true;
    format.codecValue = 0x0A;
  }
  return format;
}

// Why `format` cannot be decoded as damage, or nothing.
std::optional<std::string> FormatDamage(const StreamFormat& format) {
  // PcmBlocks keeps an array of kMaxChannels starts, so this must be tested before any block is
  // decoded.
  if (format.channels < 1 || format.channels > kMaxChannels)
    return "The stream header gives " + std::to_string(format.channels) + " channels.";
  if (format.version > 3)
    return "The stream header gives version " + std::to_string(format.version) + ".";
  if (format.codec == Codec::MicroTalk && format.version == 0 && format.channels > 1)
    return "The stream header gives MicroTalk version 0 with " + std::to_string(format.channels) +
           " channels, whose data cannot be told apart.";
  return std::nullopt;
}

// Why `format` cannot be decoded though it is not damaged, or nothing. A codec or version
// this tool does not know leaves the stream's bytes intact (`UnsupportedSound::RawIntact`).
std::optional<UnsupportedSound> FormatUnsupported(const StreamFormat& format) {
  if (format.codec == Codec::Unknown)
    return UnsupportedSound("The sound is coded with an unknown codec (" + CodecName(format) +
                                "), which cannot be decoded",
                            true);
  if (format.codec == Codec::EaXa && format.version > 2)
    return UnsupportedSound("The sound is coded with EA-XA version " +
                                std::to_string(format.version) + ", which cannot be decoded",
                            true);
  if (format.codec == Codec::EaXa && !format.split && format.channels > 2)
    return UnsupportedSound("The sound holds interleaved EA-XA with " +
                            std::to_string(format.channels) +
                            " channels, which cannot be decoded.");
  return std::nullopt;
}

std::string At(std::uint64_t offset) { return "at byte " + std::to_string(offset); }

struct Header {
  StreamFormat format;
  std::uint64_t end = 0;  // the file offset after the header block
};

// The stream header at `begin`, or damage.
Header ReadHeader(FileStream& file, std::uint64_t begin, std::uint64_t limit) {
  unsigned char head[8];
  // `limit < begin` comes first because the unsigned difference after it would wrap.
  if (limit < begin || limit - begin < 8 || ReadAt(file, begin, head, 8) < 8 ||
      !IsTag(head, "SCHl"))
    throw DamagedSound("The sound does not begin with a stream header ('SCHl').");
  const std::uint32_t size = GetLE32(head + 4);
  // 12 bytes are the 8 of the block head and the 4 ReadPatches needs; testing the upper end here
  // keeps a false size from allocating more than the sound holds.
  if (size < 12 || size > limit - begin)
    throw DamagedSound("The stream header's size (" + std::to_string(size) +
                       " bytes) does not fit the sound.");
  std::vector<unsigned char> payload(size - 8);
  if (ReadAt(file, begin + 8, payload.data(), payload.size()) < payload.size())
    throw DamagedSound("The stream header runs past the end of the file.");
  return {FormatOf(ReadPatches(payload.data(), payload.size())), begin + size};
}

std::uint64_t EffectiveLimit(FileStream& file, std::uint64_t limit) {
  return std::min(limit, file.Size());
}

}  // namespace

std::string DataBlockText(const DataBlock& block) { return "The data block " + At(block.offset); }

void ChannelStarts(const DataBlock& block, const StreamFormat& format, std::size_t* starts) {
  if (format.version == 0) {
    // Version 0 has no offsets and only the first start is set; split channels are left to the
    // caller to place.
    starts[0] = 4;
    return;
  }
  const int channels = format.channels;
  const std::size_t base = 4 + 4 * static_cast<std::size_t>(channels);
  for (int c = 0; c < channels; ++c) {
    // Offsets count from the end of the offset table: for stereo that is byte 12 of the payload,
    // so an offset of 0 means 12. The sum is made in 64 bits so a huge offset cannot wrap and pass
    // the test below.
    const std::uint64_t start = std::uint64_t{base} + GetLE32(block.payload + 4 + 4 * c);
    if (start > block.size)
      throw DamagedSound(DataBlockText(block) + " points channel " + std::to_string(c + 1) +
                         " past its end.");
    starts[c] = static_cast<std::size_t>(start);
  }
}

// Gives null for a codec without a decoder; StreamWalk asks only after FormatUnsupported has found
// nothing, so it does not reach that case.
std::unique_ptr<BlockDecoder> MakeBlockDecoder(const StreamFormat& format) {
  switch (format.codec) {
    case Codec::EaXa:
      return MakeEaXaBlocks(format);
    case Codec::Pcm16:
    case Codec::Pcm8:
      return MakePcmBlocks(format);
    case Codec::MicroTalk:
      return MakeMicroTalkBlocks(format);
    default:
      return nullptr;
  }
}

/// The one walk over a stream's blocks, which the summary and the decoder share: reads the
/// stream header, then each block's head (and its payload when asked), checks every block's size
/// against the limit and, for a decodable codec, against what its sample count needs, and knows
/// where the stream ends.
class StreamWalk {
 public:
  /// `readAhead`: read through a window of the platform's, for a walk that reads every
  /// payload; a walk of the heads alone seeks from head to head and reads nothing else.
  StreamWalk(FileStream& file, std::uint64_t begin, std::uint64_t limit, bool readAhead)
      : begin_(begin), limit_(EffectiveLimit(file, limit)), position_(begin), source_(&file) {
    if (readAhead) {
      // The window is no larger than the sound, and at least 1 byte. The inner min keeps the
      // difference from wrapping when `begin` lies past the limit.
      window_.emplace(file, static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                limit_ - std::min(begin, limit_), 1, kReadWindow)));
      source_ = &*window_;
    }
  }

  /// Reads the stream header; raises `DamagedSound` for none or a damaged format. Makes the
  /// codec's decoder when the codec can be decoded.
  const StreamFormat& ReadHeader() {
    // The qualified name is needed: the member function hides the free one of the same name.
    const Header header = sound::ReadHeader(*source_, begin_, limit_);
    // Kept before the format is judged, so SummarizeStream can still report the format of a header
    // that is then refused.
    format_ = header.format;
    position_ = header.end;
    if (auto damage = FormatDamage(format_)) throw DamagedSound(*damage);
    // decoder_ stays null for an unsupported format; such a stream can still be walked and summed,
    // only without the check of each block's minimum size.
    if (!FormatUnsupported(format_)) decoder_ = MakeBlockDecoder(format_);
    return format_;
  }

  const StreamFormat& Format() const { return format_; }
  BlockDecoder* Decoder() { return decoder_.get(); }
  /// Bytes from the stream's start to the end of the block walked last (the end block
  /// included once met).
  std::uint64_t Walked() const { return position_ - begin_; }

  /// The next data block, with its payload when `withPayload`; false at the stream's end.
  /// Raises `DamagedSound` for a block that does not fit or an unknown block.
  bool Next(DataBlock& block, bool withPayload) {
    // Fewer than 8 bytes cannot hold a block head, so a short tail ends the stream without an
    // error.
    while (limit_ - position_ >= 8) {
      unsigned char head[12];
      // Takes a data block's sample count along with the head; 8 bytes are enough for the other
      // kinds, and the last one may have no more behind it.
      const std::size_t got =
          ReadAt(*source_, position_, head, std::min<std::uint64_t>(12, limit_ - position_));
      if (got < 8) break;
      if (IsEndTag(head)) {
        // An end block's own size is counted but forced into what is left, not refused; a size of
        // 0 counts as 8. Zero or 0xFF filling is not counted at all.
        if (IsTag(head, "SCEl"))
          position_ += std::clamp<std::uint32_t>(
              GetLE32(head + 4), 8,
              static_cast<std::uint32_t>(std::min<std::uint64_t>(limit_ - position_, 0xFFFFFFFF)));
        break;
      }
      const std::uint32_t size = GetLE32(head + 4);
      const std::uint64_t offset = position_ - begin_;
      if (size < 8)
        throw DamagedSound("The block " + TagText(head) + " " + At(offset) + " gives a size of " +
                           std::to_string(size) + " bytes.");
      if (size > limit_ - position_)
        throw DamagedSound("The block " + TagText(head) + " " + At(offset) +
                           " runs past the end of the sound.");
      if (IsTag(head, "SCDl")) {
        if (size < 12)
          throw DamagedSound("The data block " + At(offset) +
                             " is too small to hold its sample count.");
        block = DataBlock{};
        block.offset = offset;
        block.count = GetLE32(head + 8);
        block.size = size - 8;
        if (block.count > 0) block.number = ++dataBlocks_;
        // A false count is caught here, before a decoder makes room for that many samples.
        if (decoder_ && block.count > 0 && decoder_->MinimumPayload(block.count) > block.size)
          throw DamagedSound(DataBlockText(block) + " is too small for its " +
                             std::to_string(block.count) + " samples.");
        if (withPayload) {
          // The buffer belongs to the walk and is used again, so block.payload holds only until
          // the next call that reads a payload.
          payload_.resize(block.size);
          if (ReadAt(*source_, position_ + 8, payload_.data(), block.size) < block.size)
            throw DamagedSound(DataBlockText(block) + " runs past the end of the file.");
          block.payload = payload_.data();
        }
        // Moved only once the block has passed every check, so after an exception Walked ends at
        // the last good block.
        position_ += size;
        return true;
      }
      // These two kinds hold nothing used here and are skipped by their size.
      if (!IsTag(head, "SCCl") && !IsTag(head, "SCLl"))
        throw DamagedSound("An unknown block " + TagText(head) + " stands " + At(offset) +
                           " of the sound.");
      position_ += size;
    }
    return false;
  }

  /// Raises `DamagedSound` when the blocks held fewer samples than the header says.
  void CheckTotal(std::uint64_t samples) const {
    // Only a shortfall is damage; more samples than the header says are let through.
    if (format_.samples && samples < *format_.samples)
      throw DamagedSound("The sound holds " + std::to_string(samples) +
                         " samples where its header says " + std::to_string(*format_.samples) +
                         ".");
  }

 private:
  std::uint64_t begin_;
  std::uint64_t limit_;
  std::uint64_t position_;
  // Points at the caller's file or at window_ in this same object, so the object must stay where
  // it was built; StreamDecoder holds it by pointer.
  FileStream* source_;
  std::optional<platform::ReadAheadStream> window_;
  StreamFormat format_;
  std::unique_ptr<BlockDecoder> decoder_;
  std::vector<unsigned char> payload_;
  std::uint32_t dataBlocks_ = 0;
};

bool MicroTalkPcmFrames(const StreamFormat& format) {
  return format.version == 3 ||
         (format.version == 2 && (format.platform == 0 || format.platform == 3));
}

std::string CodecName(const StreamFormat& format) {
  switch (format.codec) {
    case Codec::EaXa:
      return "ea-xa";
    case Codec::Pcm16:
      return "pcm16";
    case Codec::Pcm8:
      return "pcm8";
    case Codec::MicroTalk:
      return format.codecValue == 0x16 && format.secondGeneration ? "microtalk-5" : "microtalk";
    default:
      return "unknown " + Hex(format.codecValue);
  }
}

StreamFormat ReadStreamFormat(FileStream& file, std::uint64_t begin, std::uint64_t limit) {
  const Header header = ReadHeader(file, begin, EffectiveLimit(file, limit));
  if (auto damage = FormatDamage(header.format)) throw DamagedSound(*damage);
  return header.format;
}

StreamSummary SummarizeStream(FileStream& file, std::uint64_t begin, std::uint64_t limit) {
  StreamSummary summary;
  // Only the block heads are read, so the cost follows the number of blocks and not their size;
  // errors inside a payload are not noticed.
  StreamWalk walk(file, begin, limit, false);
  try {
    summary.format = walk.ReadHeader();
    DataBlock block;
    while (walk.Next(block, false)) summary.samples += block.count;
    walk.CheckTotal(summary.samples);
    // A stream that ends at its header's count gives that many, whatever its blocks hold.
    if (walk.Decoder() && walk.Decoder()->EndsAtHeaderCount() && summary.format.samples)
      summary.samples = std::min<std::uint64_t>(summary.samples, *summary.format.samples);
  } catch (const DamagedSound& damage) {
    // ReadHeader may have thrown before its result was assigned, so the format is taken from the
    // walk. The samples counted up to the damage stay.
    summary.format = walk.Format();
    summary.damage = damage.what();
  }
  summary.streamBytes = walk.Walked();
  return summary;
}

// Averages the payload bits over the frames: 674 bits a frame at 22050 Hz comes to 34.4. It
// answers for mono streams only, and only where MicroTalkPcmFrames is false.
std::optional<double> MicroTalkKbits(FileStream& file, std::uint64_t begin, std::uint64_t limit) {
  std::uint64_t bits = 0;
  std::uint64_t frames = 0;
  std::uint32_t rate = 0;
  try {
    StreamWalk walk(file, begin, limit, false);
    const StreamFormat format = walk.ReadHeader();
    if (format.codec != Codec::MicroTalk || format.channels != 1 || MicroTalkPcmFrames(format))
      return std::nullopt;
    rate = format.rate;
    DataBlock block;
    while (walk.Next(block, true)) {
      if (block.count == 0) continue;
      // The channel's bits run from after its start byte to the block's last byte that is
      // not 0 (the padding).
      std::size_t start = 4;
      if (format.version >= 1) {
        if (block.size < 8) break;
        start = 8 + GetLE32(block.payload + 4);
      }
      // Passes the start byte: in a mono block of version 1 with offset 0, the bits begin at
      // payload byte 9.
      ++start;
      std::size_t end = block.size;
      while (end > start && block.payload[end - 1] == 0) --end;
      if (end <= start) break;
      // The 15 bits come off once, for the first block counted, as EncodeMicroTalkStream too
      // writes its header once, before frame 0.
      bits += 8 * std::uint64_t{end - start} - (frames == 0 ? 15 : 0);  // the stream header
      // Rounded up, since a partial last frame is still coded whole.
      frames += (block.count + kMicroTalkFrameSamples - 1) / kMicroTalkFrameSamples;
    }
  } catch (const DamagedSound&) {
    // A stream cut short (only its head was read): the blocks before the cut tell.
  }
  if (frames == 0) return std::nullopt;
  return static_cast<double>(bits) / static_cast<double>(frames) * rate / kMicroTalkFrameSamples /
         1000.0;
}

StreamDecoder::StreamDecoder(FileStream& file, std::uint64_t begin, std::uint64_t limit)
    : walk_(std::make_unique<StreamWalk>(file, begin, limit, true)) {
  walk_->ReadHeader();
  if (auto unsupported = FormatUnsupported(walk_->Format())) throw *unsupported;
}

StreamDecoder::~StreamDecoder() = default;

const StreamFormat& StreamDecoder::Format() const { return walk_->Format(); }

bool StreamDecoder::Next(std::vector<std::int16_t>& samples) {
  BlockDecoder& decoder = *walk_->Decoder();
  const std::optional<std::uint32_t> total = walk_->Format().samples;
  DataBlock block;
  while (!ended_) {
    if (decoder.EndsAtHeaderCount() && total && decoded_ >= *total) {
      // The blocks after the header's count are not decoded, but their heads are walked as
      // the summary walks them: a stream damaged there is damaged for both.
      while (walk_->Next(block, false)) {
      }
      break;
    }
    if (!walk_->Next(block, true)) break;
    if (block.count == 0) continue;
    std::uint32_t count = block.count;
    // `total` minus decoded_ is above 0 here, as the test at the top of the loop has ended the
    // stream otherwise.
    if (decoder.EndsAtHeaderCount() && total)
      count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, *total - decoded_));
    decoder.Decode(block, count, samples);
    decoded_ += count;
    return true;
  }
  // Set before the check, so a call after the end, or after the check has thrown, does not walk
  // again but repeats only the check.
  ended_ = true;
  walk_->CheckTotal(decoded_);
  return false;
}

// Decodes the whole sound and drops the samples, which finds damage inside payloads that
// SummarizeStream passes over. An unsupported codec is not damage and gives nothing.
std::optional<std::string> DecodingDamage(FileStream& file, std::uint64_t begin,
                                          std::uint64_t limit) {
  try {
    StreamDecoder decoder(file, begin, limit);
    std::vector<std::int16_t> samples;
    while (decoder.Next(samples)) {
    }
  } catch (const DamagedSound& damage) {
    return damage.what();
  } catch (const UnsupportedSound&) {
  }
  return std::nullopt;
}

}  // namespace sound
