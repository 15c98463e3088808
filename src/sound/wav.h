/// WAV files: read any PCM (8, 16, 24, 32-bit) or float (32, 64-bit) recording, plain or
/// WAVE_FORMAT_EXTENSIBLE, with any number of channels, whole or a piece at a time as an
/// encoder takes it; write 16-bit PCM, a block at a time so a long decode never sits in
/// memory whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

/// A recording's frames, taken a piece at a time: a WAV read as it goes, or a recording held
/// in memory.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual std::uint32_t Rate() const = 0;
  virtual int Channels() const = 0;
  virtual std::uint64_t Frames() const = 0;
  /// The next frames, up to `frames` of them, interleaved into `out` (resized to what was
  /// read: empty at the end), scaled as `Recording::samples` are.
  virtual void Read(std::vector<float>& out, std::size_t frames) = 0;
};

/// A WAV in a stream, read a piece at a time: the chunks before the samples when it is made
/// (raising `BadWav` as `ReadWav` does), the samples as they are asked for. `file` must
/// outlive it.
class WavReader : public SampleSource {
 public:
  WavReader(platform::FileStream& file, const std::string& shownName);
  std::uint32_t Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  std::uint64_t Frames() const override { return frames_; }
  void Read(std::vector<float>& out, std::size_t frames) override;
  /// As `Recording::note`.
  const std::string& Note() const { return note_; }

 private:
  platform::FileStream& file_;
  std::uint16_t tag_ = 0;
  int bits_ = 0;
  std::uint32_t rate_ = 0;
  int channels_ = 0;
  std::uint64_t dataStart_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t read_ = 0;  // frames handed out
  std::string note_;
  std::vector<unsigned char> bytes_;
};

/// The frames of a recording held in memory, read as a source (as `WavReader` reads a file).
class RecordingReader : public SampleSource {
 public:
  explicit RecordingReader(const Recording& recording) : recording_(recording) {}
  std::uint32_t Rate() const override { return recording_.rate; }
  int Channels() const override { return recording_.channels; }
  std::uint64_t Frames() const override { return recording_.Frames(); }
  void Read(std::vector<float>& out, std::size_t frames) override;

 private:
  const Recording& recording_;
  std::uint64_t read_ = 0;
};

/// Whether `bytes` begin as a WAV file does ("RIFF", a size, "WAVE").
bool BeginsAsWav(std::string_view bytes);

/// Reads a WAV from its bytes; `shownName` names it in messages. A 'data' chunk whose size
/// is 0 or 0xFFFFFFFF (a WAV written to a pipe, whose sizes were never filled in) runs to
/// the end of the file, and so does one that says more bytes than follow (with a `note`).
/// Raises `BadWav` for a file that is not RIFF/WAVE, other truncated chunks, no samples, a
/// compressed format, or a rate outside 8000–192000.
Recording ReadWav(std::span<const unsigned char> bytes, const std::string& shownName);

/// The channels averaged into one.
std::vector<float> MixDown(const Recording& recording);
/// The frames of `interleaved` (of `channels` channels) averaged into one channel, into `mono`
/// (resized to the frames).
void MixDownInto(std::span<const float> interleaved, int channels, std::vector<float>& mono);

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
