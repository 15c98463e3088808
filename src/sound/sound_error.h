/// The ways sound content can be unusable, each a sentence for the user that says what is
/// wrong and an error of its kind (see platform/tool_error.h): `DamagedSound` (damaged) for
/// bytes inside a bank or a `.dat` that do not form the stream their header promises, and its
/// `DamagedBlock` for damage found while decoding one block; `UnsupportedSound` for a stream
/// this tool cannot decode though it is not damaged; `BadWav` (unsupported) for a recording
/// that cannot be read or a new sound that cannot be made of it (a rate, a length or a
/// MicroTalk bit rate out of range).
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

/// A stream that cannot be decoded for a reason other than damage (an unknown codec, a
/// version or channel layout of a known one that is not decoded); the message says which.
/// `RawIntact()`: the stream is whole in a form this tool does not decode, so its raw bytes
/// are still worth taking out as they are.
class UnsupportedSound : public platform::ToolError {
 public:
  explicit UnsupportedSound(const std::string& message, bool rawIntact = false)
      : ToolError(platform::ErrorKind::Unsupported, message), rawIntact_(rawIntact) {}
  bool RawIntact() const { return rawIntact_; }

 private:
  bool rawIntact_;
};

}  // namespace sound
