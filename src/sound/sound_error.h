/// The two ways sound content can be unusable: `DamagedSound` for bytes inside a bank or a
/// `.dat` that do not form the stream their header promises, `BadWav` for an input
/// recording we cannot read. Both carry a sentence that says what is wrong, for the user.
/// Each is an error of its kind (see platform/tool_error.h): damaged; a recording or a stream
/// this tool cannot read is unsupported.
#pragma once

#include <string>

#include "platform/tool_error.h"

namespace sound {

class DamagedSound : public platform::ToolError {
 public:
  explicit DamagedSound(const std::string& message)
      : ToolError(platform::ErrorKind::Damaged, message) {}
};

/// Damage found inside a data block while decoding it, said as a clause that names the
/// block ("its bits run out in block 3"), for the caller to complete with the variation.
class DamagedBlock : public DamagedSound {
 public:
  using DamagedSound::DamagedSound;
};

class BadWav : public platform::ToolError {
 public:
  explicit BadWav(const std::string& message)
      : ToolError(platform::ErrorKind::Unsupported, message) {}
};

/// A stream that cannot be decoded for a reason other than damage (MicroTalk, an unknown
/// codec); the message names the codec. `RawIntact()`: the stream is whole in a form this
/// tool does not decode, so its raw bytes are still worth taking out as they are.
class UnsupportedSound : public platform::ToolError {
 public:
  explicit UnsupportedSound(const std::string& message, bool rawIntact = false)
      : ToolError(platform::ErrorKind::Unsupported, message), rawIntact_(rawIntact) {}
  bool RawIntact() const { return rawIntact_; }

 private:
  bool rawIntact_;
};

}  // namespace sound
