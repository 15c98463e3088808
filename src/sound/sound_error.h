/// The two ways sound content can be unusable: `DamagedSound` for bytes inside a bank or a
/// `.dat` that do not form the stream their header promises, `BadWav` for an input
/// recording we cannot read. Both carry a sentence that says what is wrong, for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace sound {

class DamagedSound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Damage found inside a data block while decoding it, said as a clause that names the
/// block ("its bits run out in block 3"), for the caller to complete with the variation.
class DamagedBlock : public DamagedSound {
 public:
  using DamagedSound::DamagedSound;
};

class BadWav : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A stream that cannot be decoded for a reason other than damage (MicroTalk, an unknown
/// codec); the message names the codec.
class UnsupportedSound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sound
