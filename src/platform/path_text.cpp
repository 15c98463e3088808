#include "platform/path_text.h"

#include <random>

namespace drevmark {

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
}  // namespace

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (IsSeparator(name[i])) break;
    if (name[i] == '.') {
      dot = i;
      break;
    }
  }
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
  static std::random_device random;
  std::string name(prefix);
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace drevmark
