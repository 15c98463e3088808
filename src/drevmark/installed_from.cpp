/*
 * Copies the value while the key is open. A key that does not open, or a missing or empty value,
 * ends it quietly; a value of another type throws.
 */
#include "drevmark/installed_from.h"

#include "platform/failure.h"

namespace drevmark {

using namespace bank;
using namespace platform;

void UpdateInstalledFrom(Registry& registry, std::string_view key) {
  if (!registry.OpenKey(key)) return;
  // Closes the key on return and on a throw alike, but only once it has been opened.
  struct Closer {
    Registry& registry;
    ~Closer() { registry.CloseKey(); }
  } closer{registry};
  Registry::Value folder = registry.Read("Game Directory");
  if (folder.kind == Registry::ValueKind::Other) {
    throw Failure("RegistryError", "Invalid data type for 'Game Directory'");
  }
  if (folder.kind == Registry::ValueKind::Missing || folder.text.empty()) return;
  if (folder.text.back() != '\\') folder.text += '\\';
  registry.WriteText("Installed From", folder.text);
}

}  // namespace drevmark
