/// Where the recording of an add or a replace from a WAV comes from: a file the command line
/// names, or the bytes a request carried (the page's upload) with the name they show under in
/// messages. It travels beside the request, not in it: the command line names a file, only
/// the page carries bytes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace drevbank {

struct RecordingSource {
  /// The file to open; for bytes in memory, only the name messages show.
  std::string name;
  /// The recording's bytes when they are in memory; null for a file.
  std::shared_ptr<const std::vector<unsigned char>> bytes;

  static RecordingSource File(std::string path) { return {std::move(path), nullptr}; }
  static RecordingSource InMemory(std::string shownName,
                                  std::shared_ptr<const std::vector<unsigned char>> bytes) {
    return {std::move(shownName), std::move(bytes)};
  }
  /// The name as messages show it: a file's display form, the carried bytes' name as given.
  std::string Shown(platform::FileSystem& files) const {
    return bytes ? name : files.DisplayForm(name);
  }
};

}  // namespace drevbank
