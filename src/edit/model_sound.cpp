#include "edit/model_sound.h"

#include <algorithm>
#include <cmath>

#include "bank/refusal.h"
#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream.h"

namespace edit {

using bank::Refusal;
using namespace platform;

namespace {

/// Enough of a sound's data for any stream header the games write, and for a MicroTalk
/// stream's first blocks, whose frames give its rate (the same bytes whether the model is
/// read from the bank or from a batch, so both measure the same rate).
constexpr std::size_t kStreamHeadBytes = 8192;

/// A WAV opened to be encoded: a file, or the bytes a request carried, read a piece at a
/// time as the encoder takes it, so a long one is never held whole.
class OpenedWav : public sound::SampleSource {
 public:
  OpenedWav(std::unique_ptr<FileStream> file, const std::string& shownName)
      : file_(std::move(file)), wav_(*file_, shownName) {}
  std::uint32_t Rate() const override { return wav_.Rate(); }
  int Channels() const override { return wav_.Channels(); }
  std::uint64_t Frames() const override { return wav_.Frames(); }
  void Read(std::vector<float>& out, std::size_t frames) override { wav_.Read(out, frames); }
  const std::string& Note() const { return wav_.Note(); }

 private:
  std::unique_ptr<FileStream> file_;
  sound::WavReader wav_;
};

/// The WAV `source` names; one we cannot read as a WAV is refused with a message naming it.
std::unique_ptr<OpenedWav> OpenWav(FileSystem& files, const WavSource& source) {
  const std::string shown = source.Shown(files);
  try {
    if (source.bytes) {
      return std::make_unique<OpenedWav>(std::make_unique<ByteView>(*source.bytes), shown);
    }
    if (!files.FileExists(source.name)) throw Refusal(shown + " does not exist");
    return std::make_unique<OpenedWav>(files.Open(source.name, Access::Read), shown);
  } catch (const sound::BadWav& bad) {
    throw Refusal(bad.what());
  }
}

sound::Encoding EncodingFor(const ModelSound& model, std::optional<sound::NewCodec> codec,
                            std::optional<double> kbits) {
  sound::Encoding encoding;
  encoding.codec = codec.value_or(model.codec);
  const bool modelsRate = encoding.codec == model.codec && model.kbits;
  encoding.kbits = kbits        ? *kbits
                   : modelsRate ? std::round(*model.kbits * 10) / 10
                   : encoding.codec == sound::NewCodec::MicroTalk5 ? sound::kMicroTalk5Kbits
                                                                   : sound::kMicroTalkKbits;
  encoding.kbitsAsked = kbits.has_value();
  return encoding;
}

}  // namespace

std::optional<ModelSound> ModelOf(std::span<const unsigned char> header, std::uint64_t dataSize,
                                  FileStream& data, std::uint64_t begin, std::uint64_t limit) {
  std::optional<sound::GroupHeader> group = sound::ReadGroupHeader(header, dataSize);
  if (!group) return std::nullopt;
  ModelSound model;
  model.header = *group;
  try {
    const sound::StreamFormat format = sound::ReadStreamFormat(data, begin, limit);
    if (format.codec == sound::Codec::MicroTalk) {
      model.codec = sound::CodecName(format) == "microtalk-5" ? sound::NewCodec::MicroTalk5
                                                              : sound::NewCodec::MicroTalk;
      model.kbits = sound::MicroTalkKbits(data, begin, std::min(limit, begin + kStreamHeadBytes));
    }
    if (format.rate >= sound::kMinEncodeRate && format.rate <= sound::kMaxEncodeRate) {
      model.rate = format.rate;
    }
  } catch (const sound::DamagedSound&) {
    // A model whose stream cannot tell its rate still gives its header; 22050 Hz it is.
  }
  return model;
}

std::optional<ModelSound> ModelOf(const bank::FolderEdit::StoredSound& sound) {
  // A header of another layout is no model whatever the data: the data is not read for it,
  // so looking for a category's first recognised sound reads one sound's data, not each.
  if (sound.header.empty() || !sound::ReadGroupHeader(sound.header)) return std::nullopt;
  const bank::FolderEdit::DataHead head = sound.data(kStreamHeadBytes);
  MemoryStream data(head.bytes);
  // The stream header lies within the bytes read; the data size still decides the group
  // header's byte order.
  return ModelOf(sound.header, head.dataSize, data, 0, head.bytes.size());
}

MadeSound MakeLike(FileSystem& files, const Recording& recording, const ModelSound& model,
                   Progress& progress) {
  const std::string shown = recording.wav.Shown(files);
  const std::unique_ptr<OpenedWav> wav = OpenWav(files, recording.wav);
  const sound::Encoding encoding = EncodingFor(model, recording.codec, recording.kbits);
  MadeSound made;
  made.codec = encoding.codec;
  made.eaXaOfMicroTalk =
      model.codec != sound::NewCodec::EaXa && encoding.codec == sound::NewCodec::EaXa;
  try {
    made.sound = sound::MakeSound(*wav, model.header, recording.rate.value_or(model.rate), encoding,
                                  progress);
  } catch (const sound::BadWav& bad) {
    throw Refusal(shown + ": " + bad.what());
  }
  made.readNote = wav->Note();
  return made;
}

}  // namespace edit
