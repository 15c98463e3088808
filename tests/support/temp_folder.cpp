/*
 * Claims a randomly named directory under the system's temporary path and deletes its whole tree
 * on destruction.
 */
#include "support/temp_folder.h"

#include <random>
#include <stdexcept>

namespace fixture {

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("drevmark-test-" + std::to_string(random()) + std::to_string(random()));
    // False means the name already exists, so another is drawn; other errors throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
  // Keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::WorkingFiles(const std::filesystem::path& folder) const {
  std::vector<std::string> found;
  // Not recursive; an empty `folder` lists `path_` itself, a missing one throws.
  for (const auto& entry : std::filesystem::directory_iterator(path_ / folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("~pv", 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace fixture
