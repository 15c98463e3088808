#include "sound/new_sound.h"

#include "sound/resampler.h"
#include "sound/sound_error.h"
#include "sound/stream.h"

namespace sound {

std::string NewCodecName(NewCodec codec) {
  switch (codec) {
    case NewCodec::MicroTalk:
      return "microtalk";
    case NewCodec::MicroTalk5:
      return "microtalk-5";
    default:
      return "ea-xa";
  }
}

std::optional<NewCodec> NewCodecNamed(std::string_view name) {
  for (NewCodec codec : {NewCodec::EaXa, NewCodec::MicroTalk, NewCodec::MicroTalk5}) {
    if (name == NewCodecName(codec)) return codec;
  }
  return std::nullopt;
}

namespace {

// Frames of the recording taken at a time.
constexpr std::size_t kPieceFrames = 1 << 16;

/// `samples` rounded and clamped to 16 bits, appended to `pcm`.
void AppendPcm16(const std::vector<float>& samples, std::vector<std::int16_t>& pcm) {
  const std::vector<std::int16_t> piece = ToPcm16(samples);
  pcm.insert(pcm.end(), piece.begin(), piece.end());
}

}  // namespace

NewSound MakeSound(const Recording& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding, platform::Progress& progress) {
  RecordingSource source(recording);
  return MakeSound(source, model, rate, encoding, progress);
}

NewSound MakeSound(SampleSource& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding, platform::Progress& progress) {
  if (rate < kMinEncodeRate || rate > kMaxEncodeRate)
    throw BadWav("A new sound's rate must be between " + std::to_string(kMinEncodeRate) + " and " +
                 std::to_string(kMaxEncodeRate) + " Hz, not " + std::to_string(rate) + ".");
  const MicroTalkVariant variant = encoding.codec == NewCodec::MicroTalk5
                                       ? MicroTalkVariant::FiveToOne
                                       : MicroTalkVariant::TenToOne;
  const int frameBits = encoding.codec == NewCodec::EaXa ? 0
                        : encoding.kbitsAsked
                            ? MicroTalkFrameBits(variant, encoding.kbits, rate)
                            : MicroTalkFrameBitsWithin(variant, encoding.kbits, rate);
  Resampler resampler(recording.Rate(), rate);
  const std::uint64_t length = resampler.OutputLength(recording.Frames());
  if (length > 0xFFFFFFFFu)
    throw BadWav("The recording is too long for a sound's 32-bit sample count.");
  std::vector<std::int16_t> pcm;
  pcm.reserve(static_cast<std::size_t>(length));
  std::vector<float> piece, mono, resampled;
  for (recording.Read(piece, kPieceFrames); !piece.empty(); recording.Read(piece, kPieceFrames)) {
    MixDownInto(piece, recording.Channels(), mono);
    resampled.clear();
    resampler.Push(mono, resampled);
    AppendPcm16(resampled, pcm);
  }
  resampled.clear();
  resampler.Finish(resampled);
  AppendPcm16(resampled, pcm);
  NewSound sound;
  sound.rate = rate;
  sound.samples = pcm.size();
  if (encoding.codec == NewCodec::EaXa) {
    sound.data = EncodeStream(pcm, rate, progress);
  } else {
    MicroTalkTrack track;
    track.keepDecoded = false;
    sound.data = EncodeMicroTalkStream(pcm, rate, variant, frameBits, progress, &track);
    // The rate obtained: the frame bits over the sound's duration.
    if (!pcm.empty())
      sound.kbits =
          static_cast<double>(track.frameBits) * rate / static_cast<double>(pcm.size()) / 1000.0;
  }
  const std::uint32_t unit = model.Unit();
  sound.data.resize((sound.data.size() + unit - 1) / unit * unit, 0);
  sound.header = WriteGroupHeader(NewGroupHeader(model, sound.data.size()));
  return sound;
}

}  // namespace sound
