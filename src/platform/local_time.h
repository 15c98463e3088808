/// The time of day on the user's clock, in the system's time zone, for messages.
#pragma once

#include <string>

namespace platform {

/// The local time now as "HH:MM:SS" (24 hours).
std::string LocalTimeOfDay();

}  // namespace platform
