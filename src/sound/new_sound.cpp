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

NewSound MakeSound(const Recording& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding, platform::Progress& progress) {
  if (rate < kMinEncodeRate || rate > kMaxEncodeRate)
    throw BadWav("A new sound's rate must be between " + std::to_string(kMinEncodeRate) + " and " +
                 std::to_string(kMaxEncodeRate) + " Hz, not " + std::to_string(rate) + ".");
  const MicroTalkVariant variant = encoding.codec == NewCodec::MicroTalk5
                                       ? MicroTalkVariant::FiveToOne
                                       : MicroTalkVariant::TenToOne;
  const int frameBits =
      encoding.codec == NewCodec::EaXa ? 0 : MicroTalkFrameBits(variant, encoding.kbits, rate);
  const std::vector<float> mono = Resample(MixDown(recording), recording.rate, rate);
  if (mono.size() > 0xFFFFFFFFu)
    throw BadWav("The recording is too long for a sound's 32-bit sample count.");
  const std::vector<std::int16_t> pcm = ToPcm16(mono);
  NewSound sound;
  sound.rate = rate;
  sound.samples = pcm.size();
  if (encoding.codec == NewCodec::EaXa) {
    sound.data = EncodeStream(pcm, rate, progress);
  } else {
    sound.data = EncodeMicroTalkStream(pcm, rate, variant, frameBits, progress);
  }
  const std::uint32_t unit = model.Unit();
  sound.data.resize((sound.data.size() + unit - 1) / unit * unit, 0);
  sound.header = WriteGroupHeader(NewGroupHeader(model, sound.data.size()));
  return sound;
}

}  // namespace sound
