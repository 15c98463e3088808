#include "drevbank/command_table.h"

#include <algorithm>

#include "drevbank/commands.h"

namespace drevbank {

namespace {

using platform::Platform;

int Help(const Request&, Platform&, Output& out) {
  for (const std::string& line : UsageLines()) out.Line(line);
  return kExitSuccess;
}

int Version(const Request&, Platform&, Output& out) {
  out.Line("drevbank 3.1");
  return kExitSuccess;
}

constexpr unsigned kBankOptions = kCategoryOption | kLangOption;
constexpr unsigned kEditOptions = kBankOptions | kNoHistoryOption;
constexpr unsigned kCodecOptions = kCodecOption | kBitrateOption;  // a sound from a WAV

constexpr CommandRow kCommands[] = {
    // clang-format off
    {"list", Command::List, "BANK [--category N] [--lang e|g] [--json]",
     Words::Bank, kBankOptions | kJsonOption, false, false, List},
    {"info", Command::Info, "BANK NUMBER [--category N] [--lang e|g] [--json]",
     Words::BankNumber, kBankOptions | kJsonOption, false, false, Info},
    {"play", Command::Play, "BANK NUMBER [--variation K] [--category N] [--lang e|g]",
     Words::BankNumber, kBankOptions | kVariationOption, false, false, Play},
    {"export", Command::Export,
     "BANK NUMBER|--all [--wav] [--category N] [--lang e|g] [--out DIR] [--force]",
     Words::BankNumberOrAll, kBankOptions | kWavOption | kOutOption | kForceOption | kAllOption,
     false, false, Export},
    {"verify", Command::Verify, "[BANK] [--lang e|g] [--json]",
     Words::OptionalBank, kLangOption | kJsonOption, false, false, Verify},
    {"encode", Command::Encode,
     "INPUT.wav OUTPUT --like BANK NUMBER [--category N] [--lang e|g] [--rate HZ] [--codec C] "
     "[--bitrate KBITS] [--force]",
     Words::InputOutput, kBankOptions | kLikeOption | kRateOption | kForceOption | kCodecOptions,
     false, false, Encode},
    {"add", Command::Add,
     "BANK NUMBER SOUND [--wav] [--like NUMBER] [--codec C] [--bitrate KBITS] [--category N] "
     "[--lang e|g] [--no-history]",
     Words::BankNumberSound, kEditOptions | kWavOption | kLikeOption | kCodecOptions, true, true,
     EditCommand},
    {"delete", Command::Delete, "BANK NUMBER [--category N] [--lang e|g] [--no-history]",
     Words::BankNumber, kEditOptions, true, true, EditCommand},
    {"replace", Command::Replace,
     "BANK NUMBER SOUND [--wav] [--codec C] [--bitrate KBITS] [--category N] [--lang e|g] "
     "[--no-history]",
     Words::BankNumberSound, kEditOptions | kWavOption | kCodecOptions, true, true, EditCommand},
    {"apply", Command::Apply, "SCRIPT [--dry-run] [--no-history]",
     Words::Script, kDryRunOption | kNoHistoryOption, true, false, Apply},
    {"history", Command::History, "[--json]",
     Words::None, kJsonOption, false, false, History},
    {"undo", Command::Undo, "[--dry-run]",
     Words::None, kDryRunOption, false, false, Undo},
    {"compact", Command::Compact, "[BANK] [--lang e|g] [--dry-run] [--no-history]",
     Words::OptionalBank, kLangOption | kDryRunOption | kNoHistoryOption, true, false, Compact},
    {"serve", Command::Serve, "[--port N] [--no-browser]",
     Words::None, kPortOption | kNoBrowserOption, false, false, nullptr},
    {"--help", Command::Help, nullptr, Words::None, 0, false, false, Help},
    {"-h", Command::Help, nullptr, Words::None, 0, false, false, Help},
    {"--version", Command::Version, nullptr, Words::None, 0, false, false, Version},
    // clang-format on
};

/// What the usage text says after the commands' lines.
constexpr const char* kUsageEnd[] = {
    "       drevbank --help | --version",
    "BANK is pbp or rink; run drevbank in the game's main folder.",
    "Every command takes --wait SECONDS (how long to wait for a file another program holds;",
    "default 10, 0 fails at once) and --quiet (no progress line on a terminal).",
};

}  // namespace

std::span<const CommandRow> Commands() { return kCommands; }

const CommandRow* FindCommand(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

const CommandRow& RowOf(Command command) {
  return *std::find_if(std::begin(kCommands), std::end(kCommands),
                       [&](const CommandRow& row) { return row.command == command; });
}

std::vector<std::string> UsageLines() {
  std::vector<std::string> lines;
  for (const CommandRow& row : kCommands) {
    if (row.usage == nullptr) continue;
    std::string name = row.name;
    name.resize(std::max<std::size_t>(name.size(), 7), ' ');  // the words line up
    lines.push_back(std::string(lines.empty() ? "usage: " : "       ") + "drevbank " + name + " " +
                    row.usage);
  }
  lines.insert(lines.end(), std::begin(kUsageEnd), std::end(kUsageEnd));
  return lines;
}

}  // namespace drevbank
