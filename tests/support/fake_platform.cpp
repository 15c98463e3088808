/*
 * Stores a text under the key OpenKey last opened, replacing any earlier value, or throws if its
 * `writeFails` is set.
 */
#include "support/fake_platform.h"

#include "platform/failure.h"

namespace fixture {

void MemoryRegistry::WriteText(std::string_view name, std::string_view text) {
  if (open_->writeFails)
    throw platform::Failure("RegistryError", "Failed to set data for 'Installed From'");
  open_->values[std::string(name)] = Value{ValueKind::Text, std::string(text)};
}

}  // namespace fixture
