#include "drevbank/command_line.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "bank/category_codes.h"
#include "bank/int_conversion.h"
#include "bank/refusal.h"

namespace drevbank {

using drevmark::BankKind;

const char* const kUsage[] = {
    "usage: drevbank list   BANK [--category N] [--lang e|g] [--json]",
    "       drevbank export BANK NUMBER [--category N] [--lang e|g] [--out DIR] [--force]",
    "       drevbank export BANK --all [--lang e|g] [--out DIR] [--force]",
    "       drevbank verify [BANK] [--lang e|g] [--json]",
    "       drevbank delete  BANK NUMBER [--category N] [--lang e|g]",
    "       drevbank replace BANK NUMBER SOUND [--category N] [--lang e|g]",
    "       drevbank apply   SCRIPT [--dry-run]",
    "       drevbank --help | --version",
    "BANK is pbp or rink; run drevbank in the game's main folder.",
    nullptr,
};

namespace {

std::optional<BankKind> BankOf(const std::string& word) {
  if (word == "pbp" || word == "-pbp") return BankKind::PlayByPlay;
  if (word == "rink" || word == "-rink") return BankKind::RinkSpeech;
  return std::nullopt;
}

std::int32_t Number(const std::string& text, const char* what) {
  drevmark::Conversion conversion = drevmark::ConvertInteger(text);
  if (!conversion.ok) throw UsageError(std::string(what) + " '" + text + "' is not a number");
  return conversion.value;
}

std::uint16_t SoundNumber(const std::string& text) {
  std::int32_t number = Number(text, "sound number");
  if (!drevmark::IsSoundNumber(number)) {
    throw drevmark::Refusal(std::string(drevmark::refusal::kNumberRange));
  }
  return static_cast<std::uint16_t>(number);
}

}  // namespace

Request ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError("no command given");
  static const std::pair<const char*, Command> kCommands[] = {
      {"--help", Command::Help},   {"-h", Command::Help},         {"--version", Command::Version},
      {"list", Command::List},     {"export", Command::Export},   {"verify", Command::Verify},
      {"delete", Command::Delete}, {"replace", Command::Replace}, {"apply", Command::Apply},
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
      allowed({Command::List, Command::Export, Command::Delete, Command::Replace});
      std::int32_t category = Number(value(), "category");
      if (category < 1 || category > 255) throw UsageError("category must be 1 … 255");
      request.category = category;
      request.categoryCode = drevmark::CodeOf(static_cast<std::uint16_t>(category));
    } else if (arg == "--lang") {
      allowed({Command::List, Command::Export, Command::Verify, Command::Delete, Command::Replace});
      const std::string& language = value();
      const char first = language.empty() ? '\0' : language[0];
      if (!drevmark::IsLanguageLetter(first)) {
        throw UsageError("--lang takes e (English) or g (German)");
      }
      request.language = first;
    } else if (arg == "--json") {
      allowed({Command::List, Command::Verify});
      request.json = true;
    } else if (arg == "--out") {
      allowed({Command::Export});
      request.outFolder = value();
    } else if (arg == "--force") {
      allowed({Command::Export});
      request.force = true;
    } else if (arg == "--all") {
      allowed({Command::Export});
      request.all = true;
    } else if (arg == "--dry-run") {
      allowed({Command::Apply});
      request.dryRun = true;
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
      if (positional.size() > 1) throw UsageError("verify takes at most one bank");
      want = positional.size();
      break;
    case Command::Delete:
      want = 2;
      break;
    case Command::Replace:
      want = 3;
      break;
    default:  // apply
      if (positional.size() != 1) throw UsageError("apply takes one script");
      request.script = positional[0];
      return request;
  }
  if (positional.size() != want) throw UsageError("wrong number of arguments for '" + word + "'");
  if (want >= 1) {
    request.bank = BankOf(positional[0]);
    if (!request.bank) throw UsageError("unknown bank '" + positional[0] + "' (pbp or rink)");
  }
  if (want >= 2) request.number = SoundNumber(positional[1]);
  if (want >= 3) request.sound = positional[2];
  return request;
}

}  // namespace drevbank
