/*
 * Checks the entry names of a package and reduces a name to a key by which two names can be
 * compared as Windows compares them. Both jobs turn backslashes into slashes and cut the name into
 * parts, so either separator meets the same rules. The check decodes the whole name before it
 * looks at the path rules, and its first finding is the answer, except that an empty part waits
 * for a worse one. The key expects a name that has passed the check.
 */
#include "bank/zip_names.h"

#include <vector>

#include "platform/utf8_text.h"

namespace bank {

namespace {

bool IsControl(char32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

/// A part made only of dots and blanks, which Windows shortens to nothing or to "." or "..".
bool OnlyDotsAndBlanks(std::string_view part) {
  return part.find_first_not_of(". ") == std::string_view::npos;
}

std::vector<std::string_view> Parts(std::string_view slashed) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = slashed.find('/', begin);
    // With no slash left, `end` is npos and the count runs far past the end, which substr cuts to
    // what remains. "a/b/" gives "a", "b" and "", and an empty name gives one empty part. The
    // views point into the caller's text, which must outlive them.
    parts.push_back(slashed.substr(begin, end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return parts;
}

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

/// A run of letters in pairs, upper case first (`evenUpper`) or second.
char32_t Paired(char32_t point, bool evenUpper) {
  // The upper-case partner is one below: with `evenUpper` 0x101 gives 0x100, without it 0x13A
  // gives 0x139, and an upper-case letter comes back unchanged.
  bool lower = evenUpper ? (point & 1) == 1 : (point & 1) == 0;
  return lower ? point - 1 : point;
}

}  // namespace

char32_t WindowsUpper(char32_t p) {
  if (p < 0x80) return p >= 'a' && p <= 'z' ? p - 0x20 : p;
  // 0xF7 is the division sign, which has no upper case though it lies among the letters.
  if (p >= 0xE0 && p <= 0xFE) return p == 0xF7 ? p : p - 0x20;
  if (p == 0xFF) return 0x178;
  if ((p >= 0x100 && p <= 0x12F) || (p >= 0x132 && p <= 0x137) || (p >= 0x14A && p <= 0x177)) {
    return Paired(p, true);
  }
  if ((p >= 0x139 && p <= 0x148) || (p >= 0x179 && p <= 0x17E)) return Paired(p, false);
  if (p >= 0x1CD && p <= 0x1DC) return Paired(p, false);
  if ((p >= 0x1DE && p <= 0x1EF) || (p >= 0x1F8 && p <= 0x21F) || (p >= 0x222 && p <= 0x233)) {
    return Paired(p, true);
  }
  // Greek.
  if (p == 0x3AC) return 0x386;
  if (p >= 0x3AD && p <= 0x3AF) return p - 0x25;
  // Final sigma shares its capital with 0x3C3, so the distance of 0x20 that holds for its
  // neighbours does not hold here.
  if (p == 0x3C2) return 0x3A3;
  if ((p >= 0x3B1 && p <= 0x3C1) || (p >= 0x3C3 && p <= 0x3CB)) return p - 0x20;
  if (p == 0x3CC) return 0x38C;
  if (p == 0x3CD || p == 0x3CE) return p - 0x3F;
  // Cyrillic.
  if (p >= 0x430 && p <= 0x44F) return p - 0x20;
  if (p >= 0x450 && p <= 0x45F) return p - 0x50;
  if ((p >= 0x460 && p <= 0x481) || (p >= 0x48A && p <= 0x4BF) || (p >= 0x4D0 && p <= 0x52F)) {
    return Paired(p, true);
  }
  if (p >= 0x4C1 && p <= 0x4CE) return Paired(p, false);
  if (p == 0x4CF) return 0x4C0;
  // Armenian, Latin Extended Additional, full-width Latin.
  if (p >= 0x561 && p <= 0x586) return p - 0x30;
  if ((p >= 0x1E00 && p <= 0x1E95) || (p >= 0x1EA0 && p <= 0x1EFF)) return Paired(p, true);
  if (p >= 0xFF41 && p <= 0xFF5A) return p - 0x20;
  return p;
}

std::string SlashedName(std::string_view name) {
  std::string slashed(name);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return slashed;
}

std::optional<ZipProblem> EntryNameProblem(std::string_view name) {
  if (name.size() > kZipNameMax) return ZipProblem::NameTooLong;
  for (std::size_t at = 0; at < name.size();) {
    char32_t point = 0;
    std::size_t length = platform::Utf8Sequence(name, at, point);
    // A zero length has to leave here, since adding it to `at` would repeat the loop for ever.
    if (length == 0) return ZipProblem::NotUtf8Name;
    if (IsControl(point)) return ZipProblem::ControlCharacter;
    at += length;
  }
  const std::string slashed = SlashedName(name);
  if (!slashed.empty() && slashed[0] == '/') return ZipProblem::AbsolutePath;
  if (slashed.find(':') != std::string::npos) return ZipProblem::DriveOrStream;
  std::vector<std::string_view> parts = Parts(slashed);
  // A folder's name ends in "/": its last part is empty.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  std::optional<ZipProblem> problem;
  for (std::string_view part : parts) {
    if (!OnlyDotsAndBlanks(part)) continue;
    // ".." climbs; so do "...", ". ." and the like, which Windows shortens to it.
    if (part.find("..") != std::string_view::npos) return ZipProblem::ParentFolder;
    // Held rather than returned, so that a climbing part later in the name wins: "a/./../b" is
    // ParentFolder, not EmptyPart.
    problem = ZipProblem::EmptyPart;
  }
  return problem;
}

std::string WindowsNameKey(std::string_view name) {
  std::string slashed = SlashedName(name);
  // Gives a folder and a file of the same name one key.
  if (!slashed.empty() && slashed.back() == '/') slashed.pop_back();
  std::string key;
  bool first = true;
  for (std::string_view part : Parts(slashed)) {
    if (!first) key += '/';
    first = false;
    std::size_t kept = part.find_last_not_of(". ");
    // A part of nothing but dots and blanks becomes empty; "Logo.bmp. " keeps its inner dot and
    // ends up as "LOGO.BMP".
    part = part.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
    for (std::size_t at = 0; at < part.size();) {
      char32_t point = 0;
      std::size_t length = platform::Utf8Sequence(part, at, point);
      if (length == 0) {  // not for such names; kept as they are
        key += part[at++];
        continue;
      }
      AppendUtf8(key, WindowsUpper(point));
      at += length;
    }
  }
  return key;
}

}  // namespace bank
