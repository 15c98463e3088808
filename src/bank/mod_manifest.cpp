/*
 * Turns manifest text into a Manifest and back, throwing a ManifestRefusal at the first problem
 * met. ReadManifest finds the entry in the package and passes its bytes to ParseManifest, which
 * checks size and UTF-8 for the whole text before it splits lines, because the later helpers rely
 * on well-formed text. ManifestText puts head values through the same helpers before writing them,
 * so a rule changed in CheckValue or HoldsControl changes for reader and writer alike.
 */
#include "bank/mod_manifest.h"

#include <algorithm>
#include <array>
#include <optional>

#include "bank/game_folder.h"
#include "platform/utf8_text.h"

namespace bank {

std::string_view ManifestProblemText(ManifestProblem problem) {
  switch (problem) {
    case ManifestProblem::TooLarge:
      // The limit is spelled out here and has to be kept in step with kManifestMax.
      return "the manifest is larger than 1 MiB";
    case ManifestProblem::NotUtf8:
      return "the text is not UTF-8";
    case ManifestProblem::NotKeyValue:
      return "the line is no \"key: value\"";
    case ManifestProblem::UnknownKey:
      return "the key is unknown";
    case ManifestProblem::RepeatedKey:
      return "the key is given twice";
    case ManifestProblem::MissingKey:
      return "the key is missing";
    case ManifestProblem::EmptyValue:
      return "the value is empty";
    case ManifestProblem::ControlCharacter:
      return "the line holds a control character";
    case ManifestProblem::BadName:
      return "the name is not a short word of letters, digits, \"-\" and \"_\"";
    case ManifestProblem::UnknownEdition:
      return "the edition is none of NHL 2000, 2001, 2002 and 2003";
    case ManifestProblem::LineBreak:
      return "the text holds a line end";
    case ManifestProblem::NotInPackage:
      return "the package holds no manifest at its root";
  }
  // Reached only by a value that is no enumerator. With no default in the switch, compilers can
  // warn when a new problem has no text.
  return "the manifest is damaged";
}

namespace {

std::string RefusalText(ManifestProblem problem, int line, const std::string& key) {
  std::string text;
  if (line > 0) text = "line " + std::to_string(line) + ": ";
  text += ManifestProblemText(problem);
  if (!key.empty()) text += " (" + platform::ShownText(key, 40) + ")";
  return text;
}

/// The head's keys, in the order the writer writes them; all but the last must be given.
enum Key { kName, kTitle, kAuthor, kVersion, kMadeFor, kAbout, kKeyCount };
// The order must match Key, whose values index this table and are recovered from a position in it.
// The optional key has to stay last, because the check for missing keys stops before it.
constexpr std::array<std::string_view, kKeyCount> kKeys = {"name",    "title",    "author",
                                                           "version", "made-for", "about"};

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kEditionPrefix = "NHL ";

// The result is a view into text and lives no longer than it. For "  a b " the first kept position
// is 2 and the last 4, giving 3 characters, "a b". Text of blanks alone returns early, since
// substr would throw on npos.
std::string_view Trimmed(std::string_view text) {
  std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// Changes only the bytes A to Z, so the locale plays no part and characters of several bytes stay
// whole.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

/// Whether `text` holds a control character other than a tab.
bool HoldsControl(std::string_view text) {
  // Steps by code point, not by byte: "À" is C3 80, and its second byte alone would look like a
  // control character in the range 80 to 9F.
  for (std::size_t at = 0; at < text.size();) {
    char32_t point = 0;
    std::size_t length = platform::Utf8Sequence(text, at, point);
    if (length == 0) return false;  // checked as UTF-8 before
    if ((point < 0x20 && point != '\t') || (point >= 0x7F && point <= 0x9F)) return true;
    at += length;
  }
  return false;
}

bool IsModName(std::string_view name) {
  return !name.empty() && name.size() <= kModNameMax &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

/// The year of the edition `value` names ("NHL 2003", in any case), or nothing.
std::optional<int> EditionYear(std::string_view value) {
  // "nhl  2003" passes: the first four characters match in lower case and the rest is trimmed to
  // "2003". "NHL2003" fails, as its fourth character is not a space.
  if (value.size() <= kEditionPrefix.size() ||
      LowerAscii(value.substr(0, kEditionPrefix.size())) != LowerAscii(kEditionPrefix)) {
    return std::nullopt;
  }
  const std::string_view year = Trimmed(value.substr(kEditionPrefix.size()));
  for (const Edition& edition : Editions()) {
    // The year is compared as text, so "02003" does not match and no number has to be parsed.
    if (year == std::to_string(edition.version)) return edition.version;
  }
  return std::nullopt;
}

/// The first line (counted from 1) at which `text` stops being well-formed UTF-8, or 0.
int FirstBadLine(std::string_view text) {
  // Counts the line ends passed before the bad sequence, so "a\nb" followed by a stray FF byte
  // gives 2. Lines start at 1, which leaves 0 free to mean that the text is well formed.
  int line = 1;
  for (std::size_t at = 0; at < text.size();) {
    char32_t point = 0;
    std::size_t length = platform::Utf8Sequence(text, at, point);
    if (length == 0) return line;
    if (point == '\n') ++line;
    at += length;
  }
  return 0;
}

/// Checks one value of the head, as read or as to be written; `line` names it.
void CheckValue(Key key, std::string_view value, int line) {
  const std::string name(kKeys[key]);
  // Tested first, so an empty name is reported as EmptyValue and not BadName. This also refuses an
  // `about` line without a value, though the whole line may be left out.
  if (value.empty()) throw ManifestRefusal(ManifestProblem::EmptyValue, line, name);
  if (key == kName && !IsModName(value)) {
    throw ManifestRefusal(ManifestProblem::BadName, line, name);
  }
  if (key == kMadeFor && !EditionYear(value)) {
    throw ManifestRefusal(ManifestProblem::UnknownEdition, line, name);
  }
}

/// The text field of `key` in `head` (a `ManifestHead`, or a const one).
template <class Head>
auto* Field(Head& head, Key key) {
  switch (key) {
    case kName:
      return &head.name;
    case kTitle:
      return &head.title;
    case kAuthor:
      return &head.author;
    case kVersion:
      return &head.version;
    case kAbout:
      return &head.about;
    default:
      // made-for is a number and has no text field, so callers must handle it before they
      // dereference the result. The cast gives this return the same pointer type as the others,
      // const or not, which the deduced return type requires.
      return static_cast<decltype(&head.name)>(nullptr);
  }
}

}  // namespace

// The base class is built before the members, so RefusalText reads the key before it is moved into
// key_.
ManifestRefusal::ManifestRefusal(ManifestProblem problem, int line, std::string key)
    : Refusal(RefusalText(problem, line, key)),
      problem_(problem),
      line_(line),
      key_(std::move(key)) {}

Manifest ParseManifest(std::string_view text) {
  if (text.size() > kManifestMax) throw ManifestRefusal(ManifestProblem::TooLarge, 0);
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (int bad = FirstBadLine(text)) throw ManifestRefusal(ManifestProblem::NotUtf8, bad);

  Manifest manifest;
  std::array<bool, kKeyCount> given{};
  bool inHead = true;
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a line end is still read, and a line end at the very end of the text
    // adds no empty line.
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    if (!inHead) {
      // Body lines are kept as they stand, blanks and control characters included; only a CR
      // before the line end is taken off.
      manifest.body.push_back({number, std::string(line)});
      continue;
    }
    if (Trimmed(line).empty()) {
      inHead = false;
      continue;
    }
    if (HoldsControl(line)) throw ManifestRefusal(ManifestProblem::ControlCharacter, number);
    const std::size_t colon = line.find(':');
    const std::string key = LowerAscii(Trimmed(line.substr(0, colon)));
    if (colon == std::string_view::npos || key.empty()) {
      throw ManifestRefusal(ManifestProblem::NotKeyValue, number);
    }
    const auto known = std::find(kKeys.begin(), kKeys.end(), key);
    if (known == kKeys.end()) throw ManifestRefusal(ManifestProblem::UnknownKey, number, key);
    const Key which = static_cast<Key>(known - kKeys.begin());
    if (given[which]) throw ManifestRefusal(ManifestProblem::RepeatedKey, number, key);
    given[which] = true;
    // The split is at the first colon, so "title: A: B" gives the value "A: B".
    const std::string_view value = Trimmed(line.substr(colon + 1));
    CheckValue(which, value, number);
    if (which == kMadeFor) {
      // CheckValue has already refused a value without an edition, so the optional holds a year
      // here.
      manifest.head.madeFor = *EditionYear(value);
    } else {
      *Field(manifest.head, which) = std::string(value);
    }
  }
  for (int key = 0; key < kAbout; ++key) {
    if (!given[key]) throw ManifestRefusal(ManifestProblem::MissingKey, 0, std::string(kKeys[key]));
  }
  return manifest;
}

Manifest ReadManifest(ZipReader& package) {
  const ZipEntry* entry = package.Find(kManifestName);
  if (entry == nullptr) throw ManifestRefusal(ManifestProblem::NotInPackage, 0);
  if (entry->size > kManifestMax) throw ManifestRefusal(ManifestProblem::TooLarge, 0);
  const std::vector<unsigned char> text = package.ReadAll(*entry);
  // ParseManifest copies what it keeps into strings, so the manifest outlives this buffer.
  return ParseManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string ManifestText(const ManifestHead& head, const std::vector<std::string>& lines) {
  std::string text;
  int number = 0;
  for (int k = 0; k < kKeyCount; ++k) {
    const Key key = static_cast<Key>(k);
    std::string value;
    if (key == kMadeFor) {
      value = std::string(kEditionPrefix) + std::to_string(head.madeFor);
    } else {
      // Trimmed as the reader would do it, so blanks around a value in head are not kept.
      value = std::string(Trimmed(*Field(head, key)));
    }
    // Skipped before the line is counted, so the numbers in refusals match the lines written.
    if (key == kAbout && value.empty()) continue;
    ++number;
    const std::string name(kKeys[key]);
    // Looked for before control characters, which would otherwise claim CR and LF. The UTF-8 check
    // must also come before HoldsControl, which stops without a finding at a malformed sequence.
    if (value.find_first_of("\r\n") != std::string::npos) {
      throw ManifestRefusal(ManifestProblem::LineBreak, number, name);
    }
    if (FirstBadLine(value) != 0) throw ManifestRefusal(ManifestProblem::NotUtf8, number, name);
    if (HoldsControl(value)) throw ManifestRefusal(ManifestProblem::ControlCharacter, number, name);
    CheckValue(key, value, number);
    text += name + ": " + value + "\n";
  }
  text += "\n";
  ++number;
  for (const std::string& line : lines) {
    ++number;
    if (line.find_first_of("\r\n") != std::string::npos) {
      throw ManifestRefusal(ManifestProblem::LineBreak, number);
    }
    text += line + "\n";
  }
  if (text.size() > kManifestMax) throw ManifestRefusal(ManifestProblem::TooLarge, 0);
  // The body lines get their UTF-8 check only here. Each holds no line end of its own, so the line
  // found is the line in the written text.
  if (int bad = FirstBadLine(text)) throw ManifestRefusal(ManifestProblem::NotUtf8, bad);
  return text;
}

}  // namespace bank
