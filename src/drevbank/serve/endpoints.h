/// The JSON endpoints of `drevbank serve`, a row each: the path, the command it stands for and
/// the query keys it takes, each an option of that command named by the command table's bit.
/// A request to one is read into that command's request from its path segments and query
/// values by the command line's own readers, so the page's requests and the command line
/// check each value alike, against the same table, and refuse it in the same words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drevbank/command_line.h"

namespace serve {

enum class Route {
  Page,
  PageFile,  // the page's script and style sheet
  Banks,
  Bank,
  Sound,
  Wav,
  RawHeader,
  RawData,
  Replace,
  Add,
  Delete,
  Rename,
  Verify,
  History,
  Undo,
  Quit,
};

struct Endpoint;

/// The endpoint a path names, with the values its path gives.
struct EndpointMatch {
  const Endpoint* endpoint = nullptr;
  Route route = Route::Banks;
  /// The segments that stand for the command's words (bank, number, a rename's new number),
  /// as sent and in the order the command line has them.
  std::vector<std::string> words;
  int variation = 0;  // the K of "K.wav"
};

/// The endpoint `segments` (after "/api/") name; nothing for a path the server does not have.
std::optional<EndpointMatch> MatchEndpoint(std::span<const std::string> segments);

/// Whether the endpoint changes the folder (POST with the token header, one at a time).
bool ChangesFolder(const EndpointMatch& matched);
/// Whether the body is a WAV (of up to the server's cap for it).
bool TakesWav(const EndpointMatch& matched);
/// Whether the endpoint stands for a command (every endpoint but the banks and quit).
bool HasCommand(const EndpointMatch& matched);

/// The request of the command the endpoint stands for, read from its path's values and the
/// query's (`query`, in the order sent) by the command line's readers and the command's own
/// parser, the one the command table names. `uploadName` names a replace's or an add's WAV.
/// Its record, under which the history names a change made
/// from the page, is that command line as the request gave its words, "(from the page)".
/// Raises `UsageError` for a query key the endpoint does not take or a value the command
/// line refuses, in the command line's words.
drevbank::ParsedCommand EndpointRequest(
    const EndpointMatch& matched, const std::vector<std::pair<std::string, std::string>>& query,
    const std::string& uploadName);

}  // namespace serve
