// Waiting for a file another program holds: tries again every 50 ms until the time is up.
#include <algorithm>
#include <thread>

#include "platform/file_system.h"

namespace platform {

bool WaitUntilFree(const BusyWait& wait, const std::string& shown,
                   const std::function<bool()>& attempt) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + wait.limit;
  bool told = false;
  while (Clock::now() < end) {
    if (!told && wait.waiting) wait.waiting(shown);
    told = true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(50), end - Clock::now()));
    if (attempt()) return true;
  }
  return false;
}

}  // namespace platform
