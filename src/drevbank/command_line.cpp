/*
 * Turns command-line arguments into a ParsedCommand and reports bad input by throwing UsageError.
 * ParseCommandLine finds the command's row in the command table, then sorts the remaining
 * arguments into option values, flag bits and plain words on an ArgumentLine. AddOptionValue
 * checks a value against the table and its reader before storing it as text. ParseLine then hands
 * the filled line to the row's own parse handler, and the Read and Word helpers turn the stored
 * text into typed values. Because storing and reading go through the same reader functions, limits
 * and messages are kept in one place.
 */
#include "drevbank/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "bank/category_codes.h"
#include "bank/refusal.h"
#include "drevbank/command_table.h"
#include "frontend/int_conversion.h"
#include "platform/command_words.h"

namespace drevbank {

using bank::BankKind;

namespace {

// An unknown word gives nothing instead of throwing, because ParseCommandLine also uses this to
// test whether a word with a dash is a bank. The dashed spellings must stay accepted here, or
// "-pbp" could be taken for a mistyped option.
std::optional<BankKind> BankOf(const std::string& word) {
  if (word == "pbp" || word == "-pbp") return BankKind::PlayByPlay;
  if (word == "rink" || word == "-rink") return BankKind::RinkSpeech;
  return std::nullopt;
}

BankKind RequireBank(const std::string& word) {
  std::optional<BankKind> bank = BankOf(word);
  if (!bank) throw UsageError("unknown bank '" + word + "' (pbp or rink)");
  return *bank;
}

// Conversion failure is signalled by the ok flag and becomes a UsageError that begins with `what`.
// No range is checked here, so the callers that narrow the result test their limits first.
std::int32_t Number(const std::string& text, const char* what) {
  frontend::Conversion conversion = frontend::ConvertInteger(text);
  if (!conversion.ok) throw UsageError(std::string(what) + " '" + text + "' is not a number");
  return conversion.value;
}

int CategoryValue(const std::string& value) {
  std::int32_t category = Number(value, "category");
  if (category < 1 || category > 255) throw UsageError("category must be 1 … 255");
  return category;
}

// Only the first character is looked at, and an empty value becomes '\0' for the letter test.
// Adding 32 moves an ASCII capital to its small letter: 'E' is 69 and 'e' is 101.
char LanguageValue(const std::string& value) {
  const char first = value.empty() ? '\0' : value[0];
  if (!bank::IsLanguageLetter(first)) {
    throw UsageError(Option("--lang") + " takes e (English) or g (German)");
  }
  // In either case: the files are named in lower case.
  return first == 'E' || first == 'G' ? static_cast<char>(first + 32) : first;
}

std::string OutValue(const std::string& value) { return value; }

// Reads "120-135" as the pair 120 and 135, both ends included, and a lone "120" as 120 to 120.
// Equal ends are accepted; only a descending range is refused.
std::pair<std::uint16_t, std::uint16_t> NumbersValue(const std::string& range) {
  // The search starts at the second character, so a leading dash stays part of the first number
  // and is not taken as the separator.
  const std::size_t dash = range.find('-', 1);
  const std::uint16_t first = SoundNumberNamed(range.substr(0, dash));
  const std::uint16_t last =
      dash == std::string::npos ? first : SoundNumberNamed(range.substr(dash + 1));
  if (last < first) throw UsageError("--numbers " + range + " ends before it begins");
  return {first, last};
}

std::uint16_t LikeValue(const std::string& value) { return SoundNumberNamed(value); }

int VariationValue(const std::string& value) {
  std::int32_t variation = Number(value, "variation");
  if (variation < 1 || variation > 255) throw UsageError("variation must be 1 … 255");
  return variation;
}

std::uint32_t RateValue(const std::string& value) {
  std::int32_t rate = Number(value, "rate");
  if (rate < 8000 || rate > 48000) throw UsageError("--rate must be 8000 … 48000 Hz");
  return static_cast<std::uint32_t>(rate);
}

sound::NewCodec CodecValue(const std::string& value) {
  const std::optional<sound::NewCodec> codec = sound::NewCodecNamed(value);
  if (!codec) throw UsageError(Option("--codec") + " takes ea-xa, microtalk or microtalk-5");
  return *codec;
}

// strtod stops at the first character it cannot use, so anything left at `end`, as in "34.4k", is
// refused. The range test is written as a negation so that NaN, which strtod can return for "nan",
// fails it too; `kbits <= 0 || kbits >= 10000` would let NaN through.
double BitrateValue(const std::string& text) {
  char* end = nullptr;
  const double kbits = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(kbits > 0 && kbits < 10000))
    throw UsageError(Option("--bitrate") + " takes a rate in kbit/s, such as 34.4");
  return kbits;
}

// The range test must come before the cast: 65535 is the largest value the 16-bit result holds,
// and 65536 would otherwise wrap to 0, which asks for a free port.
std::uint16_t PortValue(const std::string& value) {
  std::int32_t port = Number(value, "port");
  if (port < 0 || port > 65535) throw UsageError("--port must be 0 (a free port) … 65535");
  return static_cast<std::uint16_t>(port);
}

std::uint32_t WaitValue(const std::string& value) {
  std::int32_t seconds = Number(value, "--wait");
  if (seconds < 0 || seconds > 3600) throw UsageError("--wait must be 0 … 3600 seconds");
  return static_cast<std::uint32_t>(seconds);
}

/// The options that take a value, each with the check of its reader; the command line and
/// the page's requests check a value through the same one, as they are given.
struct ValueOption {
  std::string_view name;
  unsigned option;  // the command table's bit; 0 for an option every command takes
  void (*check)(const std::string& value);
};

// Wraps a reader so that its result is dropped and only its exception matters. The readers return
// different types, and this gives them the one signature that ValueOption::check can point to.
template <auto Reader>
void Check(const std::string& value) {
  static_cast<void>(Reader(value));
}

// A new option that takes a value needs a row here to be recognised, checked and suggested for
// misspellings. Names must begin with two dashes, since MeantOption cuts off two characters before
// comparing.
constexpr ValueOption kValueOptions[] = {
    {"--category", kCategoryOption, Check<CategoryValue>},
    {"--lang", kLangOption, Check<LanguageValue>},
    {"--out", kOutOption, Check<OutValue>},
    {"--numbers", kNumbersOption, Check<NumbersValue>},
    // encode's --like names a bank before the number; the command line reads that word first.
    {"--like", kLikeOption, Check<LikeValue>},
    {"--variation", kVariationOption, Check<VariationValue>},
    {"--rate", kRateOption, Check<RateValue>},
    {"--codec", kCodecOption, Check<CodecValue>},
    {"--bitrate", kBitrateOption, Check<BitrateValue>},
    {"--port", kPortOption, Check<PortValue>},
    {"--wait", 0, Check<WaitValue>},
};

// The pointer refers to the constant table, so it stays valid for the whole run; null means the
// name takes no value or is unknown.
const ValueOption* FindValueOption(std::string_view name) {
  for (const ValueOption& option : kValueOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

/// The value `option` was last given, read by `reader`; nothing when it was not given.
template <auto Reader>
auto Read(const ArgumentLine& line, std::string_view option)
    -> std::optional<decltype(Reader(std::string()))> {
  // The name must be spelled exactly as in kValueOptions, dashes included. A misspelled name here
  // would look just like an option that was not given.
  const std::string* value = line.Value(option);
  if (value == nullptr) return std::nullopt;
  return Reader(*value);
}

/// The flags, each with the command table's bit.
constexpr std::pair<std::string_view, unsigned> kFlags[] = {
    {"--json", kJsonOption},
    {"--force", kForceOption},
    {"--all", kAllOption},
    {"--skip-existing", kSkipExistingOption},
    {"--wav", kWavOption},
    {"--dry-run", kDryRunOption},
    {"--no-history", kNoHistoryOption},
    {"--no-browser", kNoBrowserOption},
};

/// The number of single-letter edits (an insertion, a deletion, a substitution, or two
/// neighbours swapped) that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] holds the distance between the first i letters of `a` and the first j letters of `b`.
  // The first row and column are the cost of building from, or deleting down to, an empty string.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The last two letters are each other's swapped, so one edit covers both. For "jsno" and
      // "json" this gives d[2][2] + 1 = 1, where two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

/// The option that `typed`, an unknown word that begins with a dash, was most likely meant
/// as: the same name with one dash, a name it begins, or one a letter from it (two for a
/// name of five letters or more); empty when none is close. Every option is a candidate:
/// one that does not go with the command is then said to be so.
std::string MeantOption(std::string_view typed) {
  const std::size_t start = typed.find_first_not_of('-');
  // A word made only of dashes has no name to compare. Without this return, the empty name would
  // count as the beginning of whichever option came first.
  if (start == std::string_view::npos) return {};
  const std::string_view name = typed.substr(start);
  std::vector<std::string_view> known = {"--quiet", "--help"};
  for (const ValueOption& option : kValueOptions) known.push_back(option.name);
  for (const auto& flag : kFlags) known.push_back(flag.first);
  std::string_view best;
  std::size_t bestRank = 4;  // 0 the same name, 1 a name it begins, then 1 + the distance
  for (const std::string_view option : known) {
    const std::string_view bare = option.substr(2);
    const std::size_t distance = EditDistance(name, bare);
    // Lower is better. "-wav" ranks 0 against --wav, "--cat" ranks 1 against --category,
    // "--catgory" ranks 2 and "--catgry" ranks 3. The length condition stops short names such as
    // "out" from matching words that share only one letter with them.
    const std::size_t rank = distance == 0                                          ? 0
                             : bare.starts_with(name)                               ? 1
                             : distance == 1 || (distance == 2 && bare.size() >= 5) ? 1 + distance
                                                                                    : 4;
    // The comparison is strict, so on a tie the option listed earlier wins: "-w" begins both
    // names, but suggests --wait because the value options are listed before --wav.
    if (rank < bestRank) {
      best = option;
      bestRank = rank;
    }
  }
  return std::string(best);
}

/// "unknown option -wav (did you mean --wav?)", or without the guess when none is close.
UsageError UnknownOption(const std::string& typed) {
  const std::string meant = MeantOption(typed);
  if (meant.empty()) return UsageError("unknown option " + typed);
  return UsageError("unknown option " + typed + " (did you mean " + meant + "?)");
}

}  // namespace

// Searches from the back, so when an option is repeated the last value counts. The pointer refers
// into `values` and must not be kept across a later AddOptionValue on the same line.
const std::string* ArgumentLine::Value(std::string_view option) const {
  for (auto at = values.rbegin(); at != values.rend(); ++at) {
    if (at->first == option) return &at->second;
  }
  return nullptr;
}

bank::BankKind BankNamed(const std::string& word) { return RequireBank(word); }

// A result of 0 has two meanings: the option is unknown, or, like --wait, it is taken by every
// command.
unsigned ValueOptionBit(std::string_view option) {
  const ValueOption* found = FindValueOption(option);
  return found == nullptr ? 0 : found->option;
}

// All checks run before the line is touched, so a refused option leaves it as it was. The line's
// command must already be set, because it selects the row that decides which options are allowed.
void AddOptionValue(ArgumentLine& line, std::string_view option, const std::string& value) {
  const ValueOption* found = FindValueOption(option);
  if (found == nullptr) throw UsageError("unknown option " + std::string(option));
  // The command table says which options each command takes, for every reader alike.
  const CommandRow& row = RowOf(line.command);
  if (found->option != 0 && (row.options & found->option) == 0) {
    throw UsageError(Option(option) + " does not go with '" + row.name + "'");
  }
  found->check(value);
  // --wait is the only option with bit 0. Its seconds also go into a field of their own, which
  // ParseLine copies without searching the values.
  if (found->option == 0) line.waitSeconds = WaitValue(value);
  line.values.emplace_back(option, value);
}

BankOptions ReadBankOptions(const ArgumentLine& line) {
  BankOptions options;
  options.language = Read<LanguageValue>(line, "--lang").value_or('e');
  options.category = Read<CategoryValue>(line, "--category");
  if (options.category) {
    // The cast loses nothing, since CategoryValue has limited the number to 1 … 255.
    options.categoryCode = bank::CodeOf(static_cast<std::uint16_t>(*options.category));
  }
  return options;
}

// The two options are checked together here, after the whole line is known, so their order does
// not matter. --bitrate without --codec passes, because an absent codec does not compare equal to
// EaXa.
CodecOptions ReadCodecOptions(const ArgumentLine& line) {
  CodecOptions options{Read<CodecValue>(line, "--codec"), Read<BitrateValue>(line, "--bitrate")};
  // --bitrate sets a MicroTalk frame payload; an EA-XA sound has none to set.
  if (options.bitrate && options.codec == sound::NewCodec::EaXa)
    throw UsageError(Option("--bitrate") + " does not go with " + Option("--codec") +
                     " ea-xa (it sets a MicroTalk rate)");
  return options;
}

RunOptions ReadRunOptions(const ArgumentLine& line) {
  return {line.Has(kJsonOption), line.Has(kDryRunOption), line.record};
}

std::optional<std::uint16_t> ReadLike(const ArgumentLine& line) {
  return Read<LikeValue>(line, "--like");
}
std::optional<int> ReadVariation(const ArgumentLine& line) {
  return Read<VariationValue>(line, "--variation");
}
std::optional<std::uint32_t> ReadRate(const ArgumentLine& line) {
  return Read<RateValue>(line, "--rate");
}
std::optional<std::uint16_t> ReadPort(const ArgumentLine& line) {
  return Read<PortValue>(line, "--port");
}
std::optional<std::pair<std::uint16_t, std::uint16_t>> ReadNumbers(const ArgumentLine& line) {
  return Read<NumbersValue>(line, "--numbers");
}
std::string ReadOut(const ArgumentLine& line) { return Read<OutValue>(line, "--out").value_or(""); }

void RequireWordCount(const ArgumentLine& line, std::size_t count) {
  if (line.words.size() != count) {
    throw UsageError("wrong number of arguments for '" + line.word + "'");
  }
}

// Indexes the first word without a check, so the word count must have been verified before, for
// example with RequireWordCount. The same holds for `at` in WordNumber.
bank::BankRef WordBank(const ArgumentLine& line, const BankOptions& options) {
  return {RequireBank(line.words[0]), options.language};
}

std::uint16_t WordNumber(const ArgumentLine& line, std::size_t at) {
  return SoundNumberNamed(line.words[at]);
}

// --lang is read only when a bank word is present; without one the result is empty and the
// language plays no part.
std::optional<bank::BankRef> OptionalWordBank(const ArgumentLine& line) {
  if (line.words.size() > 1) throw UsageError(line.word + " takes at most one bank");
  if (line.words.empty()) return std::nullopt;
  return bank::BankRef{RequireBank(line.words[0]), ReadBankOptions(line).language};
}

std::monostate NoWords(const ArgumentLine& line) {
  if (!line.words.empty()) throw UsageError("'" + line.word + "' takes no such arguments");
  return {};
}

std::int32_t NumberNamed(const std::string& text, const char* what) { return Number(text, what); }

bool Commits(Command command) { return RowOf(command).commits; }

std::string CommandLineText(const std::vector<std::string>& arguments) {
  return platform::CommandLineText("drevbank", arguments);
}

// The last step for every path through ParseCommandLine. The command's own handler does the
// reading of words and options, so errors such as a wrong word count surface here, after the line
// has been split up.
ParsedCommand ParseLine(const ArgumentLine& line) {
  const CommandRow& row = RowOf(line.command);
  ParsedCommand parsed;
  parsed.command = line.command;
  parsed.options = ReadRunOptions(line);
  parsed.waitSeconds = line.waitSeconds;
  parsed.quiet = line.quiet;
  parsed.request = row.handler.parse(line);
  // Undo counts as changing the folder whatever its table row says, and so does History once it is
  // given a word; History without words counts only if its row commits.
  parsed.changesFolder = row.commits || line.command == Command::Undo ||
                         (line.command == Command::History && !line.words.empty());
  // Compact without words is the one folder-changing case that is not all or nothing.
  parsed.allOrNothing =
      parsed.changesFolder && (line.command != Command::Compact || !line.words.empty());
  return parsed;
}

// The first argument is always the command. Help and version requests are settled before the
// option loop, so the loop deals only with ordinary commands.
ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError("no command given");
  ArgumentLine line;
  const std::string& word = arguments[0];
  const CommandRow* row = FindCommand(word);
  if (row == nullptr) throw UsageError("unknown command '" + word + "'");
  line.command = row->command;
  line.word = word;
  line.record = CommandLineText(arguments);
  const Command command = line.command;
  // Only the spelled-out word "help" takes a topic, and exactly one. A command without usage text
  // is reported as unknown, like a name that does not exist.
  if (command == Command::Help && word == "help" && arguments.size() == 2) {
    const CommandRow* topic = FindCommand(arguments[1]);
    if (topic == nullptr || topic->usage == nullptr) {
      throw UsageError("unknown command '" + arguments[1] + "'");
    }
    line.topic = topic->name;
    return ParseLine(line);
  }
  if (command == Command::Help || command == Command::Version) {
    if (arguments.size() != 1) throw UsageError("'" + word + "' takes no arguments");
    return ParseLine(line);
  }
  // "COMMAND --help" asks for that command's help, whatever else the line holds.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      // A fresh line is used so that nothing from the original command reaches the help request
      // except its name, as the topic, and the recorded text.
      ArgumentLine help;
      help.command = Command::Help;
      help.word = "help";
      help.topic = row->name;
      help.record = line.record;
      return ParseLine(help);
    }
  }

  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // "--option=value" is read as "--option value".
    std::string arg = arguments[i];
    std::optional<std::string> inlineValue;
    // Only words with two dashes are split, at the first equals sign, so a value may itself
    // contain one and a plain word such as "a=b" stays whole. "--out=" gives an empty value, which
    // still counts as given.
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      inlineValue = arg.substr(equals + 1);
      arg.resize(equals);
    }
    // Yields the next value and uses it up: the inline one first, then the following argument,
    // moving `i` past it so that the loop does not read it again.
    auto value = [&]() -> std::string {
      if (inlineValue) return *std::exchange(inlineValue, std::nullopt);
      if (i + 1 >= arguments.size()) throw UsageError(arg + " needs a value");
      return arguments[++i];
    };
    // Runs before a value is fetched, so an option the command does not take is reported as that,
    // even when its value is missing too.
    auto allowed = [&](unsigned option) {
      if ((row->options & option) == 0) {
        throw UsageError(arg + " does not go with '" + word + "'");
      }
    };
    auto noValue = [&]() {
      if (inlineValue) throw UsageError(arg + " takes no value");
    };
    const auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                   [&](const auto& known) { return known.first == arg; });
    if (const ValueOption* option = FindValueOption(arg)) {
      if (option->option != 0) allowed(option->option);
      // Here --like takes two values in order. "--like pbp 12" sets likeBank from "pbp" and leaves
      // "12" for the call below; "--like=pbp 12" works the same way, since the inline value is
      // cleared after its first use.
      if (option->option == kLikeOption && row->words == Words::InputOutput) {
        line.likeBank = RequireBank(value());
      }
      AddOptionValue(line, arg, value());
    } else if (flag != std::end(kFlags)) {
      noValue();
      allowed(flag->second);
      line.flags |= flag->second;
    } else if (arg == "--quiet" || arg == "--help") {
      noValue();  // --help without a value was read before
      line.quiet = true;
    } else if (arg.size() > 2 && arg.starts_with("--")) {
      throw UnknownOption(arg);
    } else if (arg.size() > 1 && arg[0] == '-' && !BankOf(arg) && !MeantOption(arg).empty()) {
      // A word with one dash that is no bank word and is close to an option was meant as one.
      throw UnknownOption(arg);
    } else {
      // What remains is a plain word: a bank in either spelling, a lone "-" or "--", or a word
      // with one dash that resembles no option, such as "-5".
      line.words.push_back(arg);
    }
  }
  return ParseLine(line);
}

}  // namespace drevbank
