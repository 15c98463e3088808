#include "drevbank/model_sound.h"

#include <algorithm>
#include <cmath>

#include "bank/category_codes.h"
#include "bank/refusal.h"
#include "drevbank/bank_names.h"
#include "drevbank/sound_view.h"
#include "platform/memory_stream.h"
#include "sound/sound_error.h"
#include "sound/stream.h"

namespace drevbank {

using namespace bank;
using namespace platform;

namespace {

/// Enough of a sound's data for any stream header the games write, and for a MicroTalk
/// stream's first blocks, whose frames give its rate (the same bytes whether the model is
/// read from the bank or from a batch, so both measure the same rate).
constexpr std::size_t kStreamHeadBytes = 8192;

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

ModelSound ModelInBank(ReadBank& bank, std::uint16_t number, std::optional<std::uint16_t> code,
                       const std::string& shownIndex) {
  FoundSound found = FindSound(bank.image.Entries(), number, code);
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  const SoundListing& s = sounds[found.slot];
  std::optional<ModelSound> model;
  if (s.headerInside) {
    model = ModelOf(StoredHeader(bank, s, shownIndex), s.dataSize, *bank.audio, s.dataOffset,
                    std::uint64_t{s.dataOffset} + s.dataSize);
  }
  if (!model) {
    throw Refusal("sound " + std::to_string(number) + " (" + CategoryText(s.code) +
                  ") cannot be a model: its stored header is not a sound group header drevbank "
                  "recognises");
  }
  return *model;
}

std::optional<ModelSound> ModelInBatch(FolderEdit& edit, const BankRef& bank, std::uint32_t slot) {
  const IndexImage& image = edit.Image(bank);
  const IndexEntry entry = image.Entry(slot);
  if (!image.StoredHeader(entry) ||
      std::uint64_t{entry.HeaderOffset} + entry.HeaderSize > image.bytes.size()) {
    return std::nullopt;
  }
  const std::vector<unsigned char> header(
      image.bytes.begin() + entry.HeaderOffset,
      image.bytes.begin() + entry.HeaderOffset + entry.HeaderSize);
  // A header of another layout is no model whatever the data: the data is not read for it,
  // so looking for a category's first recognised sound reads one sound's data, not each.
  if (!sound::ReadGroupHeader(header)) return std::nullopt;
  FolderEdit::DataHead head = edit.PeekData(bank, slot, kStreamHeadBytes);
  MemoryStream data(head.bytes);
  // The stream header lies within the bytes peeked; the data size still decides the group
  // header's byte order.
  return ModelOf(header, head.dataSize, data, 0, head.bytes.size());
}

std::unique_ptr<OpenedRecording> OpenRecording(FileSystem& files, const RecordingSource& source) {
  const std::string shown = source.Shown(files);
  try {
    if (source.bytes) {
      return std::make_unique<OpenedRecording>(std::make_unique<platform::ByteView>(*source.bytes),
                                               shown);
    }
    if (!files.FileExists(source.name)) throw Refusal(shown + " does not exist");
    return std::make_unique<OpenedRecording>(files.Open(source.name, Access::Read), shown);
  } catch (const sound::BadWav& bad) {
    throw Refusal(bad.what());
  }
}

std::string WithNote(const std::string& line, const std::string& note) {
  if (note.empty()) return line;
  if (line.empty()) return note;
  return line + "; " + note;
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

std::string CodecNote(const ModelSound& model, const sound::Encoding& encoding) {
  return model.codec != sound::NewCodec::EaXa && encoding.codec == sound::NewCodec::EaXa
             ? kMicroTalkModelNote
             : "";
}

sound::NewSound EncodeLike(sound::SampleSource& recording, const ModelSound& model,
                           std::optional<std::uint32_t> rate, const sound::Encoding& encoding,
                           const std::string& shownName, platform::Progress& progress) {
  try {
    return sound::MakeSound(recording, model.header, rate.value_or(model.rate), encoding, progress);
  } catch (const sound::BadWav& bad) {
    throw Refusal(shownName + ": " + bad.what());
  }
}

}  // namespace drevbank
