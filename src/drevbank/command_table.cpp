/*
 * Maps each command name to the code that parses and runs it and to the text that explains it. A
 * lookup by name or by `Command` yields a row; the row's `parse` packs a request into a
 * `std::any`, and its `run` takes the same type out again, so a request must be run by the row
 * that parsed it. The usage and help texts are built from the same rows on each call. The table is
 * constant, so pointers and references to its rows stay valid for the whole run.
 */
#include "drevbank/command_table.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "drevbank/apply.h"
#include "drevbank/commands.h"
#include "drevbank/compact.h"
#include "drevbank/edits.h"
#include "drevbank/encode.h"
#include "drevbank/export.h"
#include "drevbank/history_command.h"
#include "drevbank/info.h"
#include "drevbank/list.h"
#include "drevbank/play.h"
#include "drevbank/undo.h"
#include "drevbank/verify.h"

namespace drevbank {

namespace {

using platform::Platform;

/// help: the command it tells of; empty for the whole usage.
std::string ParseHelp(const ArgumentLine& line) { return line.topic; }

// A topic that is no command falls back to the whole usage text, as an empty one does, and the
// exit code is success in each case. A topic such as "version" that has no row of that name takes
// this path.
int Help(const std::string& asked, const RunOptions&, Platform&, Output& out) {
  const CommandRow* topic = asked.empty() ? nullptr : FindCommand(asked);
  for (const std::string& line : topic ? HelpLines(*topic) : UsageLines()) out.Line(line);
  return kExitSuccess;
}

// `NoWords` is called for its refusal of stray words; its empty result is dropped.
ServeRequest ParseServe(const ArgumentLine& line) {
  NoWords(line);
  return {ReadPort(line), line.Has(kNoBrowserOption)};
}

// Takes `std::monostate` because that is what `NoWords`, its parser in the table, returns.
int Version(const std::monostate&, const RunOptions&, Platform&, Output& out) {
  out.Line("drevbank 3.1");
  return kExitSuccess;
}

/// A row's parser and function: `Parser` reads the command's request, of the type that
/// `Function` takes (a mismatch does not compile), and the run hands it over.
template <auto Parser, auto Function>
constexpr CommandHandler Handle() {
  using Request = decltype(Parser(std::declval<const ArgumentLine&>()));
  // The types must match exactly, not just convert: `Get<Request>` is an `any_cast`, which would
  // throw at run time for a merely similar type.
  static_assert(std::is_same_v<decltype(Function),
                               int (*)(const Request&, const RunOptions&, Platform&, Output&)>,
                "a command's function takes the request its parser reads");
  // `Parser` and `Function` are template arguments, so the lambdas capture nothing and can turn
  // into the plain function pointers that `CommandHandler` holds. That also lets the table be
  // `constexpr`. `std::any` requires the request type to be copyable.
  return {[](const ArgumentLine& line) -> std::any { return Parser(line); },
          [](const ParsedCommand& command, Platform& platform, Output& out) {
            return Function(command.Get<Request>(), command.options, platform, out);
          }};
}

/// serve's parser; its function is the one the program hands to the run.
constexpr CommandHandler kServe{
    [](const ArgumentLine& line) -> std::any { return ParseServe(line); }, nullptr};

// The sets are joined bit by bit: bits 0 and 1 give 3 here. An option missing from a row's set is
// one the command does not allow, so a parser that starts to read a new option needs its bit added
// to the row as well.
constexpr unsigned kBankOptions = kCategoryOption | kLangOption;
// --dry-run is left out, since of the commands that use this set only rename takes it and adds the
// bit in its own row.
constexpr unsigned kEditOptions = kBankOptions | kNoHistoryOption | kJsonOption;
constexpr unsigned kCodecOptions = kCodecOption | kBitrateOption;  // a sound from a WAV

// The order of the rows is the order of the usage text. The two booleans after the options are
// `commits` and `inScript`: the four edits have both, while apply and compact commit but cannot
// stand in a script. The rows with a null usage are other spellings or plain switches; they have
// no help or example either, so code that prints a row must test `usage` first. Among the three
// help rows "--help" comes first, which makes it the one `RowOf` finds.
constexpr CommandRow kCommands[] = {
    // clang-format off
    {"list", Command::List, "BANK [--category N] [--lang e|g] [--json]",
     Words::Bank, kBankOptions | kJsonOption, false, false, Handle<ReadBankRequest, List>(),
     "Lists the sounds of a bank, one row each: category, number, header size, format, data "
     "offset and size, variations and seconds.",
     "drevbank list pbp --category 3"},
    {"info", Command::Info, "BANK NUMBER [--category N] [--lang e|g] [--json]",
     Words::BankNumber, kBankOptions | kJsonOption, false, false, Handle<ReadSoundRequest, Info>(),
     "Shows what a sound holds: its group header and each variation's codec, rate and length.",
     "drevbank info pbp 803"},
    {"play", Command::Play, "BANK NUMBER [--variation K] [--category N] [--lang e|g]",
     Words::BankNumber, kBankOptions | kVariationOption, false, false, Handle<ParsePlay, Play>(),
     "Decodes a variation of a sound (the first unless told) and plays it.",
     "drevbank play pbp 803 --variation 2"},
    {"export", Command::Export,
     "BANK NUMBER|--all [--wav] [--category N] [--numbers A-B] [--lang e|g] [--out DIR] "
     "[--force] [--skip-existing]",
     Words::BankNumberOrAll, kBankOptions | kWavOption | kOutOption | kForceOption | kAllOption |
     kNumbersOption | kSkipExistingOption, false, false, Handle<ParseExport, Export>(),
     "Writes a sound as its .hdr/.dat pair, or with --wav its variations as WAV files; --all "
     "every sound of the bank, narrowed by --category and --numbers. Files already there are "
     "refused unless --force; --skip-existing keeps those of the size they would be.",
     "drevbank export pbp --all --wav --numbers 800-899 --out calls --skip-existing"},
    {"verify", Command::Verify, "[BANK] [--lang e|g] [--all] [--json]",
     Words::OptionalBank, kLangOption | kAllOption | kJsonOption, false, false,
     Handle<ParseVerify, Verify>(),
     "Checks every index and every sound's streams and prints what it finds; exit code 1 "
     "when it finds an error. A sound header that keeps its number from before a rename is "
     "shown as information; --all shows it as a warning.",
     "drevbank verify pbp"},
    {"encode", Command::Encode,
     "INPUT.wav OUTPUT --like BANK NUMBER [--category N] [--lang e|g] [--rate HZ] [--codec C] "
     "[--bitrate KBITS] [--force]",
     Words::InputOutput, kBankOptions | kLikeOption | kRateOption | kForceOption | kCodecOptions,
     false, false, Handle<ParseEncode, Encode>(),
     "Makes a .hdr/.dat pair from a recording, its header made like the model sound's, in the "
     "model's codec unless --codec and --bitrate choose another.",
     "drevbank encode goal.wav goal --like pbp 803"},
    {"add", Command::Add,
     "BANK NUMBER SOUND [--wav] [--like NUMBER] [--codec C] [--bitrate KBITS] [--category N] "
     "[--lang e|g] [--no-history] [--json]",
     Words::BankNumberSound, kEditOptions | kWavOption | kLikeOption | kCodecOptions, true, true,
     Handle<ParseEdit, EditCommand>(),
     "Imports a new sound (a .hdr/.dat pair, or with --wav a recording) as drevmark's -add "
     "does, in one commit kept in the history.",
     "drevbank add pbp 990 goal.wav --wav --like 803"},
    {"delete", Command::Delete, "BANK NUMBER [--category N] [--lang e|g] [--no-history] [--json]",
     Words::BankNumber, kEditOptions, true, true, Handle<ParseEdit, EditCommand>(),
     "Takes a sound out of the index; its audio data stays in the bank.",
     "drevbank delete pbp 77 --category 1"},
    {"replace", Command::Replace,
     "BANK NUMBER SOUND [--wav] [--codec C] [--bitrate KBITS] [--category N] [--lang e|g] "
     "[--no-history] [--json]",
     Words::BankNumberSound, kEditOptions | kWavOption | kCodecOptions, true, true, Handle<ParseEdit, EditCommand>(),
     "Gives a sound new content under its number and category.",
     "drevbank replace pbp 803 goal.wav --wav"},
    {"rename", Command::Rename,
     "BANK OLD NEW [--category N] [--lang e|g] [--dry-run] [--no-history] [--json]",
     Words::BankNumberNumber, kEditOptions | kDryRunOption, true, true, Handle<ParseEdit, EditCommand>(),
     "Gives a sound a new number, with the bytes drevmark's -ren gives (across 800 it moves "
     "between categories 1 and 3), kept in the history so undo takes it back.",
     "drevbank rename pbp 512 912"},
    {"apply", Command::Apply, "SCRIPT [--dry-run] [--no-history] [--json]",
     Words::Script, kDryRunOption | kNoHistoryOption | kJsonOption, true, false, Handle<ParseApply, Apply>(),
     "Runs a script of drevmark lines and add, delete, replace and rename lines in one "
     "all-or-nothing commit.",
     "drevbank apply roster.bat --dry-run"},
    {"history", Command::History, "[drop [N] [--dry-run]] [--json]",
     Words::OptionalDrop, kJsonOption | kDryRunOption, false, false, Handle<ParseHistory, History>(),
     "Lists the changes drevbank keeps, newest first, and the space they keep; drop takes "
     "the newest N states (1 unless given) out, so that the ones under them can be undone.",
     "drevbank history"},
    {"undo", Command::Undo, "[--dry-run] [--json]",
     Words::None, kDryRunOption | kJsonOption, false, false, Handle<NoWords, Undo>(),
     "Takes back the newest change in the history.",
     "drevbank undo"},
    {"compact", Command::Compact, "[BANK] [--lang e|g] [--dry-run] [--no-history] [--json]",
     Words::OptionalBank, kLangOption | kDryRunOption | kNoHistoryOption | kJsonOption, true, false, Handle<ParseCompact, Compact>(),
     "Gives back the space of audio data no sound refers to any more.",
     "drevbank compact pbp --dry-run"},
    {"serve", Command::Serve, "[--port N] [--no-browser]",
     Words::None, kPortOption | kNoBrowserOption, false, false, kServe,
     "Shows the banks in your browser, on this machine only, until Ctrl+C or Quit.",
     "drevbank serve --port 8080"},
    {"--help", Command::Help, nullptr, Words::None, 0, false, false, Handle<ParseHelp, Help>()},
    {"-h", Command::Help, nullptr, Words::None, 0, false, false, Handle<ParseHelp, Help>()},
    {"help", Command::Help, nullptr, Words::None, 0, false, false, Handle<ParseHelp, Help>()},
    {"--version", Command::Version, nullptr, Words::None, 0, false, false, Handle<NoWords, Version>()},
    // clang-format on
};

/// What the usage text says after the commands' lines; from the second line on, also what
/// a command's help ends with.
constexpr const char* kUsageEnd[] = {
    "       drevbank --help | --version | help COMMAND",
    "BANK is pbp or rink; run drevbank in the game's main folder.",
    "Every command takes --wait SECONDS (how long to wait for a file another program holds;",
    "default 10, 0 fails at once) and --quiet (no progress line on a terminal).",
};

}  // namespace

// The span covers the rows without usage text too, so a caller that prints them has to skip those.
// It refers to a static array and never dangles.
std::span<const CommandRow> Commands() { return kCommands; }

const CommandRow* FindCommand(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    // Compares the text exactly, including case: "List" finds nothing, and "-h" matches only
    // because it has a row of its own.
    if (name == row.name) return &row;
  }
  return nullptr;
}

const CommandRow& RowOf(Command command) {
  // The result is dereferenced without a test for the end, so every `Command` value must have a
  // row; add the row together with a new enumerator. Where several rows share a command, the first
  // one wins.
  return *std::find_if(std::begin(kCommands), std::end(kCommands),
                       [&](const CommandRow& row) { return row.command == command; });
}

namespace {

/// "drevbank NAME USAGE", the names padded so that the words line up.
std::string CommandUsage(const CommandRow& row) {
  std::string name = row.name;
  // 7 is the length of the longest listed names, such as "replace"; "list" gets three blanks.
  // Taking the maximum keeps `resize` from cutting a longer name, which would only stand out of
  // line.
  name.resize(std::max<std::size_t>(name.size(), 7), ' ');
  return "drevbank " + name + " " + row.usage;
}

}  // namespace

std::vector<std::string> UsageLines() {
  std::vector<std::string> lines;
  for (const CommandRow& row : kCommands) {
    // These rows have no usage to append, and a null pointer must not reach `CommandUsage`. Their
    // names are covered by the first line of `kUsageEnd`.
    if (row.usage == nullptr) continue;
    // Both prefixes are seven characters wide, so the commands line up under the first. Testing
    // `lines` rather than the row's position gives "usage: " to the first line printed, even if a
    // skipped row came before it.
    lines.push_back(std::string(lines.empty() ? "usage: " : "       ") + CommandUsage(row));
  }
  lines.insert(lines.end(), std::begin(kUsageEnd), std::end(kUsageEnd));
  return lines;
}

std::string UsageLine(const CommandRow& row) {
  // A row without usage text gets the first line of the whole usage. `front` refers into a
  // temporary vector, but the string is copied into the return value before that vector goes.
  if (row.usage == nullptr) return UsageLines().front();
  // The name is not padded here, as a single line has nothing to line up with.
  return std::string("usage: drevbank ") + row.name + " " + row.usage;
}

std::vector<std::string> HelpLines(const CommandRow& row) {
  // Also guards the code below, where `help` and `example` would be null for such a row.
  if (row.usage == nullptr) return UsageLines();
  std::vector<std::string> lines = {UsageLine(row)};
  // What the command does, in lines of at most 90 characters, broken between words.
  constexpr std::size_t kWidth = 90;
  // Only the view moves along as lines are cut off; the table's text is untouched.
  std::string_view text = row.help;
  while (text.size() > kWidth) {
    // Looks for the last blank at index 90 or before, so a line can be exactly 90 characters long.
    // For list the blank after "data" is at index 85 and the next one at 92, so the first line has
    // 85 characters and "offset and size, variations and seconds." is left for the next.
    std::size_t cut = text.rfind(' ', kWidth);
    // The first word alone is longer than the width: break after it and let that line run over.
    if (cut == std::string_view::npos) cut = text.find(' ');
    // No blank is left to break at, so the rest goes out whole below; without this the loop would
    // cut at `npos`.
    if (cut == std::string_view::npos) break;
    lines.emplace_back(text.substr(0, cut));
    // The extra one drops the blank at the break, so the next line does not begin with it. It also
    // means each round shortens the text, and the loop ends.
    text.remove_prefix(cut + 1);
  }
  // Adds what the loop left over, which is the whole text when it fits the width from the start.
  lines.emplace_back(text);
  lines.push_back(std::string("example: ") + row.example);
  // Skips the first entry, which continues the list of usage lines and would make no sense below a
  // single command's example.
  lines.insert(lines.end(), std::begin(kUsageEnd) + 1, std::end(kUsageEnd));
  return lines;
}

}  // namespace drevbank
