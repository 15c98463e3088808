// Outside Windows no system code page applies: text that is not UTF-8 is read as the
// Western European Windows code page.
#include "platform/code_page.h"

namespace platform {

unsigned AnsiCodePage() { return 1252; }

std::string AnsiToUtf8(std::string_view bytes) { return Cp1252ToUtf8(bytes); }

}  // namespace platform
