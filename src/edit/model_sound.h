/// The model a new sound is made like — a recognised sound of the bank whose group header
/// and sample rate the new sound takes — and the one way a recording is made into a sound
/// like it. `encode` finds the model in the bank on disk; an import or a replace from a
/// recording finds it in its batch, as the batch's earlier edits have left it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "bank/folder_edit.h"
#include "edit/recording.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/progress.h"
#include "sound/group_header.h"
#include "sound/new_sound.h"
#include "sound/wav.h"

namespace edit {

struct ModelSound {
  sound::GroupHeader header;
  std::uint32_t rate = 22050;  // of its first variation; 22050 when its stream cannot tell
  /// The codec of its first variation (EA-XA for any codec drevbank does not write) and, for
  /// MicroTalk, its frame rate in kbit/s as measured from its frames.
  sound::NewCodec codec = sound::NewCodec::EaXa;
  std::optional<double> kbits;
};

/// The model made of a stored header and the sound's data (`dataSize` bytes long, its
/// stream header read at `begin` of `data` and not beyond `limit`); nothing when the header
/// is not recognised.
std::optional<ModelSound> ModelOf(std::span<const unsigned char> header, std::uint64_t dataSize,
                                  platform::FileStream& data, std::uint64_t begin,
                                  std::uint64_t limit);

/// A sound of a batch as a model; nothing when its header is not recognised (its data is
/// then not read).
std::optional<ModelSound> ModelOf(const bank::FolderEdit::StoredSound& sound);

/// A sound made from a recording like a model: the sound, the codec it was made in, whether
/// it was made in EA-XA like a MicroTalk model, and what reading the WAV noticed.
struct MadeSound {
  sound::NewSound sound;
  sound::NewCodec codec = sound::NewCodec::EaXa;
  bool eaXaOfMicroTalk = false;
  std::string readNote;  // see `sound::Recording::note`; empty when nothing needs saying
};

/// Encodes `recording` like `model`: in its codec when given, else in the model's; a
/// MicroTalk sound at its rate when given, else at the model's rate when it has the model's
/// codec, else at the real games' rate of its variant; at its sample rate when given, else
/// the model's. A WAV that cannot be read and a sound too long for the header's fields are
/// refused, naming the recording; a MicroTalk rate asked that the encoder does not keep raises
/// `sound::MicroTalkRateOutOfRange` before the WAV is read.
MadeSound MakeLike(platform::FileSystem& files, const Recording& recording, const ModelSound& model,
                   platform::Progress& progress);

}  // namespace edit
