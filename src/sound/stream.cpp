#include "sound/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "sound/ea_xa.h"
#include "sound/ea_xa_math.h"
#include "sound/sound_error.h"

namespace sound {

using drevmark::FileStream;
using drevmark::GetBE32;
using drevmark::GetLE16;
using drevmark::GetLE32;
using drevmark::SeekOrigin;

namespace {

constexpr int kMaxChannels = 8;
constexpr std::size_t kReadWindow = 64 * 1024;
constexpr std::size_t kRawFrameBytes = 61;  // 0xEE, two history samples, 28 samples

bool IsTag(const unsigned char* bytes, const char (&tag)[5]) {
  return std::memcmp(bytes, tag, 4) == 0;
}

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
};

Patches ReadPatches(const unsigned char* payload, std::size_t size) {
  if (size < 4 || payload[0] != 'P' || payload[1] != 'T')
    throw DamagedSound("The stream header does not begin with 'PT'.");
  Patches patches;
  std::size_t at = 4;  // after "PT" and the 16-bit platform
  while (at < size) {
    const unsigned tag = payload[at++];
    if (tag == 0xFF) break;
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
    if (length > 4) {
      at += static_cast<std::size_t>(length);
      continue;
    }
    std::uint32_t value = 0;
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
  format.version = static_cast<int>(std::min<std::uint32_t>(p.version.value_or(0), 0x7FFF));
  format.channels = static_cast<int>(std::min<std::uint32_t>(p.channels.value_or(1), 0x7FFF));
  format.rate = p.rate.value_or(22050);
  format.samples = p.samples;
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
  if (format.channels < 1 || format.channels > kMaxChannels)
    return "The stream header gives " + std::to_string(format.channels) + " channels.";
  if (format.version > 3)
    return "The stream header gives version " + std::to_string(format.version) + ".";
  return std::nullopt;
}

// Why `format` cannot be decoded though it is not damaged, or nothing.
std::optional<std::string> FormatUnsupported(const StreamFormat& format) {
  if (format.codec == Codec::MicroTalk)
    return "The sound is coded with MicroTalk, which cannot be decoded; it can still be "
           "exported raw.";
  if (format.codec == Codec::Unknown)
    return "The sound is coded with an unknown codec (" + CodecName(format) +
           "), which cannot be decoded; it can still be exported raw.";
  if (format.codec == Codec::EaXa && format.version > 2)
    return "The sound is coded with EA-XA version " + std::to_string(format.version) +
           ", which cannot be decoded; it can still be exported raw.";
  if (format.codec == Codec::EaXa && !format.split && format.channels > 2)
    return "The sound holds interleaved EA-XA with " + std::to_string(format.channels) +
           " channels, which cannot be decoded.";
  return std::nullopt;
}

std::uint64_t FramesFor(std::uint64_t samples) {
  return (samples + kEaXaFrameSamples - 1) / kEaXaFrameSamples;
}

// The fewest payload bytes a data block of `samples` per channel can take.
std::uint64_t MinimumPayload(const StreamFormat& f, std::uint64_t samples) {
  const std::uint64_t channels = static_cast<std::uint64_t>(f.channels);
  std::uint64_t bytes = 4 + (f.version >= 1 ? 4 * channels : 0);
  switch (f.codec) {
    case Codec::Pcm16:
      return bytes + samples * channels * 2;
    case Codec::Pcm8:
      return bytes + samples * channels;
    case Codec::EaXa:
      if (f.version == 0) bytes += 8;
      if (f.version == 1) bytes += 4 * channels;
      return bytes + FramesFor(samples) * kEaXaFrameBytes * channels;
    default:
      return bytes;
  }
}

std::string At(std::uint64_t offset) { return "at byte " + std::to_string(offset); }

struct Header {
  StreamFormat format;
  std::uint64_t end = 0;  // the file offset after the header block
};

// The stream header at `begin`, or damage.
Header ReadHeader(FileStream& file, std::uint64_t begin, std::uint64_t limit) {
  unsigned char head[8];
  if (limit < begin || limit - begin < 8 || ReadAt(file, begin, head, 8) < 8 ||
      !IsTag(head, "SCHl"))
    throw DamagedSound("The sound does not begin with a stream header ('SCHl').");
  const std::uint32_t size = GetLE32(head + 4);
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

std::string CodecName(const StreamFormat& format) {
  switch (format.codec) {
    case Codec::EaXa:
      return "ea-xa";
    case Codec::Pcm16:
      return "pcm16";
    case Codec::Pcm8:
      return "pcm8";
    case Codec::MicroTalk:
      return "microtalk";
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
  limit = EffectiveLimit(file, limit);
  std::uint64_t position = begin;
  try {
    const Header header = ReadHeader(file, begin, limit);
    summary.format = header.format;
    position = header.end;
    if (auto damage = FormatDamage(summary.format)) throw DamagedSound(*damage);
    const bool checkSize = !FormatUnsupported(summary.format);
    while (limit - position >= 8) {
      unsigned char head[12];
      const std::size_t got =
          ReadAt(file, position, head, std::min<std::uint64_t>(12, limit - position));
      if (got < 8) break;
      if (IsEndTag(head)) {
        if (IsTag(head, "SCEl"))
          position += std::clamp<std::uint32_t>(
              GetLE32(head + 4), 8,
              static_cast<std::uint32_t>(std::min<std::uint64_t>(limit - position, 0xFFFFFFFF)));
        break;
      }
      const std::uint32_t size = GetLE32(head + 4);
      if (size < 8)
        throw DamagedSound("The block " + TagText(head) + " " + At(position - begin) +
                           " gives a size of " + std::to_string(size) + " bytes.");
      if (size > limit - position)
        throw DamagedSound("The block " + TagText(head) + " " + At(position - begin) +
                           " runs past the end of the sound.");
      if (IsTag(head, "SCDl")) {
        if (size < 12)
          throw DamagedSound("The data block " + At(position - begin) +
                             " is too small to hold its sample count.");
        const std::uint32_t samples = GetLE32(head + 8);
        if (checkSize && MinimumPayload(summary.format, samples) > size - 8)
          throw DamagedSound("The data block " + At(position - begin) + " is too small for its " +
                             std::to_string(samples) + " samples.");
        summary.samples += samples;
      } else if (!IsTag(head, "SCCl") && !IsTag(head, "SCLl")) {
        throw DamagedSound("An unknown block " + TagText(head) + " stands " + At(position - begin) +
                           " of the sound.");
      }
      position += size;
    }
    if (summary.format.samples && summary.samples < *summary.format.samples)
      throw DamagedSound("The sound holds " + std::to_string(summary.samples) +
                         " samples where its header says " +
                         std::to_string(*summary.format.samples) + ".");
  } catch (const DamagedSound& damage) {
    summary.damage = damage.what();
  }
  summary.streamBytes = position - begin;
  return summary;
}

StreamDecoder::StreamDecoder(FileStream& file, std::uint64_t begin, std::uint64_t limit)
    : file_(file), position_(begin), limit_(EffectiveLimit(file, limit)) {
  const Header header = ReadHeader(file_, begin, limit_);
  format_ = header.format;
  position_ = header.end;
  if (auto damage = FormatDamage(format_)) throw DamagedSound(*damage);
  if (auto unsupported = FormatUnsupported(format_)) throw UnsupportedSound(*unsupported);
  begin_ = begin;
}

const unsigned char* StreamDecoder::Bytes(std::uint64_t at, std::size_t count) {
  if (at >= windowStart_ && at - windowStart_ + count <= block_.size())
    return block_.data() + (at - windowStart_);
  if (count > limit_ - std::min(at, limit_)) return nullptr;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, kReadWindow), limit_ - at));
  block_.resize(want);
  const std::size_t got = ReadAt(file_, at, block_.data(), want);
  block_.resize(got);
  windowStart_ = at;
  return got >= count ? block_.data() : nullptr;
}

bool StreamDecoder::Next(std::vector<std::int16_t>& samples) {
  while (!ended_) {
    const unsigned char* head = limit_ - position_ >= 8 ? Bytes(position_, 8) : nullptr;
    if (head == nullptr || IsEndTag(head)) {
      ended_ = true;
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
      const unsigned char* payload = Bytes(position_ + 8, size - 8);
      if (payload == nullptr)
        throw DamagedSound("The data block " + At(offset) + " runs past the end of the file.");
      const std::uint32_t count = GetLE32(payload);
      position_ += size;
      if (count == 0) continue;
      DecodeBlock(payload, size - 8, count, offset, samples);
      decoded_ += count;
      return true;
    }
    if (!IsTag(head, "SCCl") && !IsTag(head, "SCLl"))
      throw DamagedSound("An unknown block " + TagText(head) + " stands " + At(offset) +
                         " of the sound.");
    position_ += size;
  }
  if (format_.samples && decoded_ < *format_.samples)
    throw DamagedSound("The sound holds " + std::to_string(decoded_) +
                       " samples where its header says " + std::to_string(*format_.samples) + ".");
  return false;
}

void StreamDecoder::DecodeBlock(const unsigned char* payload, std::size_t size, std::uint32_t count,
                                std::uint64_t offset, std::vector<std::int16_t>& samples) {
  const int channels = format_.channels;
  const std::string where = "The data block " + At(offset);
  if (MinimumPayload(format_, count) > size)
    throw DamagedSound(where + " is too small for its " + std::to_string(count) + " samples.");
  samples.assign(std::size_t{count} * channels, 0);

  // Where each channel's data begins in the payload (the first alone when interleaved).
  std::size_t starts[kMaxChannels] = {};
  if (format_.version >= 1) {
    const std::size_t base = 4 + 4 * static_cast<std::size_t>(channels);
    for (int c = 0; c < channels; ++c) {
      const std::uint64_t start = std::uint64_t{base} + GetLE32(payload + 4 + 4 * c);
      if (start > size)
        throw DamagedSound(where + " points channel " + std::to_string(c + 1) + " past its end.");
      starts[c] = static_cast<std::size_t>(start);
    }
  } else {
    starts[0] = 4;
  }
  const std::uint64_t frames = FramesFor(count);
  auto need = [&](std::size_t at, std::uint64_t bytes) {
    if (bytes > size - std::min(at, size))
      throw DamagedSound(where + " is too small for its " + std::to_string(count) + " samples.");
  };

  if (format_.codec == Codec::Pcm16 || format_.codec == Codec::Pcm8) {
    const std::size_t width = format_.codec == Codec::Pcm16 ? 2 : 1;
    for (int c = 0; c < (format_.split ? channels : 1); ++c) {
      std::size_t at = starts[c];
      if (format_.split && format_.version == 0) at = 4 + c * std::size_t{count} * width;
      const std::uint64_t values = format_.split ? count : std::uint64_t{count} * channels;
      need(at, values * width);
      const unsigned char* p = payload + at;
      std::int16_t* out = samples.data() + (format_.split ? c : 0);
      const std::size_t stride = format_.split ? channels : 1;
      for (std::uint64_t i = 0; i < values; ++i) {
        out[i * stride] = width == 2
                              ? static_cast<std::int16_t>(GetLE16(p + 2 * i))
                              : static_cast<std::int16_t>(static_cast<signed char>(p[i]) * 256);
      }
    }
    return;
  }

  const bool rounding = format_.version < 2;
  if (!format_.split) {
    // Interleaved: one run of 15-byte mono or 30-byte stereo frames.
    std::size_t at = starts[0] + (format_.version == 0 ? 8 : 0) +
                     (format_.version == 1 ? 4 * static_cast<std::size_t>(channels) : 0);
    const std::size_t frameBytes = channels == 2 ? 30 : kEaXaFrameBytes;
    need(at, frames * frameBytes);
    EaXaHistory left{history_[0][0], history_[0][1]};
    EaXaHistory right{history_[1][0], history_[1][1]};
    for (std::uint64_t k = 0; k < frames; ++k) {
      const int n = static_cast<int>(
          std::min<std::uint64_t>(kEaXaFrameSamples, count - k * kEaXaFrameSamples));
      std::int16_t* out = samples.data() + k * kEaXaFrameSamples * channels;
      if (channels == 2)
        DecodeEaXaStereoSamples(payload + at + k * frameBytes, left, right, rounding, out, n);
      else
        DecodeEaXaSamples(payload + at + k * frameBytes, left, rounding, out, 1, n);
    }
    history_[0][0] = left.h1;
    history_[0][1] = left.h2;
    history_[1][0] = right.h1;
    history_[1][1] = right.h2;
    return;
  }

  for (int c = 0; c < channels; ++c) {
    std::size_t at = starts[c];
    if (format_.version == 0) at = 12 + c * frames * kEaXaFrameBytes;
    if (format_.version == 1) at += 4;  // history bytes: the decoder carries its own
    EaXaHistory history{history_[c][0], history_[c][1]};
    for (std::uint64_t k = 0; k < frames; ++k) {
      const int n = static_cast<int>(
          std::min<std::uint64_t>(kEaXaFrameSamples, count - k * kEaXaFrameSamples));
      std::int16_t* out = samples.data() + k * kEaXaFrameSamples * channels + c;
      need(at, 1);
      if (format_.version == 2 && payload[at] == 0xEE) {
        need(at, kRawFrameBytes);
        for (int i = 0; i < n; ++i)
          out[static_cast<std::size_t>(i) * channels] =
              static_cast<std::int16_t>(drevmark::GetBE16(payload + at + 5 + 2 * i));
        history.h1 = out[static_cast<std::size_t>(n - 1) * channels];
        history.h2 = n >= 2 ? out[static_cast<std::size_t>(n - 2) * channels] : history.h1;
        at += kRawFrameBytes;
      } else {
        need(at, kEaXaFrameBytes);
        DecodeEaXaSamples(payload + at, history, rounding, out, channels, n);
        at += kEaXaFrameBytes;
      }
    }
    history_[c][0] = history.h1;
    history_[c][1] = history.h2;
  }
}

namespace {

void PutPatch(std::vector<unsigned char>& out, unsigned char tag, std::uint32_t value) {
  unsigned char bytes[4];
  drevmark::PutBE32(bytes, value);
  int skip = 0;
  while (skip < 3 && bytes[skip] == 0) ++skip;
  out.push_back(tag);
  out.push_back(static_cast<unsigned char>(4 - skip));
  out.insert(out.end(), bytes + skip, bytes + 4);
}

void PutBlockHead(std::vector<unsigned char>& out, const char (&tag)[5], std::uint32_t size) {
  out.insert(out.end(), tag, tag + 4);
  unsigned char bytes[4];
  drevmark::PutLE32(bytes, size);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

std::vector<unsigned char> EncodeStream(const std::vector<std::int16_t>& samples,
                                        std::uint32_t rate) {
  // Whole frames in every block but the last, so a decoder that drops a partial frame at a
  // block's end loses nothing before the stream's end: 73 frames, 2,044 samples.
  constexpr std::size_t kBlockSamples = 2048 / kEaXaFrameSamples * kEaXaFrameSamples;
  std::vector<unsigned char> out;
  out.reserve(64 + samples.size() * kEaXaFrameBytes / kEaXaFrameSamples +
              (samples.size() / kBlockSamples + 1) * 24);

  std::vector<unsigned char> header = {'P', 'T', 0, 0, 0xFD};
  PutPatch(header, 0x80, 1);
  PutPatch(header, 0x82, 1);
  PutPatch(header, 0xA0, 0x0A);
  PutPatch(header, 0x84, rate);
  PutPatch(header, 0x85, static_cast<std::uint32_t>(samples.size()));
  header.push_back(0xFF);
  header.resize((header.size() + 3) / 4 * 4, 0);
  PutBlockHead(out, "SCHl", static_cast<std::uint32_t>(8 + header.size()));
  out.insert(out.end(), header.begin(), header.end());

  EaXaHistory history;
  for (std::size_t first = 0; first < samples.size(); first += kBlockSamples) {
    const std::size_t count = std::min(kBlockSamples, samples.size() - first);
    const std::size_t frames = FramesFor(count);
    const std::size_t size = 8 + 4 + 4 + 4 + frames * kEaXaFrameBytes;
    PutBlockHead(out, "SCDl", static_cast<std::uint32_t>(size));
    const std::size_t at = out.size();
    out.resize(at + size - 8);
    unsigned char* p = out.data() + at;
    drevmark::PutLE32(p, static_cast<std::uint32_t>(count));
    drevmark::PutLE32(p + 4, 0);
    drevmark::PutLE16(p + 8, static_cast<std::uint16_t>(history.h1));
    drevmark::PutLE16(p + 10, static_cast<std::uint16_t>(history.h2));
    for (std::size_t k = 0; k < frames; ++k) {
      const std::size_t from = first + k * kEaXaFrameSamples;
      const std::size_t n = std::min<std::size_t>(kEaXaFrameSamples, first + count - from);
      EncodeEaXaFrame(std::span(samples.data() + from, n), history, p + 12 + k * kEaXaFrameBytes);
    }
  }
  PutBlockHead(out, "SCEl", 8);
  return out;
}

}  // namespace sound
