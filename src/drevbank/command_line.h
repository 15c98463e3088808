/// drevbank's command line, read from the arguments of a run, from one line of an `apply`
/// script, or as the page's request stands for one: one pass reads the words and checks each
/// option against the command table, in the order given; then the parser the command's row
/// names reads its own request type from them, through the shared pieces here (the bank's
/// --lang and --category, the codec's --codec and --bitrate, --json and --dry-run, the words
/// BANK NUMBER), so no parser knows another command. Numbers take the forms drevmark takes
/// (decimal, or hexadecimal after "$", "x" or "0x").
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bank/game_folder.h"
#include "bank/refusal.h"
#include "drevbank/messages.h"
#include "frontend/drevmark_command.h"
#include "sound/new_sound.h"

namespace drevbank {

enum class Command {
  Help,
  Version,
  List,
  Info,
  Play,
  Export,
  Verify,
  Encode,
  Add,
  Delete,
  Replace,
  Rename,
  Apply,
  History,
  Undo,
  Serve,
  Compact,
};

/// A command line read as every command reads it alike: its words, and each option checked
/// against the command table (a value option's value by its reader, so a refusal comes in
/// the order the options were given). Each command's parser (the table's row names it) reads
/// its request from this: its words, and its options by the shared option groups below.
struct ArgumentLine {
  Command command = Command::Help;
  std::string word;                // the command as typed (help's aliases)
  std::string topic;               // help: the command it tells of; empty for the whole usage
  std::vector<std::string> words;  // the words that are no option, in order
  /// The options that take a value, as given and in order; a later one overrides.
  std::vector<std::pair<std::string, std::string>> values;
  unsigned flags = 0;                      // the table's bits of the flags given
  std::optional<bank::BankKind> likeBank;  // encode --like BANK NUMBER: the bank
  std::uint32_t waitSeconds = 10;          // --wait
  bool quiet = false;                      // --quiet: no progress line
  /// The text the history names a change by: the command line as typed, or the one the
  /// page's request stands for (`CommandLineText` of its words, for both).
  std::string record;

  bool Has(unsigned flag) const { return (flags & flag) != 0; }
  /// The value last given to `option` ("--lang"); null when it was not given.
  const std::string* Value(std::string_view option) const;
};

/// What a command's run takes besides its own request, read from the shared options.
struct RunOptions {
  bool json = false;    // --json
  bool dryRun = false;  // --dry-run
  std::string record;   // the history's text of the change
};

/// A command line read into its command's request: what the run needs to know of every
/// command, and the request its parser made (the type the command's function takes).
struct ParsedCommand {
  Command command = Command::Help;
  RunOptions options;
  std::uint32_t waitSeconds = 10;
  bool quiet = false;
  /// Whether the command may change the game folder, and so holds its writer lock: a
  /// committing command, an undo, or a drop of history states (their dry runs too, which
  /// check what the real run would find).
  bool changesFolder = false;
  /// Whether the change is one commit (a compaction of every bank commits each on its own).
  bool allOrNothing = false;
  /// The request the command's parser read, of the type its function takes.
  std::any request;

  /// The request as `Typed`; `std::bad_any_cast` for another type.
  template <class Typed>
  const Typed& Get() const {
    return std::any_cast<const Typed&>(request);
  }
};

/// A command line that is not drevbank's grammar; the run shows the usage text.
class UsageError : public platform::ToolError, public Worded {
 public:
  explicit UsageError(const std::string& message) : UsageError(Sentence{{{message}}, {}}) {}
  explicit UsageError(Sentence words)
      : ToolError(platform::ErrorKind::Usage, words.Text(Audience::CommandLine)),
        Worded(std::move(words)) {}
};

/// A request that this game folder can never carry out as asked (an option its edition does
/// not have): refused like any `bank::Refusal` (exit code 2), and answered by the page as
/// a bad request (HTTP 400): an error of the usage kind.
class BadRequest : public bank::Refusal, public Worded {
 public:
  explicit BadRequest(const std::string& message) : BadRequest(Sentence{{{message}}, {}}) {}
  explicit BadRequest(Sentence words)
      : Refusal(platform::ErrorKind::Usage, words.Text(Audience::CommandLine)),
        Worded(std::move(words)) {}
};

/// Reads the arguments (without the program name) into the command's request by its
/// parser. Raises `UsageError` for a command line outside the grammar and `bank::Refusal`
/// for a sound number outside 0 … 65535.
ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments);
/// Reads `line` into its command's request by the parser the command table names.
ParsedCommand ParseLine(const ArgumentLine& line);

/// The readers of the command line's words, shared with the page's requests so that both
/// check a value alike and refuse it in the same words (`UsageError`, or `bank::Refusal` for
/// a sound number outside 0 … 65535): a bank word (pbp, rink, -pbp, -rink), a sound number
/// in drevmark's forms, and the value of an option that takes one (`option` as the command
/// line writes it, "--lang"; --like reads the model's number). An option that the command
/// table does not give `line.command` is refused, whichever reader reads it.
bank::BankKind BankNamed(const std::string& word);
/// A text that is no number raises `NotANumber`: a `UsageError` on the command line and the
/// page, a `bank::Refusal` on a drevmark line of a script, in the same words.
template <class NotANumber = UsageError>
std::uint16_t SoundNumberNamed(const std::string& text) {
  const std::optional<std::uint16_t> number = frontend::SoundNumberArgument(text);
  if (!number) throw NotANumber("sound number '" + text + "' is not a number");
  return *number;
}
/// Checks `value` of `option` and adds it to `line`.
void AddOptionValue(ArgumentLine& line, std::string_view option, const std::string& value);
/// The command table's bit (command_table.h) of the option `option` that takes a value
/// ("--lang"); 0 for one that every command takes (--wait) and for any other word.
unsigned ValueOptionBit(std::string_view option);

/// The shared option groups, each read by one piece for every command that has it.
/// --lang and --category: the bank's language and the play-by-play category asked for.
struct BankOptions {
  char language = 'e';
  std::optional<int> category;                // the category number as given
  std::optional<std::uint16_t> categoryCode;  // and its code
};
BankOptions ReadBankOptions(const ArgumentLine& line);
/// --codec and --bitrate, a sound made from a WAV; refuses --bitrate with --codec ea-xa.
struct CodecOptions {
  std::optional<sound::NewCodec> codec;
  std::optional<double> bitrate;
};
CodecOptions ReadCodecOptions(const ArgumentLine& line);
/// --json, --dry-run and the history's text.
RunOptions ReadRunOptions(const ArgumentLine& line);
/// The other options that take a value, each read by its one reader.
std::optional<std::uint16_t> ReadLike(const ArgumentLine& line);
std::optional<int> ReadVariation(const ArgumentLine& line);
std::optional<std::uint32_t> ReadRate(const ArgumentLine& line);
std::optional<std::uint16_t> ReadPort(const ArgumentLine& line);
std::optional<std::pair<std::uint16_t, std::uint16_t>> ReadNumbers(const ArgumentLine& line);
std::string ReadOut(const ArgumentLine& line);

/// The words of the shapes commands share: refuses any other count of them in the same
/// words for every command ("wrong number of arguments for 'list'").
void RequireWordCount(const ArgumentLine& line, std::size_t count);
/// The bank the first word names, with the language --lang chose.
bank::BankRef WordBank(const ArgumentLine& line, const BankOptions& options);
/// The sound number of word `at`.
std::uint16_t WordNumber(const ArgumentLine& line, std::size_t at);
/// verify's and compact's one bank, or none for every bank of the edition.
std::optional<bank::BankRef> OptionalWordBank(const ArgumentLine& line);
/// A command that takes no words (undo, serve): refuses any.
std::monostate NoWords(const ArgumentLine& line);
/// A number in drevmark's forms, or a usage error naming it as `what` ("count").
std::int32_t NumberNamed(const std::string& text, const char* what);

/// Whether the command changes the game folder (and so keeps a state in the history), as
/// the command table says.
bool Commits(Command command);

/// The command line `drevbank` + `arguments` as one line of text: a word that is empty or
/// holds blanks or quotes is put in double quotes, as a script line would have it.
std::string CommandLineText(const std::vector<std::string>& arguments);

}  // namespace drevbank
