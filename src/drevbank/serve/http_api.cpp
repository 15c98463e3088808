// drevbank serve's routes: each endpoint as the command line it stands for, run through the
// commands' functions, whose results are answered by their JSON renderers.
#include "drevbank/serve/http_api.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <span>

#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "drevbank/results.h"
#include "drevbank/serve/http_guard.h"
#include "drevbank/serve/page_files.h"
#include "drevbank/sound_view.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"

namespace serve {

namespace {

using namespace platform;
using namespace drevbank;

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

/// The page's own file called `name`; null when it has none.
const page::File* PageFile(std::string_view name) {
  for (const page::File& file : page::kFiles) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

/// One endpoint of the JSON interface, a row each: where it is, the command line it stands
/// for and what it takes. A new endpoint is a row here and its answer in `BankApi::Handle`.
struct Endpoint {
  Route route;
  /// The path's segments after "/api/": BANK and NUMBER stand for the request's own, NEW for
  /// a rename's new number, K for a variation number in "K.wav".
  const char* path;
  /// The command line it stands for, with the same stand-ins and SOUND for the WAV's name;
  /// null for an endpoint that is no command.
  const char* command;
  /// The query keys it takes, each an option of that command line.
  const char* query;
  bool changes;   // changes the folder: POST with the token header, one at a time
  bool takesWav;  // the body is a WAV of up to kWavBodyLimit bytes
};

constexpr Endpoint kEndpoints[] = {
    // clang-format off
    {Route::Banks, "banks", nullptr, "", false, false},
    {Route::Verify, "verify", "verify --json", "", false, false},
    {Route::History, "history", "history --json", "", false, false},
    {Route::Undo, "undo", "undo", "", true, false},
    {Route::Quit, "quit", nullptr, "", true, false},
    {Route::Bank, "bank BANK", "list BANK --json", "lang category", false, false},
    {Route::Sound, "sound BANK NUMBER", "info BANK NUMBER --json", "lang category", false, false},
    {Route::Replace, "sound BANK NUMBER replace", "replace BANK NUMBER SOUND --wav",
     "lang category codec bitrate", true, true},
    {Route::Add, "sound BANK NUMBER add", "add BANK NUMBER SOUND --wav",
     "lang category like codec bitrate", true, true},
    {Route::Delete, "sound BANK NUMBER delete", "delete BANK NUMBER", "lang category", true,
     false},
    {Route::Rename, "sound BANK NUMBER rename NEW", "rename BANK NUMBER NEW", "lang category",
     true, false},
    {Route::RawHeader, "sound BANK NUMBER raw.hdr", "export BANK NUMBER", "lang category", false,
     false},
    {Route::RawData, "sound BANK NUMBER raw.dat", "export BANK NUMBER", "lang category", false,
     false},
    {Route::Wav, "sound BANK NUMBER K.wav", "play BANK NUMBER --variation K", "lang category",
     false, false},
    // clang-format on
};

/// What an uploaded WAV is called when the request gives it no name.
constexpr const char* kUploadName = "upload.wav";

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

struct Matched {
  Route route = Route::Page;
  const Endpoint* endpoint = nullptr;  // null for the page and its files
  std::vector<std::string> arguments;  // the command line it stands for, without options
  std::size_t soundWord = 0;           // where the WAV's name stands in it (replace, add)
  int variation = 0;                   // the K of "K.wav"
  const page::File* file = nullptr;    // PageFile
};

/// The endpoint `segments` (after "/api/") name, with the command line they stand for.
std::optional<Matched> MatchEndpoint(std::span<const std::string> segments) {
  for (const Endpoint& endpoint : kEndpoints) {
    const std::vector<std::string> path = Words(endpoint.path);
    if (path.size() != segments.size()) continue;
    std::map<std::string, std::string> given;
    int variationAsked = 0;
    bool matches = true;
    for (std::size_t i = 0; i < path.size() && matches; ++i) {
      if (path[i] == "BANK" || path[i] == "NUMBER" || path[i] == "NEW") {
        given[path[i]] = segments[i];
      } else if (path[i] == "K.wav") {
        std::optional<int> variation = VariationOf(segments[i]);
        matches = variation.has_value();
        if (matches) given["K"] = std::to_string(*variation);
        if (matches) variationAsked = *variation;
      } else {
        matches = path[i] == segments[i];
      }
    }
    if (!matches) continue;
    Matched matched;
    matched.route = endpoint.route;
    matched.endpoint = &endpoint;
    matched.variation = variationAsked;
    if (endpoint.command == nullptr) return matched;
    for (std::string& word : Words(endpoint.command)) {
      if (word == "SOUND") {
        // The WAV body's name in messages (the upload's own name replaces it); it names no
        // file.
        matched.soundWord = matched.arguments.size();
        word = kUploadName;
      } else if (given.count(word)) {
        word = given[word];
      }
      matched.arguments.push_back(std::move(word));
    }
    return matched;
  }
  return std::nullopt;
}

/// The route of a path; nothing for a path the server does not have.
std::optional<Matched> Match(const std::vector<std::string>& s) {
  const std::size_t n = s.size();
  // The page at "/" and at its own name; its other files at theirs.
  if (n == 0 || (n == 1 && s[0] == "index.html")) return Matched{};
  if (n == 1) {
    const page::File* file = PageFile(s[0]);
    if (file == nullptr) return std::nullopt;
    Matched matched;
    matched.route = Route::PageFile;
    matched.file = file;
    return matched;
  }
  if (s[0] != "api") return std::nullopt;
  return MatchEndpoint(std::span<const std::string>(s).subspan(1));
}

bool Changes(const Matched& matched) {
  return matched.endpoint != nullptr && matched.endpoint->changes;
}

bool TakesWav(const Matched& matched) {
  return matched.endpoint != nullptr && matched.endpoint->takesWav;
}

/// Whether `key` is one of the query keys the endpoint takes.
bool QueryAllowed(const Matched& matched, const std::string& key) {
  if (matched.endpoint == nullptr) return false;
  for (const std::string& allowed : Words(matched.endpoint->query)) {
    if (key == allowed) return true;
  }
  return false;
}

HttpResponse Json(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.contentType = "application/json; charset=utf-8";
  response.body = std::move(body);
  return response;
}

HttpResponse Error(int status, const char* kind, const std::string& message) {
  return Json(status, "{\"error\":" + JsonString(message) + ",\"kind\":\"" + kind + "\"}");
}

HttpResponse Forbidden(const std::string& why) { return Error(403, "refused", why); }

/// A command's message in the page's words: the page has a tab per bank and language, a
/// category and a model sound where the command line has options, and its requests name
/// them by their query keys.
std::string PageWords(std::string message) {
  constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"--lang applies to NHL 2002 only", "only NHL 2002 has a play-by-play bank per language"},
      {"give --category", "choose its category"},
      {"give --like NUMBER", "name a model sound"},
      {"--lang", "lang"},
      {"--category", "category"},
      {"--like", "like"},
      {"--codec", "codec"},
      {"--bitrate", "bitrate"},
  };
  for (const auto& [option, words] : kWords) {
    for (std::size_t at = message.find(option); at != std::string::npos;
         at = message.find(option, at + words.size())) {
      message.replace(at, option.size(), words);
    }
  }
  return message;
}

/// The error response to an error of `kind`: 400 for a request outside the grammar, 409 for
/// a refusal, content this tool cannot read or a file another program holds ("busy", after
/// the run's wait), 422 for a damaged file, 500 for other failures.
HttpResponse ResponseToError(ErrorKind kind, const std::string& message) {
  switch (kind) {
    case ErrorKind::Usage:
      return Error(400, "refused", message);
    case ErrorKind::Refused:
    case ErrorKind::Unsupported:
      return Error(409, "refused", message);
    case ErrorKind::Busy:
      return Error(409, "busy", message);
    case ErrorKind::Damaged:
      return Error(422, "failure", message);
    case ErrorKind::Io:
      break;
  }
  return Error(500, "failure", message);
}

/// Runs `answer`, turning what it raises into the error responses.
template <class Answer>
HttpResponse Guarded(Answer&& answer) {
  try {
    return answer();
  } catch (const NoSuchVariation& missing) {
    return Error(404, "refused", missing.what());
  } catch (const ToolError& error) {
    return ResponseToError(error.Kind(), PageWords(error.what()));
  } catch (const std::bad_alloc&) {
    return Error(500, "failure", "out of memory");
  } catch (const std::exception& failure) {
    return Error(500, "failure", failure.what());
  }
}

/// The command line a request stands for, read by the command line's grammar. `uploadName`
/// (a replace's or an add's WAV) is put in only once the line is read, so no name can be
/// taken for an option.
Request RequestOf(const Matched& matched, const Target& target, const std::string& uploadName) {
  std::vector<std::string> arguments = matched.arguments;
  for (const auto& [key, value] : target.query) {
    if (!QueryAllowed(matched, key)) throw UsageError("unknown parameter '" + key + "'");
    arguments.push_back("--" + key);
    arguments.push_back(value);
  }
  Request request = ParseCommandLine(arguments);
  if (TakesWav(matched)) arguments[matched.soundWord] = request.sound = uploadName;
  // The history names a change made from the page by the command line it stands for.
  request.commandLine = CommandLineText(arguments) + " (from the page)";
  return request;
}

/// A sound's stored header or audio data, as the raw pair that `export` writes.
HttpResponse Raw(const Request& request, Platform& platform, bool header) {
  const std::vector<unsigned char> bytes = RawPart(request, platform, header);
  HttpResponse response;
  response.contentType = "application/octet-stream";
  response.body.assign(bytes.begin(), bytes.end());
  return response;
}

/// A variation of a sound decoded into a WAV, as `play` decodes it; the sound part's errors
/// are answered by their kind.
HttpResponse Wav(const Request& request, Platform& platform) {
  DecodedVariation decoded;
  DecodeRequested(request, platform, decoded);
  HttpResponse response;
  response.contentType = "audio/wav";
  response.body.assign(decoded.wav.begin(), decoded.wav.end());
  return response;
}

HttpResponse Page(const std::string& token) {
  std::string page(PageFile("index.html")->bytes);
  constexpr std::string_view kMark = "@TOKEN@";
  std::size_t at = page.find(kMark);
  if (at != std::string::npos) page.replace(at, kMark.size(), token);
  HttpResponse response;
  response.contentType = "text/html; charset=utf-8";
  response.body = std::move(page);
  response.headers = {
      {"Set-Cookie", "drevbank_token=" + token + "; Path=/; HttpOnly; SameSite=Strict"},
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; "
       "connect-src 'self'; media-src 'self' blob:; img-src 'self' data:; base-uri 'none'; "
       "form-action 'none'; frame-ancestors 'none'"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
  };
  return response;
}

/// The page's script or style sheet, as its name says.
HttpResponse PageFileResponse(const page::File& file) {
  const bool script = file.name.ends_with(".js");
  HttpResponse response;
  response.contentType = script ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8";
  response.body = std::string(file.bytes);
  return response;
}

}  // namespace

BankApi::BankApi(Platform& platform, std::string token, std::string folder)
    : platform_(platform), token_(std::move(token)), folder_(std::move(folder)) {}

std::optional<HttpResponse> BankApi::Admit(const HttpRequest& head, std::uint64_t& bodyLimit) {
  bodyLimit = 0;
  if (!HostAllowed(head.host, port_)) {
    return Forbidden("the Host header must name 127.0.0.1:" + std::to_string(port_));
  }
  if (!FetchSiteAllowed(head.fetchSite)) {
    // The value is not echoed: it may hold bytes that are not text.
    return Forbidden("a request from another page (Sec-Fetch-Site is not same-origin or none)");
  }
  std::optional<Target> target = SplitTarget(head.target);
  std::optional<Matched> matched = target ? Match(target->segments) : std::nullopt;
  const bool headerToken = SameToken(head.tokenHeader, token_);
  const bool cookieToken = SameToken(CookieValue(head.cookie, "drevbank_token"), token_);
  const std::optional<std::string> queryToken = target ? target->Query("token") : std::nullopt;
  const bool pageToken =
      matched && matched->route == Route::Page && queryToken && SameToken(*queryToken, token_);
  if (!headerToken && !cookieToken && !pageToken) {
    return Forbidden("this server answers only the page it opened: use the address it printed");
  }
  if (!target) return Error(400, "refused", "the request's path is not one of drevbank's");
  if (!matched) return Error(404, "refused", "no such endpoint");
  if (Changes(*matched)) {
    if (head.method != "POST") {
      HttpResponse wrong = Error(405, "refused", "this endpoint changes the folder: use POST");
      wrong.headers = {{"Allow", "POST"}};
      return wrong;
    }
    // A form or a page elsewhere can send the cookie but never this header.
    if (!headerToken) return Forbidden("a change needs the token in the X-Drevbank-Token header");
    if (!OriginAllowed(head.origin, port_)) return Forbidden("a change from another origin");
  } else if (head.method != "GET") {
    HttpResponse wrong = Error(405, "refused", "this endpoint only reads: use GET");
    wrong.headers = {{"Allow", "GET"}};
    return wrong;
  }
  bodyLimit = TakesWav(*matched) ? kWavBodyLimit : 0;
  return std::nullopt;
}

HttpResponse BankApi::ErrorResponse(int status, const std::string& message) {
  return Error(status, status >= 500 ? "failure" : "refused", message);
}

HttpResponse BankApi::Handle(const HttpRequest& request) {
  std::optional<Target> target = SplitTarget(request.target);
  std::optional<Matched> matched = target ? Match(target->segments) : std::nullopt;
  if (!matched) return Error(404, "refused", "no such endpoint");
  const Route route = matched->route;
  if (route == Route::Page) return Page(token_);
  if (route == Route::PageFile) return PageFileResponse(*matched->file);
  if (route == Route::Quit) {
    HttpResponse bye = Json(200, "{\"done\":\"drevbank serve stopped\"}");
    bye.quit = true;
    return bye;
  }
  return Guarded([&]() -> HttpResponse {
    std::string uploadName = kUploadName;
    if (TakesWav(*matched) && request.fileName) {
      std::optional<std::string> name = UploadName(*request.fileName);
      if (!name) {
        throw UsageError(
            "X-Drevbank-File-Name must be a file name of 1 … 255 bytes, percent-encoded UTF-8");
      }
      uploadName = *name;
    }
    // Variations count from 1: a variation 0 is a path the server does not have, as is one
    // beyond the sound's count (`NoSuchVariation`).
    if (route == Route::Wav && matched->variation < 1) {
      return Error(404, "refused", "variations count from 1");
    }
    if (route == Route::Wav && matched->variation > 255) {
      return Error(404, "refused", "a sound has at most 255 variations");
    }
    Request command;
    if (route != Route::Banks) command = RequestOf(*matched, *target, uploadName);
    if (Changes(*matched)) {
      if (TakesWav(*matched)) {
        if (request.body == nullptr || request.body->empty()) {
          throw UsageError("the request carries no WAV");
        }
        command.wavData = request.body;
      }
      std::unique_lock change(folderLock_);
      // A console run that changes the folder is waited for (then 409 "busy"), never raced.
      // The change as its values: the page shows what it did, and the warning when no state
      // of it could be kept.
      return Json(200, RenderJson(ChangeWithWriterLock(command, platform_)));
    }
    std::shared_lock read(folderLock_);
    switch (route) {
      case Route::Banks:
        return Json(200, RenderJson(FolderBanks(platform_.files, folder_)));
      case Route::Bank:
        return Json(200, RenderJson(ListBank(command, platform_)));
      case Route::Sound:
        return Json(200, RenderJson(InfoOf(command, platform_)));
      case Route::Verify:
        return Json(200, RenderJson(VerifyFolder(command, platform_, NoProgress())));
      case Route::History:
        return Json(200, RenderJson(ListHistory(platform_.files)));
      case Route::Wav:
        return Wav(command, platform_);
      case Route::RawHeader:
      case Route::RawData:
        return Raw(command, platform_, route == Route::RawHeader);
      default:
        return Error(404, "refused", "no such endpoint");
    }
  });
}

}  // namespace serve
