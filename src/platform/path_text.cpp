/*
 * Works on names as text alone, without asking the file system: extensions and folders are found
 * by scanning back from the end, ".." by walking the parts from the start.
 */
#include "platform/path_text.h"

#include <cstdint>
#include <random>

namespace platform {

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
}  // namespace

bool StepsOutOfFolder(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/' || (path.size() >= 2 && path[1] == ':')) return true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    // The whole part is compared, so "a..b" passes while "a/.." is caught.
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = name.size(); i-- > 0;) {
    // A dot in a folder's name is no extension: "a.b/c" with ".wav" becomes "a.b/c.wav".
    if (IsSeparator(name[i])) break;
    if (name[i] == '.') {
      dot = i;
      break;
    }
  }
  // Without a dot, `npos` keeps the whole name.
  std::string result(name.substr(0, dot));
  result += extension;
  return result;
}

std::string_view FolderPart(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsSeparator(path[i])) return path.substr(0, i + 1);
  }
  return {};
}

std::string RandomName(std::string_view prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded from the system once; every name after that costs no system call.
  static std::mt19937_64 random{std::random_device{}()};
  std::uint64_t bits = random();
  std::string name(prefix);
  // `sizeof` counts the closing zero, hence the 1 taken off: each round uses one base-36 digit of
  // `bits`.
  for (int i = 0; i < 6; ++i, bits /= sizeof kLetters - 1) {
    name += kLetters[bits % (sizeof kLetters - 1)];
  }
  return name;
}

}  // namespace platform
