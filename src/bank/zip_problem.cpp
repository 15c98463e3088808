/*
 * Puts each kind of ZIP problem into words and builds the refusal that carries it. The constructor
 * joins the entry's name, the wording and the detail into one text for the base class, then keeps
 * the three values apart. Code that must tell the kinds apart can therefore ask for the problem
 * instead of reading the text.
 */
#include "bank/zip_problem.h"

#include "platform/utf8_text.h"

namespace bank {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler that checks enum switches report a kind added without words.
std::string_view ZipProblemText(ZipProblem problem) {
  switch (problem) {
    case ZipProblem::NotZip:
      return "not a ZIP file: no end record";
    case ZipProblem::Damaged:
      return "the ZIP structure is damaged";
    case ZipProblem::SeveralDisks:
      return "the archive spans several disks";
    case ZipProblem::NeedsZip64:
      return "it needs ZIP64, which a package does not use";
    case ZipProblem::TooManyEntries:
      return "too many entries";
    case ZipProblem::NameTooLong:
      return "the name is too long";
    case ZipProblem::NotUtf8Name:
      return "the name is not UTF-8 text";
    case ZipProblem::ControlCharacter:
      return "the name holds a NUL or control character";
    case ZipProblem::AbsolutePath:
      return "the name is an absolute path";
    case ZipProblem::DriveOrStream:
      return "the name holds a drive or stream (\":\")";
    case ZipProblem::ParentFolder:
      return "the name climbs out of the package (a \"..\" part)";
    case ZipProblem::EmptyPart:
      return "the name is empty or has an empty or \".\" part";
    case ZipProblem::DuplicateName:
      return "the name is another entry's too, as Windows compares names";
    case ZipProblem::Link:
      return "the entry is a symbolic link";
    case ZipProblem::SpecialFile:
      return "the entry is neither a file nor a folder";
    case ZipProblem::Encrypted:
      return "the entry is encrypted";
    case ZipProblem::UnknownMethod:
      return "the compression method is neither stored nor deflate";
    case ZipProblem::EntryTooLarge:
      return "the entry unpacks to too many bytes";
    case ZipProblem::PackageTooLarge:
      return "the entries unpack to too many bytes in total";
    case ZipProblem::RatioTooHigh:
      return "the entry is compressed too many times over";
    case ZipProblem::SizeMismatch:
      return "the data's length is not the one its headers give";
    case ZipProblem::CrcMismatch:
      return "the data's CRC-32 is not the one its headers give";
    case ZipProblem::CorruptData:
      return "the compressed data is damaged";
    case ZipProblem::LocalHeaderDisagrees:
      return "the local header disagrees with the central directory";
    case ZipProblem::Overlap:
      return "the data overlaps another entry or the central directory";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "the ZIP structure is damaged";
}

namespace {

// Entry "a.txt" with detail "method 14" gives "a.txt: the compression method is neither stored nor
// deflate (method 14)"; with both empty the wording stands alone.
std::string RefusalText(ZipProblem problem, const std::string& entry, const std::string& detail) {
  std::string text;
  // The name comes from the package: shown with its control characters as '?'.
  if (!entry.empty()) text = platform::ShownText(entry, 160) + ": ";
  text += ZipProblemText(problem);
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

}  // namespace

// The base is initialised before the members, so RefusalText reads both strings before they are
// moved from. `entry_` keeps the name as passed in, not the form shown in the text.
ZipRefusal::ZipRefusal(ZipProblem problem, std::string entry, std::string detail)
    : Refusal(RefusalText(problem, entry, detail)),
      problem_(problem),
      entry_(std::move(entry)),
      detail_(std::move(detail)) {}

}  // namespace bank
