/// The names of a package's entries, taken as untrusted text: the rules a name must keep
/// before anything is done with it (UTF-8 without control characters, relative, no drive or
/// stream, no part that climbs or is empty, by "/" or by "\"), and the key under which two
/// names are one file as Windows sees them (letters in either case, trailing dots and blanks
/// of a part left off), so that a package cannot hold two entries a manifest's name could
/// both mean. A name is taken as UTF-8 whether or not its entry's flags say so (Info-ZIP and
/// 7-Zip write names outside ASCII in UTF-8); one in an old code page is refused as not UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bank/zip_problem.h"

namespace bank {

/// The longest entry name, in bytes: longer than any path in a game folder.
inline constexpr std::size_t kZipNameMax = 512;

/// What is wrong with the entry name `name` as stored, or nothing. A name ending in "/" is a
/// folder's.
std::optional<ZipProblem> EntryNameProblem(std::string_view name);

/// `name` with every "\" taken as "/", as old Windows tools wrote the folder separator.
std::string SlashedName(std::string_view name);

/// The key under which Windows takes two names for one file: "/" between parts, each part
/// without its trailing dots and blanks and in upper case (the simple upper-case mapping of
/// Latin, Greek, Cyrillic, Armenian and full-width letters, as the file system's table has
/// it), without a folder's closing "/". Only for a name `EntryNameProblem` lets pass.
std::string WindowsNameKey(std::string_view name);

/// The upper-case letter Windows compares `point` as (itself where it has none).
char32_t WindowsUpper(char32_t point);

}  // namespace bank
