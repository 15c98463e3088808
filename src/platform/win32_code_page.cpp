// The system's ANSI code page, asked of Windows, and its text turned into UTF-8 by Windows'
// own tables.
#include <windows.h>

#include "platform/code_page.h"
#include "platform/win32_text.h"

namespace platform {

unsigned AnsiCodePage() { return GetACP(); }

std::string AnsiToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (wide <= 0) return Cp1252ToUtf8(bytes);
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), wide);
  return Narrow(text);
}

}  // namespace platform
