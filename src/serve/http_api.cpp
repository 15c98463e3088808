// drevbank serve's routes: each endpoint as the command line it stands for, run through the
// commands' functions, whose results are answered by their JSON renderers.
#include "serve/http_api.h"

#include <cstring>
#include <mutex>
#include <new>

#include "bank/folder_edit.h"
#include "bank/refusal.h"
#include "drevbank/bank_access.h"
#include "drevbank/commands.h"
#include "drevbank/results.h"
#include "drevbank/sound_view.h"
#include "platform/failure.h"
#include "platform/memory_stream.h"
#include "serve/http_guard.h"
#include "serve/page_files.h"
#include "sound/sound_error.h"

namespace serve {

namespace {

using namespace drevmark;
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
  Verify,
  History,
  Undo,
  Quit,
};

struct Matched {
  Route route;
  std::vector<std::string> arguments;  // the command line it stands for, without options
  int variation = 0;                   // Wav
  const page::File* file = nullptr;    // PageFile
};

/// The page's own file called `name`; null when it has none.
const page::File* PageFile(std::string_view name) {
  for (const page::File& file : page::kFiles) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

/// What an uploaded WAV is called when the request gives it no name.
constexpr const char* kUploadName = "upload.wav";
/// Where the WAV's name stands in the command line of a replace or add.
constexpr std::size_t kSoundWord = 3;  // replace|add BANK NUMBER SOUND

bool Changes(Route route) {
  return route == Route::Replace || route == Route::Add || route == Route::Delete ||
         route == Route::Undo || route == Route::Quit;
}

bool TakesWav(Route route) { return route == Route::Replace || route == Route::Add; }

/// The route of a path; nothing for a path the server does not have.
std::optional<Matched> Match(const std::vector<std::string>& s) {
  const std::size_t n = s.size();
  // The page at "/" and at its own name; its other files at theirs.
  if (n == 0 || (n == 1 && s[0] == "index.html")) return Matched{Route::Page, {}};
  if (n == 1) {
    const page::File* file = PageFile(s[0]);
    if (file == nullptr) return std::nullopt;
    return Matched{Route::PageFile, {}, 0, file};
  }
  if (s[0] != "api") return std::nullopt;
  if (n == 2) {
    if (s[1] == "banks") return Matched{Route::Banks, {}};
    if (s[1] == "verify") return Matched{Route::Verify, {"verify", "--json"}};
    if (s[1] == "history") return Matched{Route::History, {"history", "--json"}};
    if (s[1] == "undo") return Matched{Route::Undo, {"undo"}};
    if (s[1] == "quit") return Matched{Route::Quit, {}};
    return std::nullopt;
  }
  if (s[1] == "bank" && n == 3) return Matched{Route::Bank, {"list", s[2], "--json"}};
  if (s[1] != "sound" || n < 4 || n > 5) return std::nullopt;
  const std::string& bank = s[2];
  const std::string& number = s[3];
  if (n == 4) return Matched{Route::Sound, {"info", bank, number, "--json"}};
  const std::string& last = s[4];
  // The WAV body's name in messages (the upload's own name replaces it); it names no file.
  if (last == "replace")
    return Matched{Route::Replace, {"replace", bank, number, kUploadName, "--wav"}};
  if (last == "add") return Matched{Route::Add, {"add", bank, number, kUploadName, "--wav"}};
  if (last == "delete") return Matched{Route::Delete, {"delete", bank, number}};
  if (last == "raw.hdr") return Matched{Route::RawHeader, {"export", bank, number}};
  if (last == "raw.dat") return Matched{Route::RawData, {"export", bank, number}};
  constexpr std::string_view kWav = ".wav";
  if (last.size() > kWav.size() && last.size() <= kWav.size() + 3 &&
      last.compare(last.size() - kWav.size(), kWav.size(), kWav) == 0) {
    int variation = 0;
    for (std::size_t i = 0; i + kWav.size() < last.size(); ++i) {
      if (last[i] < '0' || last[i] > '9') return std::nullopt;
      variation = variation * 10 + (last[i] - '0');
    }
    Matched wav{Route::Wav, {"play", bank, number, "--variation", std::to_string(variation)}};
    wav.variation = variation;
    return wav;
  }
  return std::nullopt;
}

/// The query keys a route takes, each an option of its command line.
bool QueryAllowed(Route route, const std::string& key) {
  switch (route) {
    case Route::Page:
      return key == "token";
    case Route::Add:
      if (key == "like") return true;
      [[fallthrough]];
    case Route::Bank:
    case Route::Sound:
    case Route::Wav:
    case Route::RawHeader:
    case Route::RawData:
    case Route::Replace:
    case Route::Delete:
      return key == "lang" || key == "category";
    default:
      return false;
  }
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

/// Runs `answer`, turning what it raises into the error responses: 400 for a request
/// outside the grammar, 409 for a refusal or a file another program holds ("busy", after the
/// run's wait), 422 for a damaged file, 500 for other failures.
template <class Answer>
HttpResponse Guarded(Answer&& answer) {
  try {
    return answer();
  } catch (const UsageError& error) {
    return Error(400, "refused", error.what());
  } catch (const BadRequest& error) {
    return Error(400, "refused", error.what());
  } catch (const Refusal& refusal) {
    return Error(409, "refused", refusal.what());
  } catch (const sound::BadWav& error) {
    return Error(409, "refused", error.what());
  } catch (const sound::UnsupportedSound& error) {
    return Error(409, "refused", error.what());
  } catch (const sound::DamagedSound& error) {
    return Error(422, "failure", error.what());
  } catch (const FileBusy& busy) {
    return Error(409, "busy", busy.what());
  } catch (const Failure& failure) {
    const bool damaged = std::strcmp(failure.Kind(), "DamagedFileError") == 0;
    return Error(damaged ? 422 : 500, "failure", failure.what());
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
    if (!QueryAllowed(matched.route, key)) throw UsageError("unknown parameter '" + key + "'");
    arguments.push_back("--" + key);
    arguments.push_back(value);
  }
  Request request = ParseCommandLine(arguments);
  if (TakesWav(matched.route)) arguments[kSoundWord] = request.sound = uploadName;
  // The history names a change made from the page by the command line it stands for.
  request.commandLine = CommandLineText(arguments) + " (from the page)";
  return request;
}

/// The banks of the folder, one per tab: on NHL 2002 the play-by-play bank per language
/// whose index is in the archive.
HttpResponse Banks(Platform& platform, const std::string& folder) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  std::string json = "{\"edition\":" + std::to_string(edition.version) +
                     ",\"folder\":" + JsonString(folder) + ",\"banks\":[";
  struct Tab {
    BankKind kind;
    char language;
    const char* title;
  };
  std::vector<Tab> tabs;
  if (edition.version == 2002) {
    tabs = {{BankKind::PlayByPlay, 'e', "Play-by-play (English)"},
            {BankKind::PlayByPlay, 'g', "Play-by-play (German)"}};
  } else {
    tabs = {{BankKind::PlayByPlay, 'e', "Play-by-play"}};
  }
  tabs.push_back({BankKind::RinkSpeech, 'e', "Rink speech"});
  bool first = true;
  for (const Tab& tab : tabs) {
    if (tab.language == 'g') {
      // The German index is only there in a German installation.
      try {
        Read(files, edition, tab.kind, tab.language);
      } catch (const std::exception&) {
        continue;
      }
    }
    json += first ? "" : ",";
    first = false;
    json += std::string("{\"bank\":\"") + BankWord(tab.kind) + "\",\"lang\":\"" + tab.language +
            "\",\"title\":" + JsonString(tab.title) + "}";
  }
  return Json(200, json + "]}");
}

/// A sound's stored header or audio data, as the raw pair that `export` writes.
HttpResponse Raw(const Request& request, Platform& platform, bool header) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  ReadBank bank = Read(files, edition, *request.bank, request.language);
  CheckRequest(edition, request, &bank.image);
  const FoundSound found = FindSound(bank.image.Entries(), *request.number, request.categoryCode);
  const std::vector<SoundListing> sounds = ListSounds(bank.image, bank.audio->Size());
  const SoundListing& sound = sounds.at(found.slot);
  HttpResponse response;
  response.contentType = "application/octet-stream";
  if (header) {
    const std::vector<unsigned char> bytes = StoredHeader(bank, sound, bank.shownIndex);
    response.body.assign(bytes.begin(), bytes.end());
  } else {
    response.body.resize(static_cast<std::size_t>(sound.dataSize));
    bank.audio->Seek(sound.dataOffset, SeekOrigin::Begin);
    bank.audio->ReadExact(response.body.data(), response.body.size());
  }
  return response;
}

/// Variation `k` of a sound decoded into a WAV, as `export --wav` writes it.
HttpResponse Wav(const Request& request, Platform& platform, int k) {
  FileSystem& files = platform.files;
  const Edition& edition = RequireEdition(files);
  ReadBank bank = Read(files, edition, *request.bank, request.language);
  CheckRequest(edition, request, &bank.image);
  const SoundView view = FindAndView(bank, *request.number, request.categoryCode, bank.shownIndex,
                                     StreamWalk::HeaderOnly);
  MemoryStream wav;
  DecodeVariation(bank, view, k, wav);
  HttpResponse response;
  response.contentType = "audio/wav";
  response.body.assign(wav.Bytes().begin(), wav.Bytes().end());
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
  if (Changes(matched->route)) {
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
  bodyLimit = TakesWav(matched->route) ? kWavBodyLimit : 0;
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
    if (TakesWav(route) && request.fileName) {
      std::optional<std::string> name = UploadName(*request.fileName);
      if (!name) {
        throw UsageError(
            "X-Drevbank-File-Name must be a file name of 1 … 255 bytes, percent-encoded UTF-8");
      }
      uploadName = *name;
    }
    Request command;
    if (route != Route::Banks) command = RequestOf(*matched, *target, uploadName);
    if (Changes(route)) {
      if (TakesWav(route)) {
        if (request.body == nullptr || request.body->empty()) {
          throw UsageError("the request carries no WAV");
        }
        command.wavData = request.body;
      }
      std::unique_lock change(folderLock_);
      // The page's message is what the change did; a warning that no state of it could be
      // kept is not part of it.
      return Json(200, RenderJson(route == Route::Undo ? UndoNewestChange(command, platform_.files)
                                                       : EditFolder(command, platform_)));
    }
    std::shared_lock read(folderLock_);
    switch (route) {
      case Route::Banks:
        return Banks(platform_, folder_);
      case Route::Bank:
        return Json(200, RenderJson(ListBank(command, platform_)));
      case Route::Sound:
        return Json(200, RenderJson(InfoOf(command, platform_)));
      case Route::Verify:
        return Json(200, RenderJson(VerifyFolder(command, platform_, NoProgress())));
      case Route::History:
        return Json(200, RenderJson(ListHistory(platform_.files)));
      case Route::Wav:
        return Wav(command, platform_, matched->variation);
      case Route::RawHeader:
      case Route::RawData:
        return Raw(command, platform_, route == Route::RawHeader);
      default:
        return Error(404, "refused", "no such endpoint");
    }
  });
}

}  // namespace serve
