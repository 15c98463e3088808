#include "platform/platform.h"
#include "platform/registry.h"

namespace platform {

// The games keep their folder in the Windows registry only; elsewhere every key is missing.
Registry& SystemRegistry() { return EmptyRegistry(); }

}  // namespace platform
