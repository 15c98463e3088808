/// Text operations on file names, the same on every platform.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Replaces the extension of `name` — the part from the last "." that stands after the
/// last folder separator ("\", "/" or ":") — with `extension`, or appends it when there
/// is none.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

/// The folder part of a path: everything up to and including its last separator.
std::string_view FolderPart(std::string_view path);

/// Whether `path`, taken from the game folder, names a place outside it by its text alone:
/// it is absolute (begins with a separator, or a drive "C:"), or one of its parts between
/// separators ("\" or "/") is "..".
bool StepsOutOfFolder(std::string_view path);

/// A new file name: `prefix` followed by six random letters and digits.
std::string RandomName(std::string_view prefix);

}  // namespace platform
