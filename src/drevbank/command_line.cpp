#include "drevbank/command_line.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "bank/category_codes.h"
#include "bank/drevmark_command.h"
#include "bank/int_conversion.h"
#include "bank/refusal.h"

namespace drevbank {

using drevmark::BankKind;

const char* const kUsage[] = {
    "usage: drevbank list    BANK [--category N] [--lang e|g] [--json]",
    "       drevbank info    BANK NUMBER [--category N] [--lang e|g] [--json]",
    "       drevbank play    BANK NUMBER [--variation K] [--category N] [--lang e|g]",
    "       drevbank export  BANK NUMBER|--all [--wav] [--category N] [--lang e|g] [--out DIR] "
    "[--force]",
    "       drevbank verify  [BANK] [--lang e|g] [--json]",
    "       drevbank encode  INPUT.wav OUTPUT --like BANK NUMBER [--category N] [--lang e|g] "
    "[--rate HZ] [--force]",
    "       drevbank add     BANK NUMBER SOUND [--wav] [--like NUMBER] [--category N] "
    "[--lang e|g] [--no-history]",
    "       drevbank delete  BANK NUMBER [--category N] [--lang e|g] [--no-history]",
    "       drevbank replace BANK NUMBER SOUND [--wav] [--category N] [--lang e|g] "
    "[--no-history]",
    "       drevbank apply   SCRIPT [--dry-run] [--no-history]",
    "       drevbank history [--json]",
    "       drevbank undo    [--dry-run]",
    "       drevbank compact [BANK] [--lang e|g] [--dry-run] [--no-history]",
    "       drevbank serve   [--port N] [--no-browser]",
    "       drevbank --help | --version",
    "BANK is pbp or rink; run drevbank in the game's main folder.",
    "Every command takes --wait SECONDS (how long to wait for a file another program holds;",
    "default 10, 0 fails at once) and --quiet (no progress line on a terminal).",
    nullptr,
};

namespace {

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

std::int32_t Number(const std::string& text, const char* what) {
  drevmark::Conversion conversion = drevmark::ConvertInteger(text);
  if (!conversion.ok) throw UsageError(std::string(what) + " '" + text + "' is not a number");
  return conversion.value;
}

std::uint16_t SoundNumber(const std::string& text) {
  const std::optional<std::uint16_t> number = drevmark::SoundNumberArgument(text);
  if (!number) throw UsageError("sound number '" + text + "' is not a number");
  return *number;
}

}  // namespace

bool Commits(Command command) {
  return command == Command::Add || command == Command::Delete || command == Command::Replace ||
         command == Command::Apply || command == Command::Compact;
}

std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string text = "drevbank";
  for (const std::string& word : arguments) {
    const bool quote = word.empty() || word.find_first_of(" \t\"") != std::string::npos;
    text += quote ? " \"" + word + "\"" : " " + word;
  }
  return text;
}

Request ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError("no command given");
  static const std::pair<const char*, Command> kCommands[] = {
      {"--help", Command::Help},   {"-h", Command::Help},         {"--version", Command::Version},
      {"list", Command::List},     {"info", Command::Info},       {"play", Command::Play},
      {"export", Command::Export}, {"verify", Command::Verify},   {"encode", Command::Encode},
      {"add", Command::Add},       {"delete", Command::Delete},   {"replace", Command::Replace},
      {"apply", Command::Apply},   {"history", Command::History}, {"undo", Command::Undo},
      {"serve", Command::Serve},   {"compact", Command::Compact},
  };
  Request request;
  const std::string& word = arguments[0];
  auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                            [&](const auto& entry) { return word == entry.first; });
  if (known == std::end(kCommands)) throw UsageError("unknown command '" + word + "'");
  request.command = known->second;
  const Command command = request.command;
  if (command == Command::Help || command == Command::Version) {
    if (arguments.size() != 1) throw UsageError("'" + word + "' takes no arguments");
    return request;
  }

  std::vector<std::string> positional;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(arg + " needs a value");
      return arguments[++i];
    };
    auto allowed = [&](std::initializer_list<Command> commands) {
      for (Command c : commands) {
        if (c == command) return;
      }
      throw UsageError(arg + " does not go with '" + word + "'");
    };
    if (arg == "--category") {
      allowed({Command::List, Command::Info, Command::Play, Command::Export, Command::Encode,
               Command::Add, Command::Delete, Command::Replace});
      std::int32_t category = Number(value(), "category");
      if (category < 1 || category > 255) throw UsageError("category must be 1 … 255");
      request.category = category;
      request.categoryCode = drevmark::CodeOf(static_cast<std::uint16_t>(category));
    } else if (arg == "--lang") {
      allowed({Command::List, Command::Info, Command::Play, Command::Export, Command::Verify,
               Command::Encode, Command::Add, Command::Delete, Command::Replace, Command::Compact});
      const std::string& language = value();
      const char first = language.empty() ? '\0' : language[0];
      if (!drevmark::IsLanguageLetter(first)) {
        throw UsageError("--lang takes e (English) or g (German)");
      }
      request.language = first;
    } else if (arg == "--json") {
      allowed({Command::List, Command::Info, Command::Verify, Command::History});
      request.json = true;
    } else if (arg == "--out") {
      allowed({Command::Export});
      request.outFolder = value();
    } else if (arg == "--force") {
      allowed({Command::Export, Command::Encode});
      request.force = true;
    } else if (arg == "--all") {
      allowed({Command::Export});
      request.all = true;
    } else if (arg == "--wav") {
      allowed({Command::Export, Command::Add, Command::Replace});
      request.wav = true;
    } else if (arg == "--like") {
      allowed({Command::Encode, Command::Add});
      if (command == Command::Encode) request.likeBank = RequireBank(value());
      request.likeNumber = SoundNumber(value());
    } else if (arg == "--variation") {
      allowed({Command::Play});
      std::int32_t variation = Number(value(), "variation");
      if (variation < 1 || variation > 255) throw UsageError("variation must be 1 … 255");
      request.variation = variation;
    } else if (arg == "--rate") {
      allowed({Command::Encode});
      std::int32_t rate = Number(value(), "rate");
      if (rate < 8000 || rate > 48000) throw UsageError("--rate must be 8000 … 48000 Hz");
      request.rate = static_cast<std::uint32_t>(rate);
    } else if (arg == "--dry-run") {
      allowed({Command::Apply, Command::Undo, Command::Compact});
      request.dryRun = true;
    } else if (arg == "--no-history") {
      allowed({Command::Add, Command::Delete, Command::Replace, Command::Apply, Command::Compact});
      request.noHistory = true;
    } else if (arg == "--port") {
      allowed({Command::Serve});
      std::int32_t port = Number(value(), "port");
      if (port < 0 || port > 65535) throw UsageError("--port must be 0 (a free port) … 65535");
      request.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--no-browser") {
      allowed({Command::Serve});
      request.noBrowser = true;
    } else if (arg == "--wait") {
      std::int32_t seconds = Number(value(), "--wait");
      if (seconds < 0 || seconds > 3600) throw UsageError("--wait must be 0 … 3600 seconds");
      request.waitSeconds = static_cast<std::uint32_t>(seconds);
    } else if (arg == "--quiet") {
      request.quiet = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      throw UsageError("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }

  std::size_t want = 0;
  switch (command) {
    case Command::List:
      want = 1;
      break;
    case Command::Export:
      want = request.all ? 1 : 2;
      if (request.all && request.category) throw UsageError("--all exports every category");
      break;
    case Command::Verify:
    case Command::Compact:
      if (positional.size() > 1) throw UsageError(word + " takes at most one bank");
      want = positional.size();
      break;
    case Command::Info:
    case Command::Play:
    case Command::Delete:
      want = 2;
      break;
    case Command::Add:
    case Command::Replace:
      want = 3;
      if (request.likeNumber && !request.wav) throw UsageError("--like goes with --wav");
      break;
    case Command::Encode:
      if (positional.size() != 2) throw UsageError("encode takes INPUT.wav and OUTPUT");
      if (!request.likeNumber) throw UsageError("encode needs --like BANK NUMBER");
      request.input = positional[0];
      request.output = positional[1];
      request.bank = request.likeBank;
      request.number = request.likeNumber;
      return request;
    case Command::Apply:
      if (positional.size() != 1) throw UsageError("apply takes one script");
      request.script = positional[0];
      return request;
    default:  // history, undo, serve
      if (!positional.empty()) throw UsageError("'" + word + "' takes no such arguments");
      return request;
  }
  if (positional.size() != want) throw UsageError("wrong number of arguments for '" + word + "'");
  if (want >= 1) request.bank = RequireBank(positional[0]);
  if (want >= 2) request.number = SoundNumber(positional[1]);
  if (want >= 3) request.sound = positional[2];
  return request;
}

}  // namespace drevbank
