/// drevmark's command line as a value: `(-pbp|-rink) (-add|-ren) (file|oldID) (number)
/// [category] [lang]`, read by its rules for both programs that take it — drevmark from its
/// arguments, drevbank's `apply` from the lines of a batch file — and carried out on a batch
/// (`bank::FolderEdit`) in drevmark's order. It knows the words of one command and nothing of
/// a console or of the process's arguments, and raises what it refuses as typed problems
/// (`bank::Refusal`) that each front end words its own way.
///
/// Its checks come in stages, in the order drevmark makes them, so that a front end can put
/// the folder's checks (`CheckCommand`) where drevmark has them: the switches and the
/// language first, then the category, then the sound numbers — each converted where it is
/// first needed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bank/category_codes.h"
#include "bank/folder_edit.h"
#include "bank/game_folder.h"

namespace frontend {

/// Whether a command of `count` words can be a drevmark command: 4, 5 or 6.
inline constexpr bool IsDrevmarkWordCount(std::size_t count) { return count >= 4 && count <= 6; }

struct DrevmarkCommand {
  bank::BankRef bank;
  bool rename = false;    // `-ren`; else `-add`
  std::string sound;      // an import's file (word 3): its `.hdr` and `.dat`
  std::string oldNumber;  // a rename's old number (word 3), as typed
  std::string newNumber;  // the new number (word 4), as typed
  std::string category;   // word 5, empty when not given
};

/// Reads the words of a command: refuses a count outside 4 … 6, a language (word 6, read on
/// an edition with several languages) that is not one, a bank switch and then a command
/// switch that is not one.
DrevmarkCommand ParseDrevmarkCommand(std::span<const std::string> words,
                                     const bank::Edition& edition);

/// The category decision of a command on `edition`; refuses a category argument that is not
/// one (`bank::Problem::Kind::BadCategory`).
bank::CategoryChoice CommandCategory(const DrevmarkCommand& command, const bank::Edition& edition);

/// The codes a command edits: the sound's category code now (`source`, a rename's) and
/// after (`target`).
struct CommandCodes {
  std::uint16_t target = 0;
  std::uint16_t source = 0;
};

/// The codes of a command: `CommandCategory`, and where the numbers decide the category
/// (categories 1 and 3), the new number and then a rename's old one, by `CommandNumber`.
CommandCodes ResolveCodes(const DrevmarkCommand& command, const bank::Edition& edition);

/// The one check of a sound number typed on a command line: converted by the command lines'
/// rules (int_conversion.h), refused (`bank::Problem::Kind::NumberRange`) outside 0 … 65535.
/// None when the text is no number at all, which each front end words its own way.
std::optional<std::uint16_t> SoundNumberArgument(std::string_view text);

/// A sound number of a drevmark command: `SoundNumberArgument`, and a text that is no number
/// raises the "ConversionError" failure of `ConvertIntegerOrFail`.
std::uint16_t CommandNumber(const std::string& text);

/// A drevmark command whose files, category and codes are checked.
struct CheckedCommand {
  DrevmarkCommand command;
  CommandCodes codes;
};

/// drevmark's checks of a command before anything is opened, in its order: the container
/// writable, for an import the audio bank writable and the sound's `.hdr` and `.dat` there
/// (`FolderEdit::CheckWritable`), then the category and the codes.
CheckedCommand CheckCommand(bank::FolderEdit& edit, const DrevmarkCommand& command,
                            const bank::Edition& edition);

/// The steps of a command that drevmark shows, beside the batch's own phases
/// (edit_observer.h): the scan of the index with the slot for the new number, and a rename,
/// which the commit ends.
enum class CommandStep { FindSlot, Rename };

class CommandSteps {
 public:
  virtual ~CommandSteps() = default;
  virtual void Begin(CommandStep step) = 0;
  virtual void Done(CommandStep step) = 0;
};

/// Carries out a checked command in drevmark's order, telling `steps` (when given) of its
/// own: the scan of the index, the new number and its slot, then the rename or the import
/// with the checks of each. A number that is not where the category decision needed it is
/// converted here: the new one for the slot, a rename's old one once renaming.
void RunCommand(bank::FolderEdit& edit, const CheckedCommand& checked,
                CommandSteps* steps = nullptr);

}  // namespace frontend
