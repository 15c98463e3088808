#include <windows.h>
// After windows.h, which the two below need.
#include <bcrypt.h>
#include <shellapi.h>

#include "platform/failure.h"
#include "platform/local_server.h"
#include "platform/win32_text.h"

namespace platform {

void FillRandom(unsigned char* buffer, std::size_t count) {
  while (count > 0) {
    ULONG part = count > 0x10000000 ? 0x10000000 : static_cast<ULONG>(count);
    if (BCryptGenRandom(nullptr, buffer, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      throw Failure("RandomSourceError", "The system's random source failed");
    }
    buffer += part;
    count -= part;
  }
}

bool OpenInBrowser(const std::string& url) {
  // The shell's default handler for http addresses: the user's browser.
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace platform
