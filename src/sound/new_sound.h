/// A new sound made from a recording: mixed down to mono, resampled to the model sound's
/// rate (or a chosen one), leveled when asked (its silent ends trimmed, a gain or the gain to
/// a target loudness; `loudness.h`) and measured, encoded as one stream (EA-XA version 1, or
/// MicroTalk 10:1 or 5:1 at a frame rate in kbit/s) padded to the model's unit, with a group header
/// made like the model's. The pair of bytes is what drevmark imports as a `.hdr` and a `.dat`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/progress.h"
#include "sound/group_header.h"
#include "sound/loudness.h"
#include "sound/stream_writer.h"
#include "sound/wav.h"

namespace sound {

struct NewSound {
  std::vector<unsigned char> header;  // the `.hdr`
  std::vector<unsigned char> data;    // the `.dat`
  std::uint32_t rate = 0;
  std::uint64_t samples = 0;
  double kbits = 0;   // MicroTalk: the frame bits written over the duration, kbit/s; 0 for EA-XA
  Trim trimmed;       // the frames cut at each end, at the new rate
  double gainDb = 0;  // the gain applied
  std::uint64_t clamped = 0;  // samples the gain pushed past full scale, clamped
  Loudness loudness;          // of the sound's 16-bit samples, as encoded
  /// MicroTalk: a rate nobody asked for (the model's) that was below the least the encoder
  /// keeps, and that least, both kbit/s; 0 when it was not raised.
  double raisedFrom = 0;
  double raisedTo = 0;
};

/// What is done to the mono samples at the new rate before they are encoded, in this order:
/// the silence at the ends trimmed, then a gain: `gainDb`, or the one that brings the trimmed
/// sound to `targetLufs` (which, given, decides it; a silent sound gets none).
struct Leveling {
  bool trim = false;
  std::optional<double> gainDb;
  std::optional<double> targetLufs;
};

/// Rates a new sound may have.
inline constexpr std::uint32_t kMinEncodeRate = 8000;
inline constexpr std::uint32_t kMaxEncodeRate = 48000;

/// How a new sound is encoded (the codec and its rate, `stream_writer.h`) and leveled.
struct Encoding : StreamEncoding {
  Leveling leveling{};
};
/// The real games' frame rates: 10:1 at 674 bits a frame, 5:1 at 1,215, at 22050 Hz.
inline constexpr double kMicroTalkKbits = 34.4;
inline constexpr double kMicroTalk5Kbits = 62.0;

/// Encodes `recording` like `model` at `rate` as `encoding` says. Raises `BadWav` when the
/// sound is too long for the header's fields, and `MicroTalkRateOutOfRange` for a MicroTalk
/// rate asked for that the encoder does not keep (before reading the recording).
/// Each block (MicroTalk: frame) encoded is a step of `progress`. The recording is taken a
/// piece at a time, mixed down and resampled as it comes: what is held whole is the mono
/// samples at the new rate (as they come, then in 16 bits) and the stream made of them.
NewSound MakeSound(SampleSource& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding = {},
                   platform::Progress& progress = platform::NoProgress());
/// The same, of a recording held in memory.
NewSound MakeSound(const Recording& recording, const GroupHeader& model, std::uint32_t rate,
                   const Encoding& encoding = {},
                   platform::Progress& progress = platform::NoProgress());

}  // namespace sound
