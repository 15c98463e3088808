/// drevmark's command line as a value: `(-pbp|-rink) (-add|-ren) (file|oldID) (number)
/// [category] [lang]`, read by its rules for both programs that take it — drevmark from its
/// arguments, drevbank's `apply` from the lines of a batch file. It lives in the engine, beside
/// the category rules it applies, because neither front end may include the other; it knows
/// the words of one command and nothing of a console or of the process's arguments, and
/// raises what it refuses as `Refusal`s that each front end frames its own way.
///
/// Its checks come in stages, in the order drevmark makes them, so that a front end can put
/// the folder's checks (`FolderEdit::Check`) where drevmark has them: the switches and the
/// language first, then the category, then the sound numbers — each converted where it is
/// first needed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bank/category_codes.h"
#include "bank/game_folder.h"

namespace bank {

/// Whether a command of `count` words can be a drevmark command: 4, 5 or 6.
inline constexpr bool IsDrevmarkWordCount(std::size_t count) { return count >= 4 && count <= 6; }

struct DrevmarkCommand {
  BankRef bank;
  bool rename = false;    // `-ren`; else `-add`
  std::string sound;      // an import's file (word 3): its `.hdr` and `.dat`
  std::string oldNumber;  // a rename's old number (word 3), as typed
  std::string newNumber;  // the new number (word 4), as typed
  std::string category;   // word 5, empty when not given
};

/// Reads the words of a command: refuses a count outside 4 … 6, a language (word 6, read on
/// an edition with several languages) that is not one, a bank switch and then a command
/// switch that is not one.
DrevmarkCommand ParseDrevmarkCommand(std::span<const std::string> words, const Edition& edition);

/// The category decision of a command on `edition`; refuses a category argument that is not
/// one (`refusal::kBadCategory`).
CategoryChoice CommandCategory(const DrevmarkCommand& command, const Edition& edition);

/// The codes a command edits: the sound's category code now (`source`, a rename's) and
/// after (`target`).
struct CommandCodes {
  std::uint16_t target = 0;
  std::uint16_t source = 0;
};

/// The codes of a command: `CommandCategory`, and where the numbers decide the category
/// (categories 1 and 3), the new number and then a rename's old one, by `CommandNumber`.
CommandCodes ResolveCodes(const DrevmarkCommand& command, const Edition& edition);

/// The one check of a sound number typed on a command line: converted by the command lines'
/// rules (int_conversion.h), refused (`refusal::kNumberRange`) outside 0 … 65535. None when
/// the text is no number at all, which each front end words its own way.
std::optional<std::uint16_t> SoundNumberArgument(std::string_view text);

/// A sound number of a drevmark command: `SoundNumberArgument`, and a text that is no number
/// raises the "ConversionError" failure of `ConvertIntegerOrFail`.
std::uint16_t CommandNumber(const std::string& text);

}  // namespace bank
