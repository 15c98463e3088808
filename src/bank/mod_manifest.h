/// The manifest of a mod package, `drevbank-mod.txt` at the package's root: UTF-8 text with
/// LF or CR LF line ends (a byte order mark before it is passed over). A head of `key: value`
/// lines — `name` (letters, digits, "-" and "_"), `title`, `author`, `version`, `made-for`
/// (the edition, "NHL 2003"), and optionally `about`, each once, keys in any case, blanks
/// around the value left off —, an empty line, then the body: the changes, one a line, in the
/// language of scripts, which the engine hands on as text with their line numbers for the
/// front end to read. The manifest comes from anyone: a text over 1 MiB, bytes that are not
/// UTF-8, a head line that is no `key: value`, an unknown, repeated or missing key, an empty
/// value or a control character in one, a name outside its letters and an edition the engine
/// does not know are each refused with a `ManifestRefusal` naming the line.
/// `ReadManifest` reads it from a package; `ManifestText` writes a manifest that
/// `ParseManifest` reads back as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bank/refusal.h"
#include "bank/zip_archive.h"

namespace bank {

/// The manifest's entry name in a package.
inline constexpr std::string_view kManifestName = "drevbank-mod.txt";
/// The longest manifest, in bytes.
inline constexpr std::size_t kManifestMax = std::size_t{1} << 20;
/// The longest name, in characters: a short word typed on the command line.
inline constexpr std::size_t kModNameMax = 64;

struct ManifestHead {
  std::string name;
  std::string title;
  std::string author;
  std::string version;
  int madeFor = 0;    // the edition's year, 2000 … 2003
  std::string about;  // may be empty

  friend bool operator==(const ManifestHead&, const ManifestHead&) = default;
};

/// One line of the body, as written (without its line end), and its number in the text,
/// counted from 1.
struct ManifestLine {
  int number = 0;
  std::string text;

  friend bool operator==(const ManifestLine&, const ManifestLine&) = default;
};

struct Manifest {
  ManifestHead head;
  std::vector<ManifestLine> body;
};

enum class ManifestProblem {
  TooLarge,          // over `kManifestMax` bytes
  NotUtf8,           // bytes that are not well-formed UTF-8
  NotKeyValue,       // a head line without ":" or without a key
  UnknownKey,        // a key that is none of the manifest's
  RepeatedKey,       // a key given twice
  MissingKey,        // a key that must be given and is not
  EmptyValue,        // a key without a value
  ControlCharacter,  // a control character in a head line
  BadName,           // a name that is not a short word of letters, digits, "-" and "_"
  UnknownEdition,    // a `made-for` that names no edition ("NHL 2000" … "NHL 2003")
  LineBreak,         // for the writer: a value or a body line that holds a line end
  NotInPackage,      // a package without `kManifestName` at its root
};

/// A short neutral description of `problem`.
std::string_view ManifestProblemText(ManifestProblem problem);

class ManifestRefusal : public Refusal {
 public:
  /// `line` counts from 1; 0 where the problem is the whole text's. `key` is the key the
  /// problem is about, where there is one.
  ManifestRefusal(ManifestProblem problem, int line, std::string key = {});
  ManifestProblem Problem() const { return problem_; }
  int Line() const { return line_; }
  const std::string& Key() const { return key_; }

 private:
  ManifestProblem problem_;
  int line_;
  std::string key_;
};

Manifest ParseManifest(std::string_view text);

/// The manifest of `package`, read and parsed: refused when the package holds none at its
/// root, and, by the size the central directory gives, before any of it is inflated when it
/// is over `kManifestMax`.
Manifest ReadManifest(ZipReader& package);

/// The manifest of `head` and `lines` as text, LF line ends; refused where `head` would not
/// read back or a line holds a line end.
std::string ManifestText(const ManifestHead& head, const std::vector<std::string>& lines);

}  // namespace bank
