/// A new sound made from a recording: mixed down to mono, resampled to the model sound's
/// rate (or a chosen one), encoded as one EA-XA version-1 stream padded to the model's
/// unit, with a group header made like the model's. The pair of bytes is what drevmark
/// imports as a `.hdr` and a `.dat`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "sound/group_header.h"
#include "sound/wav.h"

namespace sound {

struct NewSound {
  std::vector<unsigned char> header;  // the `.hdr`
  std::vector<unsigned char> data;    // the `.dat`
  std::uint32_t rate = 0;
  std::uint64_t samples = 0;
};

/// Rates a new sound may have.
inline constexpr std::uint32_t kMinEncodeRate = 8000;
inline constexpr std::uint32_t kMaxEncodeRate = 48000;

/// Encodes `recording` like `model` at `rate`. Raises `BadWav` when the sound is too long
/// for the header's fields.
/// Each block encoded is a step of `progress`.
NewSound MakeSound(const Recording& recording, const GroupHeader& model, std::uint32_t rate,
                   platform::Progress& progress = platform::NoProgress());

}  // namespace sound
