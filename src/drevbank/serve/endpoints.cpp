// The endpoint table of drevbank serve and the reading of a request to one into the request
// of the command it stands for.
#include "drevbank/serve/endpoints.h"

#include <algorithm>
#include <string_view>

#include "drevbank/command_table.h"

namespace serve {

using drevbank::Command;
using drevbank::ParsedCommand;
using drevbank::UsageError;

/// One endpoint of the JSON interface: where it is, the command it stands for and what it
/// takes. A new endpoint is a row here and its answer in `BankApi::Handle`.
struct Endpoint {
  Route route;
  /// The path's segments after "/api/": BANK, NUMBER and NEW stand for the command's bank,
  /// sound number and a rename's new number, K for a variation number in "K.wav".
  const char* path;
  /// The command it stands for; nothing for an endpoint that is no command.
  std::optional<Command> command;
  /// The options of that command it takes as query keys, each by its name without "--"
  /// (the command table's bits).
  unsigned query;
  bool changesFolder;  // changes the folder: POST with the token header, one at a time
  bool takesWav;       // the body is a WAV (the command's SOUND with --wav)
  bool json;           // the command's answer as JSON (--json)
};

namespace {

// The query keys: a bank's language and category, and a sound made from a WAV's codec.
constexpr unsigned kBankKeys = drevbank::kLangOption | drevbank::kCategoryOption;
constexpr unsigned kCodecKeys = drevbank::kCodecOption | drevbank::kBitrateOption;
constexpr unsigned kLikeKey = drevbank::kLikeOption;

constexpr Endpoint kEndpoints[] = {
    // clang-format off
    {Route::Banks, "banks", std::nullopt, 0, false, false, false},
    {Route::Verify, "verify", Command::Verify, 0, false, false, true},
    {Route::History, "history", Command::History, 0, false, false, true},
    {Route::Undo, "undo", Command::Undo, 0, true, false, false},
    {Route::Quit, "quit", std::nullopt, 0, true, false, false},
    {Route::Bank, "bank BANK", Command::List, kBankKeys, false, false, true},
    {Route::Sound, "sound BANK NUMBER", Command::Info, kBankKeys, false, false, true},
    {Route::Replace, "sound BANK NUMBER replace", Command::Replace, kBankKeys | kCodecKeys, true,
     true, false},
    {Route::Add, "sound BANK NUMBER add", Command::Add, kBankKeys | kLikeKey | kCodecKeys, true,
     true, false},
    {Route::Delete, "sound BANK NUMBER delete", Command::Delete, kBankKeys, true, false, false},
    {Route::Rename, "sound BANK NUMBER rename NEW", Command::Rename, kBankKeys, true, false, false},
    {Route::RawHeader, "sound BANK NUMBER raw.hdr", Command::Export, kBankKeys, false, false,
     false},
    {Route::RawData, "sound BANK NUMBER raw.dat", Command::Export, kBankKeys, false, false, false},
    {Route::Wav, "sound BANK NUMBER K.wav", Command::Play, kBankKeys, false, false, false},
    // clang-format on
};

/// The words of a row's text, separated by single spaces.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

/// The variation of a "K.wav" segment: one to three digits; nothing for another segment.
std::optional<int> VariationOf(const std::string& segment) {
  constexpr std::string_view kWav = ".wav";
  if (segment.size() <= kWav.size() || segment.size() > kWav.size() + 3 ||
      segment.compare(segment.size() - kWav.size(), kWav.size(), kWav) != 0) {
    return std::nullopt;
  }
  int variation = 0;
  for (std::size_t i = 0; i + kWav.size() < segment.size(); ++i) {
    if (segment[i] < '0' || segment[i] > '9') return std::nullopt;
    variation = variation * 10 + (segment[i] - '0');
  }
  return variation;
}

/// Whether `key` is one of the query keys the endpoint takes: an option of its command that
/// takes a value, by its name without "--", that the endpoint's row names.
bool QueryAllowed(const Endpoint& endpoint, const std::string& key) {
  const unsigned bit = drevbank::ValueOptionBit("--" + key);
  return bit != 0 && (endpoint.query & bit) != 0;
}

/// The command line a request stands for, its words as the request gave them: the command,
/// the path's words, the upload's name and the endpoint's own options, then the query's.
std::vector<std::string> CommandWords(
    const EndpointMatch& matched, const std::string& uploadName,
    const std::vector<std::pair<std::string, std::string>>& query) {
  const Endpoint& endpoint = *matched.endpoint;
  std::vector<std::string> words{drevbank::RowOf(*endpoint.command).name};
  words.insert(words.end(), matched.words.begin(), matched.words.end());
  if (endpoint.takesWav) {
    words.push_back(uploadName);
    words.push_back("--wav");
  }
  if (endpoint.json) words.push_back("--json");
  if (endpoint.route == Route::Wav) {
    words.push_back("--variation");
    words.push_back(std::to_string(matched.variation));
  }
  for (const auto& [key, value] : query) {
    words.push_back("--" + key);
    words.push_back(value);
  }
  return words;
}

}  // namespace

std::optional<EndpointMatch> MatchEndpoint(std::span<const std::string> segments) {
  for (const Endpoint& endpoint : kEndpoints) {
    const std::vector<std::string> path = Words(endpoint.path);
    if (path.size() != segments.size()) continue;
    EndpointMatch matched;
    matched.endpoint = &endpoint;
    matched.route = endpoint.route;
    bool matches = true;
    for (std::size_t i = 0; i < path.size() && matches; ++i) {
      if (path[i] == "BANK" || path[i] == "NUMBER" || path[i] == "NEW") {
        matched.words.push_back(segments[i]);
      } else if (path[i] == "K.wav") {
        const std::optional<int> variation = VariationOf(segments[i]);
        matches = variation.has_value();
        matched.variation = variation.value_or(0);
      } else {
        matches = path[i] == segments[i];
      }
    }
    if (matches) return matched;
  }
  return std::nullopt;
}

bool ChangesFolder(const EndpointMatch& matched) { return matched.endpoint->changesFolder; }

bool TakesWav(const EndpointMatch& matched) { return matched.endpoint->takesWav; }

bool HasCommand(const EndpointMatch& matched) { return matched.endpoint->command.has_value(); }

ParsedCommand EndpointRequest(const EndpointMatch& matched,
                              const std::vector<std::pair<std::string, std::string>>& query,
                              const std::string& uploadName) {
  const Endpoint& endpoint = *matched.endpoint;
  for (const auto& [key, value] : query) {
    if (!QueryAllowed(endpoint, key)) throw UsageError("unknown parameter '" + key + "'");
  }
  drevbank::ArgumentLine line;
  line.command = *endpoint.command;
  line.word = drevbank::RowOf(line.command).name;
  line.words = matched.words;
  // The WAV body's name in messages and the history; it names no file.
  if (endpoint.takesWav) {
    line.words.push_back(uploadName);
    line.flags |= drevbank::kWavOption;
  }
  if (endpoint.json) line.flags |= drevbank::kJsonOption;
  if (endpoint.route == Route::Wav) {
    drevbank::AddOptionValue(line, "--variation", std::to_string(matched.variation));
  }
  // The options first and the words after, in the order the command line checks them.
  for (const auto& [key, value] : query) drevbank::AddOptionValue(line, "--" + key, value);
  // The history names a change made from the page by the command line it stands for.
  line.record =
      drevbank::CommandLineText(CommandWords(matched, uploadName, query)) + " (from the page)";
  return drevbank::ParseLine(line);
}

}  // namespace serve
