/// Conversions between the UTF-8 text the tool carries inside and the UTF-16 text of the
/// Windows API, and the wording of Windows error codes.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);
/// The system's text for an error code, without its final line end.
std::string ErrorText(DWORD error);

}  // namespace platform
