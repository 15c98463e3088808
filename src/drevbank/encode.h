/// drevbank encode: a WAV made into a sound pair like a model sound of a bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "drevbank/command_line.h"
#include "drevbank/output.h"
#include "drevbank/requested_bank.h"
#include "platform/platform.h"
#include "platform/progress.h"

namespace drevbank {

/// encode: a recording made into a pair like a model sound.
struct EncodeRequest {
  SoundRequest model;
  std::string input;   // the WAV
  std::string output;  // the pair to write, its extension replaced
  std::optional<std::uint32_t> rate;
  std::optional<sound::NewCodec> codec;
  std::optional<double> bitrate;  // MicroTalk's frame rate (kbit/s)
  bool force = false;             // overwrite a pair that is there
};
EncodeRequest ParseEncode(const ArgumentLine& line);

/// encode: the pair made from a recording like a model sound, as written.
struct EncodedSound {
  std::string input;  // the recording, as users see it named
  std::uint16_t model = 0;
  std::string index;            // the model's index
  std::string codecNote;        // `kMicroTalkModelNote` (bank_names.h) when it applies
  std::string codec;            // of the new sound: ea-xa, microtalk, microtalk-5
  std::optional<double> kbits;  // a MicroTalk sound's frame rate
  std::uint64_t samples = 0;
  std::uint32_t rate = 0;
  std::string header;  // the `.hdr` written
  std::size_t headerBytes = 0;
  std::string data;  // the `.dat` written
  std::size_t dataBytes = 0;
  std::string note;  // what reading the recording noticed, if anything
};
EncodedSound EncodeRequested(const EncodeRequest& request, platform::Platform& platform,
                             platform::Progress& progress);
void RenderText(const EncodedSound& encoded, Output& out);
int Encode(const EncodeRequest& request, const RunOptions& options, platform::Platform& platform,
           Output& out);

}  // namespace drevbank
