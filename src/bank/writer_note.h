/// What the holder of a game folder's writer lock writes into the lock file while it holds
/// it, so that a run that waits for the lock can say which run holds it: the head line
/// "drevbank writer", then "since" and the local time the holder took the lock, then
/// "command" and its command line, a line each (the time first, so that a long command line
/// cannot push it past what a reader reads). The lock file is read by runs that do not hold
/// it, and anyone may have written it (a game folder comes from other people): what is read
/// of it is text to show and nothing more. At most `kWriterNoteLimit` bytes are read; each
/// value is one line cut to a bounded length, its control characters and bytes that are not
/// UTF-8 shown as '?'.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bank {

struct WriterNote {
  std::string command;  // the holder's command line, as its front end shows it
  std::string since;    // when it took the lock, "HH:MM:SS" on the local clock; may be empty
  /// The command line's first word: the program, as the holder's front end names itself.
  std::string_view Program() const {
    return std::string_view(command).substr(0, command.find(' '));
  }
  friend bool operator==(const WriterNote&, const WriterNote&) = default;
};

/// The most of a lock file a reader reads.
inline constexpr std::size_t kWriterNoteLimit = 4096;
/// The most characters of a note's command line and of its time that a reader shows.
inline constexpr std::size_t kShownCommandLength = 160;
inline constexpr std::size_t kShownTimeLength = 16;

/// The note's text, as the holder writes it (line ends in a value become blanks).
std::string WriterNoteText(const WriterNote& note);
/// The note in `text` (a lock file's first bytes), made fit to show; none when it holds no
/// note (no head line, or no command line).
std::optional<WriterNote> ParseWriterNote(std::string_view text);

}  // namespace bank
