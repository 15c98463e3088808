/// drevbank's commands in one table: each command's name, its usage line, the words it takes
/// and the options it allows, whether it commits a change to the folder (and so keeps a
/// state in the history), whether a line of an `apply` script may be it, the parser that
/// reads its request and the function that runs it. The command-line parser, the usage text,
/// `apply`'s lines and the run's dispatch all read it; a new command is one row here and one
/// `.h`/`.cpp` pair for its request, parser and function.
#pragma once

#include <any>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drevbank/command_line.h"
#include "drevbank/run.h"

namespace drevbank {

/// The options a command allows, as bits (--wait and --quiet go with every command).
enum Option : unsigned {
  kCategoryOption = 1u << 0,       // --category N
  kLangOption = 1u << 1,           // --lang e|g
  kJsonOption = 1u << 2,           // --json
  kOutOption = 1u << 3,            // --out DIR
  kForceOption = 1u << 4,          // --force
  kAllOption = 1u << 5,            // --all
  kWavOption = 1u << 6,            // --wav
  kLikeOption = 1u << 7,           // --like [BANK] NUMBER
  kVariationOption = 1u << 8,      // --variation K
  kRateOption = 1u << 9,           // --rate HZ
  kDryRunOption = 1u << 10,        // --dry-run
  kNoHistoryOption = 1u << 11,     // --no-history
  kPortOption = 1u << 12,          // --port N
  kNoBrowserOption = 1u << 13,     // --no-browser
  kNumbersOption = 1u << 14,       // --numbers A-B
  kSkipExistingOption = 1u << 15,  // --skip-existing
  kCodecOption = 1u << 16,         // --codec ea-xa|microtalk|microtalk-5
  kBitrateOption = 1u << 17,       // --bitrate KBITS
};

/// The words a command takes besides its options.
enum class Words {
  None,              // help, version, undo, serve
  OptionalDrop,      // history: nothing, or drop [N]
  Bank,              // list
  OptionalBank,      // verify, compact
  BankNumber,        // info, play, delete
  BankNumberNumber,  // rename: BANK OLD NEW
  BankNumberOrAll,   // export: BANK NUMBER, or BANK with --all
  BankNumberSound,   // add, replace
  InputOutput,       // encode: INPUT.wav OUTPUT
  Script,            // apply
};

/// A command's parser, which reads its words and options into its request
/// (`ParsedCommand::request`), and the function that runs it on that request; the function
/// is null for serve, which the program hands to the run (it lives in its own library).
struct CommandHandler {
  std::any (*parse)(const ArgumentLine& line);
  CommandFunction run;
};

struct CommandRow {
  const char* name;
  Command command;
  /// The usage line after "drevbank NAME"; null for a name the usage shows otherwise.
  const char* usage;
  Words words;
  unsigned options;
  bool commits;   // changes the folder and keeps a state in the history
  bool inScript;  // a line of an `apply` script may be this command
  /// Its parser and function (`Handle<Parser, Function>()` in the table).
  CommandHandler handler;
  /// What `help NAME` says the command does, and an example of it; null beside a null usage.
  const char* help = nullptr;
  const char* example = nullptr;
};

/// Every command, in the order the usage text lists them.
std::span<const CommandRow> Commands();
/// The command called `name`; null when there is none.
const CommandRow* FindCommand(std::string_view name);
/// The row of `command`.
const CommandRow& RowOf(Command command);

/// The usage text, a line each.
std::vector<std::string> UsageLines();
/// The usage line of one command, "usage: drevbank NAME ...".
std::string UsageLine(const CommandRow& row);
/// What `drevbank help NAME` and `NAME --help` print: the command's usage line, what it does,
/// an example, and the options every command takes.
std::vector<std::string> HelpLines(const CommandRow& row);

}  // namespace drevbank
