/// A fresh, empty folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// Names of the files in `folder` (relative to this folder) that begin with "~pv".
  std::vector<std::string> WorkingFiles(const std::filesystem::path& folder = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace fixture
