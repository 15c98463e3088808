/*
 * Reads WAV recordings into floats on the 16-bit scale, averages their channels, rounds them to 16
 * bits and writes 16-bit PCM WAVs. The reader walks the chunks once when it is made, checks the
 * format and keeps where the samples start; each read then converts the next frames from there.
 * Reading a whole file goes through the same reader over a view of the bytes. The writer puts down
 * a header with empty lengths, buffers samples as they come, and fills in the lengths at the end,
 * so it needs its finishing call and a file that can seek.
 */
#include "sound/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/byte_order.h"
#include "platform/memory_stream.h"
#include "sound/sound_error.h"

namespace sound {

using platform::GetLE16;
using platform::GetLE32;

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct Format {
  std::uint16_t tag = 0;
  int channels = 0;
  std::uint32_t rate = 0;
  int bits = 0;
};

std::string FormatName(std::uint16_t tag) {
  switch (tag) {
    case 2:
      return "Microsoft ADPCM";
    case 6:
      return "A-law";
    case 7:
      return "mu-law";
    case 0x11:
      return "IMA ADPCM";
    case 0x55:
      return "MP3";
    default:
      return "format " + std::to_string(tag);
  }
}

}  // namespace

namespace {

/// `count` samples of the format at `p`, scaled to the 16-bit range, into `out`.
void Convert(std::uint16_t tag, int bits, const unsigned char* p, std::size_t count, float* out) {
  if (tag == kFormatFloat && bits == 32) {
    for (std::size_t i = 0; i < count; ++i) {
      float v;
      // The word is put together from little-endian bytes and its bits copied into the float, so
      // the result does not depend on the machine's byte order.
      const std::uint32_t word = GetLE32(p + 4 * i);
      std::memcpy(&v, &word, 4);
      // Full scale 1.0 becomes 32768. Infinities and NaN become silence, so they cannot spread
      // into a mix of channels.
      out[i] = std::isfinite(v) ? v * 32768.0f : 0.0f;
    }
  } else if (tag == kFormatFloat) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t word = GetLE32(p + 8 * i) | std::uint64_t{GetLE32(p + 8 * i + 4)} << 32;
      double v;
      std::memcpy(&v, &word, 8);
      // The clamp comes before the narrowing because a double beyond float's range has no defined
      // conversion.
      out[i] = std::isfinite(v) ? static_cast<float>(std::clamp(v * 32768.0, -1e9, 1e9)) : 0.0f;
    }
  } else if (bits == 8) {
    // 8-bit samples are unsigned with silence at 128: 0 gives -32768 and 255 gives 32512.
    for (std::size_t i = 0; i < count; ++i) out[i] = (static_cast<int>(p[i]) - 128) * 256.0f;
  } else if (bits == 16) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(GetLE16(p + 2 * i));
  } else if (bits == 24) {
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned char* s = p + 3 * i;
      // The three bytes fill the top of a 32-bit word, and the shift back down carries the sign:
      // FF FF FF becomes FFFFFF00, then -1.
      const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 |
                                                       static_cast<std::uint32_t>(s[1]) << 16 |
                                                       static_cast<std::uint32_t>(s[2]) << 24) >>
                             8;
      out[i] = static_cast<float>(v) / 256.0f;
    }
  } else {
    // The division is done in double, so the value is rounded only once, on its way to float.
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<float>(static_cast<std::int32_t>(GetLE32(p + 4 * i)) / 65536.0);
  }
}

}  // namespace

WavReader::WavReader(platform::FileStream& file, const std::string& shownName) : file_(file) {
  auto fail = [&](const std::string& what) -> BadWav { return BadWav(shownName + ": " + what); };
  const std::uint64_t total = file_.Size();
  char head[12];
  // A shorter file leaves the head unread; the test below checks the length first and so does not
  // look at it.
  if (total >= 12) {
    file_.Seek(0, platform::SeekOrigin::Begin);
    file_.ReadExact(head, 12);
  }
  if (total < 12 || !BeginsAsWav(std::string_view(head, 12)))
    throw fail("not a WAV file (it does not begin with RIFF/WAVE).");

  std::optional<Format> format;
  bool haveData = false;
  std::uint64_t dataSize = 0;
  std::uint64_t at = 12;
  // The subtraction is unsigned, so `at` must not pass `total`; the break at the end of the loop
  // keeps that true.
  while (total - at >= 8) {
    unsigned char chunk[8];
    file_.Seek(static_cast<std::int64_t>(at), platform::SeekOrigin::Begin);
    file_.ReadExact(chunk, 8);
    const std::string id(reinterpret_cast<const char*>(chunk), 4);
    const std::uint64_t left = total - at - 8;
    std::uint32_t size = GetLE32(chunk + 4);
    if (id == "data" && !haveData && (size == 0 || size == 0xFFFFFFFFu || size > left)) {
      // Sizes a writer to a pipe never filled in, or a file cut short: the samples are
      // whatever follows, to the end of the file (never beyond it).
      if (size != 0 && size != 0xFFFFFFFFu) {
        note_ = shownName + ": its 'data' chunk says " + std::to_string(size) + " bytes, but " +
                std::to_string(left) + " follow; read to the end of the file";
      }
      haveData = true;
      dataStart_ = at + 8;
      dataSize = left;
      // Everything after this point counts as samples, so the 'fmt ' chunk must already have been
      // met.
      break;
    }
    if (size > left)
      throw fail("the '" + id + "' chunk is truncated (it says " + std::to_string(size) +
                 " bytes, " + std::to_string(left) + " follow).");
    if (id == "fmt ") {
      if (size < 16) throw fail("the 'fmt ' chunk is too short.");
      unsigned char body[40];
      // At most 40 bytes are taken; the seek at the top of the loop skips whatever else the chunk
      // holds.
      file_.ReadExact(body, std::min<std::size_t>(size, sizeof body));
      Format f;
      f.tag = GetLE16(body);
      f.channels = GetLE16(body + 2);
      f.rate = GetLE32(body + 4);
      f.bits = GetLE16(body + 14);
      if (f.tag == kFormatExtensible) {
        // The size is tested first, so the extension's own length is read only when the bytes for
        // it were filled in.
        if (size < 40 || GetLE16(body + 16) < 22)
          throw fail("the extensible 'fmt ' chunk is too short.");
        f.tag = GetLE16(body + 24);  // the sub-format GUID's first two bytes
      }
      format = f;
    } else if (id == "data" && !haveData) {
      // The walk goes on after a data chunk of known size, so a 'fmt ' chunk behind it is still
      // found. Later data chunks are passed over.
      haveData = true;
      dataStart_ = at + 8;
      dataSize = size;
    }
    // Chunks start on even offsets: one of 5 bytes moves on by 8 + 5 + 1 = 14. The sum is 64-bit,
    // so a size near 4 GiB does not wrap.
    at += 8 + std::uint64_t{size} + (size & 1);
    if (at > total) break;  // the pad byte of a last odd chunk may be missing
  }

  if (!format) throw fail("there is no 'fmt ' chunk.");
  if (!haveData) throw fail("there is no 'data' chunk.");
  const Format f = *format;
  const bool pcm =
      f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool floating = f.tag == kFormatFloat && (f.bits == 32 || f.bits == 64);
  // Tested before the bit depth, so a compressed file is reported by its format and not by an odd
  // number of bits.
  if (f.tag != kFormatPcm && f.tag != kFormatFloat)
    throw fail("it is compressed (" + FormatName(f.tag) +
               "); only PCM and floating-point recordings can be read.");
  if (!pcm && !floating)
    throw fail(std::string(f.tag == kFormatPcm ? "PCM" : "floating-point") + " with " +
               std::to_string(f.bits) + " bits per sample cannot be read.");
  if (f.channels < 1) throw fail("it has no channels.");
  if (f.rate < 8000 || f.rate > 192000)
    throw fail("its sample rate of " + std::to_string(f.rate) +
               " Hz is outside 8000 to 192000 Hz.");
  tag_ = f.tag;
  bits_ = f.bits;
  rate_ = f.rate;
  channels_ = f.channels;
  // Cannot be zero: the checks above leave at least 8 bits and one channel.
  const std::uint64_t frameBytes =
      static_cast<std::uint64_t>(f.bits / 8) * static_cast<std::uint64_t>(f.channels);
  // A partial last frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
  frames_ = dataSize / frameBytes;
  if (frames_ == 0) throw fail("it holds no samples.");
}

void WavReader::Read(std::vector<float>& out, std::size_t frames) {
  const std::size_t width = static_cast<std::size_t>(bits_ / 8);
  const std::size_t channels = static_cast<std::size_t>(channels_);
  // The request is cut to the frames left, so at the end `out` comes back empty and the file is
  // not touched.
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(frames, frames_ - read_)) * channels;
  out.resize(count);
  if (count == 0) return;
  bytes_.resize(count * width);
  // The position is worked out anew for each read, so other use of the stream between reads does
  // no harm.
  file_.Seek(static_cast<std::int64_t>(dataStart_ + read_ * channels * width),
             platform::SeekOrigin::Begin);
  file_.ReadExact(bytes_.data(), bytes_.size());
  Convert(tag_, bits_, bytes_.data(), count, out.data());
  read_ += count / channels;
}

void RecordingReader::Read(std::vector<float>& out, std::size_t frames) {
  const std::size_t channels = static_cast<std::size_t>(recording_.channels);
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(frames, recording_.Frames() - read_) * channels);
  const auto first = recording_.samples.begin() + static_cast<std::ptrdiff_t>(read_ * channels);
  out.assign(first, first + static_cast<std::ptrdiff_t>(count));
  // With no channels there are no frames and `count` is 0; the floor of 1 keeps the division
  // valid.
  read_ += count / std::max<std::size_t>(channels, 1);
}

// The length is tested first because `substr` throws when it starts past the end. The size in
// bytes 4 to 7 is not looked at.
bool BeginsAsWav(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

Recording ReadWav(std::span<const unsigned char> bytes, const std::string& shownName) {
  platform::ByteView stream(bytes);
  WavReader reader(stream, shownName);
  Recording recording;
  recording.note = reader.Note();
  recording.rate = reader.Rate();
  recording.channels = reader.Channels();
  reader.Read(recording.samples, static_cast<std::size_t>(reader.Frames()));
  return recording;
}

// Samples beyond the last whole frame are ignored, and a single channel is copied unchanged. A
// stereo frame of 100 and -50 gives 25.
void MixDownInto(std::span<const float> interleaved, int channelCount, std::vector<float>& mono) {
  const std::size_t channels = static_cast<std::size_t>(std::max(channelCount, 0));
  if (channels == 0) {
    mono.clear();
    return;
  }
  if (channels == 1) {
    mono.assign(interleaved.begin(), interleaved.end());
    return;
  }
  const std::size_t frames = interleaved.size() / channels;
  mono.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
    mono[i] = static_cast<float>(sum / static_cast<double>(channels));
  }
}

// Only whole frames are passed on; a recording with no channels gives an empty result.
std::vector<float> MixDown(const Recording& recording) {
  std::vector<float> mono;
  MixDownInto(std::span(recording.samples).first(recording.Frames() * recording.channels),
              recording.channels, mono);
  return mono;
}

std::vector<std::int16_t> ToPcm16(std::span<const float> samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN becomes 0, as it would slip
    // through both comparisons below.
    const float v = std::isnan(samples[i]) ? 0.0f : std::round(samples[i]);
    // The limits are applied before the cast, since converting a float outside the target's range
    // is undefined.
    out[i] = static_cast<std::int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v);
  }
  return out;
}

std::vector<unsigned char> Pcm16WavHeader(std::uint32_t rate, int channels, std::uint64_t frames) {
  // 1000 stereo frames take 4000 bytes, and the RIFF size then says 4036. The data size is capped
  // so that adding 36 still fits in 32 bits.
  const std::uint64_t data = frames * static_cast<std::uint64_t>(channels) * 2;
  const std::uint32_t dataSize =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(data, 0xFFFFFFFFu - 36));
  std::vector<unsigned char> h(44, 0);
  unsigned char* p = h.data();
  std::memcpy(p, "RIFF", 4);
  platform::PutLE32(p + 4, 36 + dataSize);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  platform::PutLE32(p + 16, 16);
  platform::PutLE16(p + 20, kFormatPcm);
  platform::PutLE16(p + 22, static_cast<std::uint16_t>(channels));
  platform::PutLE32(p + 24, rate);
  platform::PutLE32(p + 28, rate * static_cast<std::uint32_t>(channels) * 2);
  platform::PutLE16(p + 32, static_cast<std::uint16_t>(channels * 2));
  platform::PutLE16(p + 34, 16);
  std::memcpy(p + 36, "data", 4);
  platform::PutLE32(p + 40, dataSize);
  return h;
}

namespace {
// An even number of bytes, so with two bytes a sample the buffer fills exactly to its reserved
// size and does not grow.
constexpr std::size_t kWavBuffer = 256 * 1024;
}

// The header goes out with 0 frames to hold its place. If `Finish` is not reached, the data size
// stays 0, which `WavReader` takes as running to the end of the file.
WavWriter::WavWriter(platform::FileStream& file, std::uint32_t rate, int channels)
    : file_(file), rate_(rate), channels_(channels) {
  start_ = file_.Position();
  const std::vector<unsigned char> header = Pcm16WavHeader(rate_, channels_, 0);
  file_.Write(header.data(), header.size());
  buffer_.reserve(kWavBuffer);
}

// Each call should bring whole frames, because the division below is made per call: 3 samples of
// stereo count as 1 frame. Samples may stay in the buffer until a later call or `Finish`.
void WavWriter::Append(std::span<const std::int16_t> interleaved) {
  for (std::int16_t sample : interleaved) {
    buffer_.push_back(static_cast<unsigned char>(sample & 0xFF));
    buffer_.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
    if (buffer_.size() >= kWavBuffer) {
      file_.Write(buffer_.data(), buffer_.size());
      buffer_.clear();
    }
  }
  frames_ += interleaved.size() / static_cast<std::size_t>(channels_);
}

// Writes what is still buffered, then overwrites only the two length fields, at 4 and 40 bytes
// from where the header began.
void WavWriter::Finish() {
  if (!buffer_.empty()) file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  const std::vector<unsigned char> header = Pcm16WavHeader(rate_, channels_, frames_);
  // Taken after the last samples are written, so the file is left positioned behind them once the
  // lengths are in.
  const std::uint64_t end = file_.Position();
  file_.Seek(static_cast<std::int64_t>(start_ + 4), platform::SeekOrigin::Begin);
  file_.Write(header.data() + 4, 4);
  file_.Seek(static_cast<std::int64_t>(start_ + 40), platform::SeekOrigin::Begin);
  file_.Write(header.data() + 40, 4);
  file_.Seek(static_cast<std::int64_t>(end), platform::SeekOrigin::Begin);
}

}  // namespace sound
