#include "support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>

namespace fixture {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drevmark-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::WorkingFiles(const std::filesystem::path& folder) const {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(path_ / folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("~pv", 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace fixture
