/// WAV files: read any PCM (8, 16, 24, 32-bit) or float (32, 64-bit) recording, plain or
/// WAVE_FORMAT_EXTENSIBLE, with any number of channels; write 16-bit PCM, a block at a time
/// so a long decode never sits in memory whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace sound {

struct Recording {
  std::uint32_t rate = 0;
  int channels = 0;
  /// Interleaved samples scaled to the 16-bit range (−32768 … 32767 for full scale); a
  /// 16-bit recording's samples are held exactly.
  std::vector<float> samples;
  /// A remark on how the file was read, for the user: its 'data' chunk said more bytes than
  /// the file holds and was read to the file's end. Empty when there is none.
  std::string note{};
  std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

/// Reads a WAV from its bytes; `shownName` names it in messages. A 'data' chunk whose size
/// is 0 or 0xFFFFFFFF (a WAV written to a pipe, whose sizes were never filled in) runs to
/// the end of the file, and so does one that says more bytes than follow (with a `note`).
/// Raises `BadWav` for a file that is not RIFF/WAVE, other truncated chunks, no samples, a
/// compressed format, or a rate outside 8000–192000.
Recording ReadWav(std::span<const unsigned char> bytes, const std::string& shownName);

/// The channels averaged into one.
std::vector<float> MixDown(const Recording& recording);

/// Rounds and clamps samples to 16 bits.
std::vector<std::int16_t> ToPcm16(std::span<const float> samples);

/// The 44 bytes of a 16-bit PCM WAV header for `frames` frames.
std::vector<unsigned char> Pcm16WavHeader(std::uint32_t rate, int channels, std::uint64_t frames);

/// Writes a 16-bit PCM WAV into `file` from its current start: a header, then samples as
/// they come; `Finish` writes the final lengths.
class WavWriter {
 public:
  WavWriter(platform::FileStream& file, std::uint32_t rate, int channels);
  void Append(std::span<const std::int16_t> interleaved);
  void Finish();
  std::uint64_t Frames() const { return frames_; }

 private:
  platform::FileStream& file_;
  std::uint32_t rate_;
  int channels_;
  std::uint64_t start_ = 0;  // where the header begins
  std::uint64_t frames_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace sound
