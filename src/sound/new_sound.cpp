/*
 * Builds a new sound, stream data and group header, from a recording. The recording is read in
 * pieces, mixed down to one channel and resampled into a single float buffer, which is then
 * levelled as a whole and turned into 16-bit samples for the stream writer. The finished stream is
 * padded to the model's unit before the header is made from its size.
 */
#include "sound/new_sound.h"

#include <cmath>
#include <memory>

#include "sound/microtalk_encoder.h"
#include "sound/resampler.h"
#include "sound/sound_error.h"

namespace sound {

namespace {

// Frames of the recording taken at a time.
constexpr std::size_t kPieceFrames = 1 << 16;

/// Levels `mono` (at `rate`) as `leveling` asks, saying what it did in `sound`.
void Level(std::vector<float>& mono, std::uint32_t rate, const Leveling& leveling,
           NewSound& sound) {
  // Trimming comes first, so the loudness below is measured on what is kept.
  if (leveling.trim) {
    sound.trimmed = FindSilence(mono, rate);
    ApplyTrim(mono, sound.trimmed);
  }
  // A loudness target takes precedence over a fixed gain; when no gain can be worked out for it,
  // the level stays as it is.
  if (leveling.targetLufs) {
    sound.gainDb = GainToTarget(MeasureLoudness(mono, rate), *leveling.targetLufs).value_or(0);
  } else {
    sound.gainDb = leveling.gainDb.value_or(0);
  }
  if (sound.gainDb != 0) sound.clamped = ApplyGain(mono, sound.gainDb);
}

}  // namespace

NewSound MakeSound(const Recording& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding, platform::Progress& progress) {
  RecordingReader source(recording);
  return MakeSound(source, model, rate, encoding, progress);
}

NewSound MakeSound(SampleSource& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding, platform::Progress& progress) {
  if (rate < kMinEncodeRate || rate > kMaxEncodeRate)
    throw BadWav("A new sound's rate must be between " + std::to_string(kMinEncodeRate) + " and " +
                 std::to_string(kMaxEncodeRate) + " Hz, not " + std::to_string(rate) + ".");
  const std::unique_ptr<StreamWriter> writer = MakeStreamWriter(encoding, rate);
  Resampler resampler(recording.Rate(), rate);
  // The length is worked out ahead of reading, so a recording too long for the count is refused
  // before any of it is converted.
  const std::uint64_t length = resampler.OutputLength(recording.Frames());
  if (length > 0xFFFFFFFFu)
    throw BadWav("The recording is too long for a sound's 32-bit sample count.");
  std::vector<float> mono, piece, frames;
  mono.reserve(static_cast<std::size_t>(length));
  // An empty piece marks the end of the recording.
  for (recording.Read(piece, kPieceFrames); !piece.empty(); recording.Read(piece, kPieceFrames)) {
    MixDownInto(piece, recording.Channels(), frames);
    resampler.Push(frames, mono);
  }
  // Must follow the last piece: it adds the output the resampler could not give before the input
  // ended.
  resampler.Finish(mono);
  NewSound sound;
  Level(mono, rate, encoding.leveling, sound);
  const std::vector<std::int16_t> pcm = ToPcm16(mono);
  std::vector<float>().swap(mono);  // not held while the stream is encoded
  // Measured on the final 16-bit samples, so it reflects the trim, the gain and any clamping.
  sound.loudness = MeasureLoudness(pcm, rate);
  sound.rate = rate;
  if (encoding.codec != NewCodec::EaXa) {
    const MicroTalkVariant variant = encoding.codec == NewCodec::MicroTalk5
                                         ? MicroTalkVariant::FiveToOne
                                         : MicroTalkVariant::TenToOne;
    const double least = MicroTalkKbitsOf(MicroTalkKeptBitRange(variant).low, rate);
    // A raise is reported only for a rate nobody asked for explicitly, the same condition on which
    // the writer picks its other conversion to frame bits.
    if (!encoding.kbitsAsked && encoding.kbits < least) {
      sound.raisedFrom = encoding.kbits;
      // Rounded up to a tenth, so the figure is not below the least rate: 12.31 becomes 12.4.
      sound.raisedTo = std::ceil(least * 10) / 10;
    }
  }
  sound.samples = pcm.size();
  WrittenStream written = writer->Write(pcm, progress);
  sound.data = std::move(written.bytes);
  sound.kbits = written.kbits;
  const std::uint32_t unit = model.Unit();
  // Zero bytes fill the last unit: with a unit of 256, 1000 bytes become 1024, and 1024 stay as
  // they are. The header takes this padded size, so it has to be written afterwards.
  sound.data.resize((sound.data.size() + unit - 1) / unit * unit, 0);
  sound.header = WriteGroupHeader(NewGroupHeader(model, sound.data.size()));
  return sound;
}

}  // namespace sound
