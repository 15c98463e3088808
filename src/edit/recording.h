/// A recording a new sound is made from: where its WAV comes from (a file the command line
/// names, or the bytes a request carried, the page's upload, with the name messages show), and
/// what the sound is to be made as — a codec, a MicroTalk rate and a sample rate when asked
/// for, else the model's, and for an import the number of its model.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "sound/new_sound.h"

namespace edit {

struct WavSource {
  /// The file to open; for bytes in memory, only the name messages show.
  std::string name;
  /// The recording's bytes when they are in memory; null for a file.
  std::shared_ptr<const std::vector<unsigned char>> bytes;

  static WavSource File(std::string path) { return {std::move(path), nullptr}; }
  static WavSource InMemory(std::string shownName,
                            std::shared_ptr<const std::vector<unsigned char>> bytes) {
    return {std::move(shownName), std::move(bytes)};
  }
  /// The name as messages show it: a file's display form, the carried bytes' name as given.
  std::string Shown(platform::FileSystem& files) const {
    return bytes ? name : files.DisplayForm(name);
  }
};

struct Recording {
  WavSource wav;
  std::optional<sound::NewCodec> codec;  // the model's unless given
  std::optional<double> kbits;           // MicroTalk's frame rate (kbit/s)
  std::optional<std::uint32_t> rate;     // the sample rate; the model's unless given
  /// An import's model: the sound of this number (in the target category when it holds it);
  /// none: the target category's first sound whose header is recognised.
  std::optional<std::uint16_t> like;
};

}  // namespace edit
