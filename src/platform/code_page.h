/// The system's ANSI code page, in which Windows programs of the games' years (Notepad's
/// "ANSI", a batch file typed in an editor) write text that is not Unicode: which one the
/// system uses, and such text turned into UTF-8. On Windows the system says which code page
/// it is; elsewhere there is none, and the text is taken to be Windows-1252, the code page of
/// the Western European Windows the games were sold for.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// The number of the ANSI code page (1252, 1250, …).
unsigned AnsiCodePage();

/// `bytes`, text in the ANSI code page, as UTF-8, by the system's table.
std::string AnsiToUtf8(std::string_view bytes);

/// `bytes` in Windows-1252 as UTF-8: ASCII as it is, 0x80–0x9F by the code page's table
/// (the five bytes it leaves undefined, as Windows maps them, the C1 controls of the same
/// value), 0xA0–0xFF the code points of the same value (Latin-1).
std::string Cp1252ToUtf8(std::string_view bytes);

}  // namespace platform
