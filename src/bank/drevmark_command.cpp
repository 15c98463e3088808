/*
 * Turns the words of one command into a DrevmarkCommand and, in later calls, into the category
 * codes it edits. Parsing keeps the numbers and the category as typed text; ResolveCodes settles
 * the category through CommandCategory and converts numbers only when the choice depends on them.
 * A malformed number therefore passes parsing and is raised later.
 */
#include "bank/drevmark_command.h"

#include "bank/index_format.h"
#include "bank/int_conversion.h"
#include "bank/refusal.h"

namespace bank {

DrevmarkCommand ParseDrevmarkCommand(std::span<const std::string> words, const Edition& edition) {
  if (!IsDrevmarkWordCount(words.size())) {
    throw Refusal("a drevmark command takes 4 to 6 arguments: (-pbp|-rink) (-add|-ren) ...");
  }
  DrevmarkCommand command;
  // Only the first character of the sixth word is tested and kept; on an edition without languages
  // the word is counted but not read.
  if (edition.HasLanguages() && words.size() == 6) {
    const char first = words[5].empty() ? '\0' : words[5][0];
    if (!IsLanguageLetter(first)) {
      throw Refusal(std::string(refusal::kIncorrectLanguage), refusal::Reason::Language);
    }
    command.bank.language = first;
  }
  if (words[0] == "-pbp") {
    command.bank.kind = BankKind::PlayByPlay;
  } else if (words[0] == "-rink") {
    command.bank.kind = BankKind::RinkSpeech;
  } else {
    throw Refusal(std::string(refusal::kUnrecognizableParameter) + words[0],
                  refusal::Reason::Parameter);
  }
  if (words[1] != "-add" && words[1] != "-ren") {
    throw Refusal(std::string(refusal::kUnrecognizableParameter) + words[1],
                  refusal::Reason::Parameter);
  }
  command.rename = words[1] == "-ren";
  (command.rename ? command.oldNumber : command.sound) = words[2];
  command.newNumber = words[3];
  if (words.size() >= 5) command.category = words[4];
  return command;
}

CategoryChoice CommandCategory(const DrevmarkCommand& command, const Edition& edition) {
  const CategoryChoice choice =
      ChooseCategory(command.bank.kind, edition.CategorySet(),
                     command.rename ? EditKind::Rename : EditKind::Import, command.category);
  if (!choice.valid) throw Refusal(std::string(refusal::kBadCategory));
  return choice;
}

CommandCodes ResolveCodes(const DrevmarkCommand& command, const Edition& edition) {
  const CategoryChoice choice = CommandCategory(command, edition);
  if (!choice.byNumber) return {choice.code, choice.code};
  CommandCodes codes;
  // The new number is converted first, so when both numbers are bad the new one is reported. An
  // import leaves `source` at 0.
  codes.target = CodeByNumber(CommandNumber(command.newNumber));
  if (command.rename) codes.source = CodeByNumber(CommandNumber(command.oldNumber));
  return codes;
}

std::optional<std::uint16_t> SoundNumberArgument(std::string_view text) {
  const Conversion conversion = ConvertInteger(text);
  // No integer gives an empty result, whereas an integer out of range, such as 65536, raises.
  if (!conversion.ok) return std::nullopt;
  if (!IsSoundNumber(conversion.value)) throw Refusal(std::string(refusal::kNumberRange));
  return static_cast<std::uint16_t>(conversion.value);
}

std::uint16_t CommandNumber(const std::string& text) {
  const std::optional<std::uint16_t> number = SoundNumberArgument(text);
  // The second conversion runs only on text that already failed the first, so that it raises the
  // failure.
  return number ? *number : static_cast<std::uint16_t>(ConvertIntegerOrFail(text));
}

}  // namespace bank
