/*
 * Turns the words of one command into a value, settles which category codes it edits, and drives
 * the batch through the edit. Parsing keeps the numbers as text; the code decision converts them
 * only when the category depends on them, and RunCommand converts them again where it uses them,
 * so a bad number surfaces at the first stage that needs it. CheckCommand has to come before
 * RunCommand, which takes the codes it resolved. Refusals leave as exceptions, so no later step
 * runs after one.
 */
#include "frontend/drevmark_command.h"

#include "bank/index_format.h"
#include "bank/refusal.h"
#include "frontend/int_conversion.h"

namespace frontend {

using namespace bank;

DrevmarkCommand ParseDrevmarkCommand(std::span<const std::string> words, const Edition& edition) {
  if (!IsDrevmarkWordCount(words.size())) throw Refusal(ProblemOf(Problem::Kind::WordCount));
  DrevmarkCommand command;
  // The language is judged before the switches, so a command wrong in both is refused for its
  // language. On an edition without languages a sixth word is accepted and ignored.
  if (edition.HasLanguages() && words.size() == 6) {
    const char first = words[5].empty() ? '\0' : words[5][0];
    if (!IsLanguageLetter(first)) throw Refusal(ProblemOf(Problem::Kind::Language));
    command.bank.language = first;
  }
  auto unknown = [](const std::string& word) {
    Problem problem = ProblemOf(Problem::Kind::UnknownSwitch);
    problem.word = word;
    return Refusal(problem);
  };
  if (words[0] == "-pbp") {
    command.bank.kind = BankKind::PlayByPlay;
  } else if (words[0] == "-rink") {
    command.bank.kind = BankKind::RinkSpeech;
  } else {
    throw unknown(words[0]);
  }
  if (words[1] != "-add" && words[1] != "-ren") throw unknown(words[1]);
  command.rename = words[1] == "-ren";
  (command.rename ? command.oldNumber : command.sound) = words[2];
  command.newNumber = words[3];
  if (words.size() >= 5) command.category = words[4];
  return command;
}

CategoryChoice CommandCategory(const DrevmarkCommand& command, const Edition& edition) {
  std::optional<CategoryArgument> category;
  if (!command.category.empty()) {
    const Conversion conversion = ConvertInteger(command.category);
    // Text that is no number is still passed on, marked as not ok, so that ChooseCategory can tell
    // it from a category that was not given.
    category = CategoryArgument{conversion.value, conversion.ok};
  }
  const CategoryChoice choice =
      ChooseCategory(command.bank.kind, edition.CategorySet(),
                     command.rename ? EditKind::Rename : EditKind::Import, category);
  if (!choice.valid) throw Refusal(ProblemOf(Problem::Kind::BadCategory));
  return choice;
}

CommandCodes ResolveCodes(const DrevmarkCommand& command, const Edition& edition) {
  const CategoryChoice choice = CommandCategory(command, edition);
  // Here one code serves as both source and target, and the sound numbers stay unconverted until
  // RunCommand.
  if (!choice.byNumber) return {choice.code, choice.code};
  CommandCodes codes;
  codes.target = CodeByNumber(CommandNumber(command.newNumber));
  if (command.rename) codes.source = CodeByNumber(CommandNumber(command.oldNumber));
  return codes;
}

std::optional<std::uint16_t> SoundNumberArgument(std::string_view text) {
  const Conversion conversion = ConvertInteger(text);
  if (!conversion.ok) return std::nullopt;
  if (!IsSoundNumber(conversion.value)) throw Refusal(ProblemOf(Problem::Kind::NumberRange));
  return static_cast<std::uint16_t>(conversion.value);
}

std::uint16_t CommandNumber(const std::string& text) {
  const std::optional<std::uint16_t> number = SoundNumberArgument(text);
  // The failing form is reached only with text that ConvertInteger has just rejected, so it throws
  // and the cast yields nothing. "70000" is refused earlier as NumberRange, while "12x" ends here.
  return number ? *number : static_cast<std::uint16_t>(ConvertIntegerOrFail(text));
}

CheckedCommand CheckCommand(FolderEdit& edit, const DrevmarkCommand& command,
                            const Edition& edition) {
  const SoundSource sound(command.sound);
  edit.CheckWritable(command.bank, command.rename ? nullptr : &sound);
  return {command, ResolveCodes(command, edition)};
}

void RunCommand(FolderEdit& edit, const CheckedCommand& checked, CommandSteps* steps) {
  const DrevmarkCommand& command = checked.command;
  const BankRef& bank = command.bank;
  if (steps != nullptr) steps->Begin(CommandStep::FindSlot);
  edit.Scan(bank);
  const std::uint16_t newId = CommandNumber(command.newNumber);
  const std::uint32_t slot = edit.FreeSlot(bank, checked.codes.target, newId);
  if (steps != nullptr) steps->Done(CommandStep::FindSlot);
  if (command.rename) {
    if (steps != nullptr) steps->Begin(CommandStep::Rename);
    // A bad old number that ResolveCodes did not need surfaces only here, after the slot for the
    // new number has been found.
    const std::uint16_t oldId = CommandNumber(command.oldNumber);
    edit.RenameAt(bank, slot, oldId, newId, checked.codes.source, checked.codes.target);
  } else {
    edit.ImportAt(bank, SoundSource(command.sound), newId, checked.codes.target, slot);
  }
}

}  // namespace frontend
