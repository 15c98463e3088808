/*
 * Supplies one shared registry that holds nothing: opening a key fails, a read gives a default
 * value and a write is dropped.
 */
#include "platform/platform.h"
#include "platform/registry.h"

namespace platform {

namespace {
class NoRegistry : public Registry {
 public:
  bool OpenKey(std::string_view) override { return false; }
  Value Read(std::string_view) override { return {}; }
  void WriteText(std::string_view, std::string_view) override {}
  void CloseKey() override {}
};
}  // namespace

Registry& EmptyRegistry() {
  static NoRegistry registry;
  return registry;
}

}  // namespace platform
