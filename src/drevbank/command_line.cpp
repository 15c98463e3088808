#include "drevbank/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "bank/category_codes.h"
#include "bank/refusal.h"
#include "drevbank/command_table.h"
#include "frontend/int_conversion.h"
#include "platform/command_words.h"

namespace drevbank {

using bank::BankKind;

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
  frontend::Conversion conversion = frontend::ConvertInteger(text);
  if (!conversion.ok) throw UsageError(std::string(what) + " '" + text + "' is not a number");
  return conversion.value;
}

/// The options that take a value, each with its reader; the command line and the page's
/// requests read a value through the same one.
struct ValueOption {
  std::string_view name;
  unsigned option;  // the command table's bit; 0 for an option every command takes
  void (*read)(Request& request, const std::string& value);
};

constexpr ValueOption kValueOptions[] = {
    {"--category", kCategoryOption,
     [](Request& request, const std::string& value) {
       std::int32_t category = Number(value, "category");
       if (category < 1 || category > 255) throw UsageError("category must be 1 … 255");
       request.category = category;
       request.categoryCode = bank::CodeOf(static_cast<std::uint16_t>(category));
     }},
    {"--lang", kLangOption,
     [](Request& request, const std::string& value) {
       const char first = value.empty() ? '\0' : value[0];
       if (!bank::IsLanguageLetter(first)) {
         throw UsageError(Option("--lang") + " takes e (English) or g (German)");
       }
       // In either case: the files are named in lower case.
       request.language = first == 'E' || first == 'G' ? static_cast<char>(first + 32) : first;
     }},
    {"--out", kOutOption,
     [](Request& request, const std::string& value) { request.outFolder = value; }},
    {"--numbers", kNumbersOption,
     [](Request& request, const std::string& range) {
       const std::size_t dash = range.find('-', 1);
       const std::uint16_t first = SoundNumberNamed(range.substr(0, dash));
       const std::uint16_t last =
           dash == std::string::npos ? first : SoundNumberNamed(range.substr(dash + 1));
       if (last < first) throw UsageError("--numbers " + range + " ends before it begins");
       request.numbers = {first, last};
     }},
    // encode's --like names a bank before the number; the command line reads that word first.
    {"--like", kLikeOption,
     [](Request& request, const std::string& value) {
       request.likeNumber = SoundNumberNamed(value);
     }},
    {"--variation", kVariationOption,
     [](Request& request, const std::string& value) {
       std::int32_t variation = Number(value, "variation");
       if (variation < 1 || variation > 255) throw UsageError("variation must be 1 … 255");
       request.variation = variation;
     }},
    {"--rate", kRateOption,
     [](Request& request, const std::string& value) {
       std::int32_t rate = Number(value, "rate");
       if (rate < 8000 || rate > 48000) throw UsageError("--rate must be 8000 … 48000 Hz");
       request.rate = static_cast<std::uint32_t>(rate);
     }},
    {"--codec", kCodecOption,
     [](Request& request, const std::string& value) {
       request.codec = sound::NewCodecNamed(value);
       if (!request.codec) {
         throw UsageError(Option("--codec") + " takes ea-xa, microtalk or microtalk-5");
       }
     }},
    {"--bitrate", kBitrateOption,
     [](Request& request, const std::string& text) {
       char* end = nullptr;
       const double kbits = std::strtod(text.c_str(), &end);
       if (text.empty() || *end != '\0' || !(kbits > 0 && kbits < 10000))
         throw UsageError(Option("--bitrate") + " takes a rate in kbit/s, such as 34.4");
       request.bitrate = kbits;
     }},
    {"--port", kPortOption,
     [](Request& request, const std::string& value) {
       std::int32_t port = Number(value, "port");
       if (port < 0 || port > 65535) throw UsageError("--port must be 0 (a free port) … 65535");
       request.port = static_cast<std::uint16_t>(port);
     }},
    {"--wait", 0,
     [](Request& request, const std::string& value) {
       std::int32_t seconds = Number(value, "--wait");
       if (seconds < 0 || seconds > 3600) throw UsageError("--wait must be 0 … 3600 seconds");
       request.waitSeconds = static_cast<std::uint32_t>(seconds);
     }},
};

const ValueOption* FindValueOption(std::string_view name) {
  for (const ValueOption& option : kValueOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

bank::BankKind BankNamed(const std::string& word) { return RequireBank(word); }

unsigned ValueOptionBit(std::string_view option) {
  const ValueOption* found = FindValueOption(option);
  return found == nullptr ? 0 : found->option;
}

void ReadOptionValue(Request& request, std::string_view option, const std::string& value) {
  const ValueOption* found = FindValueOption(option);
  if (found == nullptr) throw UsageError("unknown option " + std::string(option));
  // The command table says which options each command takes, for every reader alike.
  const CommandRow& row = RowOf(request.command);
  if (found->option != 0 && (row.options & found->option) == 0) {
    throw UsageError(Option(option) + " does not go with '" + row.name + "'");
  }
  found->read(request, value);
}

void CheckOptionsTogether(const Request& request) {
  // --bitrate sets a MicroTalk frame payload; an EA-XA sound has none to set.
  if (request.bitrate && request.codec == sound::NewCodec::EaXa)
    throw UsageError(Option("--bitrate") + " does not go with " + Option("--codec") +
                     " ea-xa (it sets a MicroTalk rate)");
}

bool Commits(Command command) { return RowOf(command).commits; }

bool ChangesFolder(const Request& request) {
  return Commits(request.command) || request.command == Command::Undo ||
         (request.command == Command::History && request.dropCount);
}

std::string CommandLineText(const std::vector<std::string>& arguments) {
  return platform::CommandLineText("drevbank", arguments);
}

Request ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw UsageError("no command given");
  Request request;
  const std::string& word = arguments[0];
  const CommandRow* row = FindCommand(word);
  if (row == nullptr) throw UsageError("unknown command '" + word + "'");
  request.command = row->command;
  const Command command = request.command;
  if (command == Command::Help && word == "help" && arguments.size() == 2) {
    const CommandRow* topic = FindCommand(arguments[1]);
    if (topic == nullptr || topic->usage == nullptr) {
      throw UsageError("unknown command '" + arguments[1] + "'");
    }
    request.topic = topic->name;
    return request;
  }
  if (command == Command::Help || command == Command::Version) {
    if (arguments.size() != 1) throw UsageError("'" + word + "' takes no arguments");
    return request;
  }
  // "COMMAND --help" asks for that command's help, whatever else the line holds.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--help" || arguments[i] == "-h") {
      request.command = Command::Help;
      request.topic = row->name;
      return request;
    }
  }

  std::vector<std::string> positional;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(arg + " needs a value");
      return arguments[++i];
    };
    auto allowed = [&](unsigned option) {
      if ((row->options & option) == 0) {
        throw UsageError(arg + " does not go with '" + word + "'");
      }
    };
    if (const ValueOption* option = FindValueOption(arg)) {
      if (option->option != 0) allowed(option->option);
      if (option->option == kLikeOption && command == Command::Encode) {
        request.likeBank = RequireBank(value());
      }
      ReadOptionValue(request, arg, value());
    } else if (arg == "--json") {
      allowed(kJsonOption);
      request.json = true;
    } else if (arg == "--force") {
      allowed(kForceOption);
      request.force = true;
    } else if (arg == "--all") {
      allowed(kAllOption);
      request.all = true;
    } else if (arg == "--skip-existing") {
      allowed(kSkipExistingOption);
      request.skipExisting = true;
    } else if (arg == "--wav") {
      allowed(kWavOption);
      request.wav = true;
    } else if (arg == "--dry-run") {
      allowed(kDryRunOption);
      request.dryRun = true;
    } else if (arg == "--no-history") {
      allowed(kNoHistoryOption);
      request.noHistory = true;
    } else if (arg == "--no-browser") {
      allowed(kNoBrowserOption);
      request.noBrowser = true;
    } else if (arg == "--quiet") {
      request.quiet = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      throw UsageError("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }

  CheckOptionsTogether(request);

  std::size_t want = 0;
  switch (row->words) {
    case Words::Bank:
      want = 1;
      break;
    case Words::BankNumberOrAll:
      want = request.all ? 1 : 2;
      if (request.numbers && !request.all) throw UsageError("--numbers goes with --all");
      break;
    case Words::OptionalBank:
      if (positional.size() > 1) throw UsageError(word + " takes at most one bank");
      want = positional.size();
      break;
    case Words::BankNumber:
      want = 2;
      break;
    case Words::BankNumberNumber:
      want = 3;
      break;
    case Words::BankNumberSound:
      want = 3;
      if (request.likeNumber && !request.wav)
        throw UsageError(Option("--like") + " goes with --wav");
      break;
    case Words::InputOutput:
      if (positional.size() != 2) throw UsageError("encode takes INPUT.wav and OUTPUT");
      if (!request.likeNumber)
        throw UsageError("encode needs " + Option("--like") + " BANK NUMBER");
      request.input = positional[0];
      request.output = positional[1];
      request.bank = request.likeBank;
      request.number = request.likeNumber;
      return request;
    case Words::Script:
      if (positional.size() != 1) throw UsageError("apply takes one script");
      request.script = positional[0];
      return request;
    case Words::OptionalDrop: {  // history [drop [N]]
      if (positional.empty()) {
        if (request.dryRun) throw UsageError("--dry-run goes with 'history drop'");
        return request;
      }
      if (positional[0] != "drop" || positional.size() > 2) {
        throw UsageError("'" + word + "' takes no such arguments");
      }
      std::int32_t count = positional.size() == 2 ? Number(positional[1], "count") : 1;
      if (count < 1) throw UsageError("history drop takes a count of 1 or more");
      request.dropCount = static_cast<unsigned>(count);
      return request;
    }
    case Words::None:  // undo, serve
      if (!positional.empty()) throw UsageError("'" + word + "' takes no such arguments");
      return request;
  }
  if (positional.size() != want) throw UsageError("wrong number of arguments for '" + word + "'");
  if (want >= 1) request.bank = RequireBank(positional[0]);
  if (want >= 2) request.number = SoundNumberNamed(positional[1]);
  if (want >= 3 && row->words == Words::BankNumberNumber) {
    request.newNumber = SoundNumberNamed(positional[2]);
  } else if (want >= 3) {
    request.sound = positional[2];
  }
  return request;
}

}  // namespace drevbank
