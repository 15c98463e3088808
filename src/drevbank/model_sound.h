/// The model a new sound is made like — a recognised sound of the bank whose group header
/// and sample rate the new sound takes — and the recording it is made from. `encode` finds
/// the model in the bank on disk; `add --wav` and `replace --wav` find it in their batch,
/// as earlier lines of a script have left it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bank/folder_edit.h"
#include "drevbank/recording_source.h"
#include "drevbank/requested_bank.h"
#include "sound/group_header.h"
#include "sound/new_sound.h"
#include "sound/wav.h"

namespace drevbank {

struct ModelSound {
  sound::GroupHeader header;
  std::uint32_t rate = 22050;  // of its first variation; 22050 when its stream cannot tell
  /// The codec of its first variation (EA-XA for any codec drevbank does not write) and, for
  /// MicroTalk, its frame rate in kbit/s as measured from its frames.
  sound::NewCodec codec = sound::NewCodec::EaXa;
  std::optional<double> kbits;
};

/// Said of a sound made in EA-XA like a MicroTalk model (`--codec ea-xa`).
inline constexpr const char* kMicroTalkModelNote = "the model is MicroTalk; the new sound is EA-XA";

/// How a sound like `model` is encoded: in `codec` when given, else in the model's; a
/// MicroTalk sound at `kbits` when given, else at the model's rate when it has the model's
/// codec, else at the real games' rate of its variant.
sound::Encoding EncodingFor(const ModelSound& model, std::optional<sound::NewCodec> codec,
                            std::optional<double> kbits);

/// What needs saying of a sound made like `model` in `encoding`: `kMicroTalkModelNote`, or
/// nothing.
std::string CodecNote(const ModelSound& model, const sound::Encoding& encoding);

/// The model made of a stored header and the sound's data (`dataSize` bytes long, its
/// stream header read at `begin` of `data` and not beyond `limit`); nothing when the header
/// is not recognised.
std::optional<ModelSound> ModelOf(std::span<const unsigned char> header, std::uint64_t dataSize,
                                  platform::FileStream& data, std::uint64_t begin,
                                  std::uint64_t limit);

/// Sound `number` of `bank` (on disk) as a model; refuses one whose header is not recognised.
ModelSound ModelInBank(ReadBank& bank, std::uint16_t number, std::optional<std::uint16_t> code,
                       const std::string& shownIndex);

/// The sound in `slot` of the batch's `bank` as a model; nothing when not recognised.
std::optional<ModelSound> ModelInBatch(bank::FolderEdit& edit, const bank::BankRef& bank,
                                       std::uint32_t slot);

/// A recording opened to be encoded: its WAV (a file, or the bytes a request carried), read a
/// piece at a time as the encoder takes it, so a long one is never held whole.
class OpenedRecording : public sound::SampleSource {
 public:
  OpenedRecording(std::unique_ptr<platform::FileStream> file, const std::string& shownName)
      : file_(std::move(file)), wav_(*file_, shownName) {}
  std::uint32_t Rate() const override { return wav_.Rate(); }
  int Channels() const override { return wav_.Channels(); }
  std::uint64_t Frames() const override { return wav_.Frames(); }
  void Read(std::vector<float>& out, std::size_t frames) override { wav_.Read(out, frames); }
  /// How the file was read, when that needs saying (see `sound::Recording::note`).
  const std::string& Note() const { return wav_.Note(); }

 private:
  std::unique_ptr<platform::FileStream> file_;
  sound::WavReader wav_;
};

/// The recording `source` names: its bytes in memory, or its file. A recording we cannot
/// read as a WAV is refused with a message naming it.
std::unique_ptr<OpenedRecording> OpenRecording(platform::FileSystem& files,
                                               const RecordingSource& source);

/// `line` and `note` joined by "; " (either alone when the other is empty): a line and what
/// needs saying of how it came about (how a recording was read, a MicroTalk model).
std::string WithNote(const std::string& line, const std::string& note);

/// Encodes `recording` like `model` at `rate` (the model's when not given) as `encoding`
/// says; a sound too long for the header's fields, or a MicroTalk rate out of reach, is
/// refused.
sound::NewSound EncodeLike(sound::SampleSource& recording, const ModelSound& model,
                           std::optional<std::uint32_t> rate, const sound::Encoding& encoding,
                           const std::string& shownName,
                           platform::Progress& progress = platform::NoProgress());

}  // namespace drevbank
