/// What can be wrong with a ZIP package, one kind each, and the refusal that names the entry
/// (or the package, for what is wrong with the whole) and the kind. A package comes from
/// anyone: every rule of the reader and the writer refuses with one of these, nothing changed,
/// so that a front end can word each kind its own way; the short neutral description
/// (`ZipProblemText`) is what the refusal's text says meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "bank/refusal.h"

namespace bank {

enum class ZipProblem {
  NotZip,                // no end record where one must be
  Damaged,               // a record cut short, out of place or not what its signature says
  SeveralDisks,          // an archive split over several files
  NeedsZip64,            // sizes, offsets or counts that only ZIP64 can hold
  TooManyEntries,        // more entries than the limit
  NameTooLong,           // a name longer than `kZipNameMax` bytes
  NotUtf8Name,           // a name that is not well-formed UTF-8
  ControlCharacter,      // a name holding NUL or another control character
  AbsolutePath,          // a name beginning with "/" or "\"
  DriveOrStream,         // a name holding ":" (a drive, or a Windows stream)
  ParentFolder,          // a name with a ".." part, by "/" or by "\"
  EmptyPart,             // an empty name, or one with an empty or "." part
  DuplicateName,         // two entries whose names Windows takes for one
  Link,                  // a symbolic link entry
  SpecialFile,           // an entry that is neither a regular file nor a folder
  Encrypted,             // an encrypted entry
  UnknownMethod,         // a compression method other than stored and deflate
  EntryTooLarge,         // an entry that unpacks to more than the limit
  PackageTooLarge,       // entries that unpack to more than the limit in total
  RatioTooHigh,          // an entry compressed more than the limit's ratio
  SizeMismatch,          // data whose length is not what the headers give
  CrcMismatch,           // data whose CRC-32 is not what the headers give
  CorruptData,           // compressed data that does not inflate
  LocalHeaderDisagrees,  // a local header (or data descriptor) unlike its central record
  Overlap,               // data that overlaps another entry or the central directory
};

/// A short neutral description of `problem`, as words that follow the entry's name.
std::string_view ZipProblemText(ZipProblem problem);

class ZipRefusal : public Refusal {
 public:
  /// `entry` is the entry's name as stored (empty for the package as a whole); `detail`
  /// adds what is measured ("512 bytes", "method 14"), when there is something to add.
  ZipRefusal(ZipProblem problem, std::string entry, std::string detail = {});
  ZipProblem Problem() const { return problem_; }
  const std::string& Entry() const { return entry_; }
  const std::string& Detail() const { return detail_; }

 private:
  ZipProblem problem_;
  std::string entry_;
  std::string detail_;
};

}  // namespace bank
