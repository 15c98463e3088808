/// drevbank's command line: the command, the bank, the sound number and the options, read
/// from the arguments of a run or from one line of an `apply` script. Numbers take the forms
/// drevmark takes (decimal, or hexadecimal after "$", "x" or "0x").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

struct Request {
  Command command = Command::Help;
  std::string topic;  // help: the command it tells of; empty for the whole usage
  std::optional<bank::BankKind> bank;
  std::optional<std::uint16_t> number;     // the sound
  std::optional<std::uint16_t> newNumber;  // rename: the sound's new number
  bool all = false;                        // export --all
  /// export --all --numbers A-B: the first and the last number exported.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> numbers;
  bool skipExisting = false;  // export: keep files already there of the size they would be
  std::optional<std::uint16_t> categoryCode;
  std::optional<int> category;  // the category number as given
  char language = 'e';
  bool json = false;
  std::string outFolder;
  bool force = false;
  std::string sound;    // replace, add: the .hdr/.dat pair, or with --wav a WAV
  std::string script;   // apply
  bool dryRun = false;  // apply, undo, rename, compact, history drop
  bool wav = false;     // export, add, replace: WAV instead of the raw pair
  /// encode: the model sound's bank and number; add: the model's number.
  std::optional<bank::BankKind> likeBank;
  std::optional<std::uint16_t> likeNumber;
  std::optional<int> variation;       // play: from 1
  std::optional<std::uint32_t> rate;  // encode
  /// encode, add and replace from a WAV: the codec and MicroTalk frame rate (kbit/s) chosen.
  std::optional<sound::NewCodec> codec;
  std::optional<double> bitrate;
  std::string input;       // encode: the WAV
  std::string output;      // encode: the pair to write
  bool noHistory = false;  // the committing commands
  /// history drop [N]: how many of the newest states to take out; none for the listing.
  std::optional<unsigned> dropCount;
  /// The command line as typed, for the history: set by the run, empty in a script line.
  std::string commandLine;
  std::optional<std::uint16_t> port;  // serve
  bool noBrowser = false;             // serve
  /// How long to wait for a file or the history that another program holds; 0: fail at once.
  std::uint32_t waitSeconds = 10;
  bool quiet = false;  // no progress line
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

/// Reads the arguments (without the program name). Raises `UsageError` for a command line
/// outside the grammar and `bank::Refusal` for a sound number outside 0 … 65535.
Request ParseCommandLine(const std::vector<std::string>& arguments);

/// The readers of the command line's words, shared with the page's requests so that both
/// check a value alike and refuse it in the same words (`UsageError`, or `bank::Refusal` for
/// a sound number outside 0 … 65535): a bank word (pbp, rink, -pbp, -rink), a sound number
/// in drevmark's forms, and the value of an option that takes one (`option` as the command
/// line writes it, "--lang"; --like reads the model's number). An option that the command
/// table does not give `request.command` is refused, whichever reader reads it.
bank::BankKind BankNamed(const std::string& word);
/// A text that is no number raises `NotANumber`: a `UsageError` on the command line and the
/// page, a `bank::Refusal` on a drevmark line of a script, in the same words.
template <class NotANumber = UsageError>
std::uint16_t SoundNumberNamed(const std::string& text) {
  const std::optional<std::uint16_t> number = frontend::SoundNumberArgument(text);
  if (!number) throw NotANumber("sound number '" + text + "' is not a number");
  return *number;
}
void ReadOptionValue(Request& request, std::string_view option, const std::string& value);
/// The command table's bit (command_table.h) of the option `option` that takes a value
/// ("--lang"); 0 for one that every command takes (--wait) and for any other word.
unsigned ValueOptionBit(std::string_view option);
/// Refuses options that do not go together whichever their order (--bitrate with --codec
/// ea-xa).
void CheckOptionsTogether(const Request& request);

/// Whether the command changes the game folder (and so keeps a state in the history), as
/// the command table says.
bool Commits(Command command);
/// Whether the request may change the game folder, and so holds its writer lock: a
/// committing command, an undo, or a drop of history states (their dry runs too, which
/// check what the real run would find).
bool ChangesFolder(const Request& request);

/// The command line `drevbank` + `arguments` as one line of text: a word that is empty or
/// holds blanks or quotes is put in double quotes, as a script line would have it.
std::string CommandLineText(const std::vector<std::string>& arguments);

}  // namespace drevbank
