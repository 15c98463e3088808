// drevbank serve's routes: each endpoint read into the request of the command it stands for,
// run through the commands' functions, whose results are answered by their JSON renderers.
#include "drevbank/serve/http_api.h"

#include <memory>
#include <mutex>
#include <new>
#include <span>

#include "drevbank/edits.h"
#include "drevbank/export.h"
#include "drevbank/folder_banks.h"
#include "drevbank/history_command.h"
#include "drevbank/info.h"
#include "drevbank/list.h"
#include "drevbank/messages.h"
#include "drevbank/play.h"
#include "drevbank/serve/endpoints.h"
#include "drevbank/serve/http_guard.h"
#include "drevbank/serve/page_files.h"
#include "drevbank/sound_view.h"
#include "drevbank/verify.h"
#include "platform/failure.h"

namespace serve {

namespace {

using namespace platform;
using namespace drevbank;

/// The page's own file called `name`; null when it has none.
const page::File* PageFile(std::string_view name) {
  for (const page::File& file : page::kFiles) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

/// What an uploaded WAV is called when the request gives it no name.
constexpr const char* kUploadName = "upload.wav";

/// What a request's path names, found when the request is admitted and kept for its answer,
/// with the path and query it came with.
struct Matched : AdmittedRequest {
  Route route = Route::Page;
  std::optional<EndpointMatch> endpoint;  // nothing for the page and its files
  const page::File* file = nullptr;       // PageFile
  Target target;
};

/// The route of a request's path; nothing for a path the server does not have.
std::unique_ptr<Matched> Match(const Target& target) {
  const std::vector<std::string>& s = target.segments;
  const std::size_t n = s.size();
  auto matched = std::make_unique<Matched>();
  matched->target = target;
  // The page at "/" and at its own name; its other files at theirs.
  if (n == 0 || (n == 1 && s[0] == "index.html")) return matched;
  if (n == 1) {
    matched->route = Route::PageFile;
    matched->file = PageFile(s[0]);
    return matched->file != nullptr ? std::move(matched) : nullptr;
  }
  if (s[0] != "api") return nullptr;
  matched->endpoint = MatchEndpoint(std::span<const std::string>(s).subspan(1));
  if (!matched->endpoint) return nullptr;
  matched->route = matched->endpoint->route;
  return matched;
}

bool ChangesFolder(const Matched& matched) {
  return matched.endpoint && ChangesFolder(*matched.endpoint);
}

bool TakesWav(const Matched& matched) { return matched.endpoint && TakesWav(*matched.endpoint); }

HttpResponse Json(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.contentType = "application/json; charset=utf-8";
  response.body = std::move(body);
  return response;
}

HttpResponse Error(int status, const char* kind, const std::string& message) {
  JsonWriter json;
  json.BeginObject().Member("error", message).Member("kind", kind).EndObject();
  return Json(status, json.Text());
}

HttpResponse Forbidden(const std::string& why) { return Error(403, "refused", why); }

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
    case ErrorKind::Interrupted:  // serve stops its server its own way; no request sees it
      break;
  }
  return Error(500, "failure", message);
}

/// Runs `answer`, turning what it raises into the error responses. Every change the page
/// makes is all or nothing, so a full disk says that nothing was changed.
template <class Answer>
HttpResponse Guarded(const FileSystem& files, Answer&& answer) {
  try {
    return answer();
  } catch (const NoSuchVariation& missing) {
    return Error(404, "refused", missing.what());
  } catch (const DiskFull& full) {
    return Error(500, "failure", DiskFullText(full, files, true));
  } catch (const ToolError& error) {
    // The page has a tab per bank and language, a category and a model sound where the
    // command line has options, and its requests name them by their query keys.
    return ResponseToError(error.Kind(), Message(error, Audience::Page));
  } catch (const std::bad_alloc&) {
    return Error(500, "failure", "out of memory");
  } catch (const std::exception& failure) {
    return Error(500, "failure", failure.what());
  }
}

/// A sound's stored header or audio data, as the raw pair that `export` writes.
/// The one sound a raw part is of: the sound of the export the endpoint stands for.
SoundRequest RawSound(const ExportRequest& exported) {
  SoundRequest sound;
  static_cast<BankRequest&>(sound) = exported.bank;
  sound.number = *exported.number;
  return sound;
}

HttpResponse Raw(const SoundRequest& request, Platform& platform, bool header) {
  const std::vector<unsigned char> bytes = RawPart(request, platform, header);
  HttpResponse response;
  response.contentType = "application/octet-stream";
  response.body.assign(bytes.begin(), bytes.end());
  return response;
}

/// A variation of a sound decoded into a WAV, as `play` decodes it; the sound part's errors
/// are answered by their kind.
HttpResponse Wav(const VariationRequest& request, Platform& platform) {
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

Admission BankApi::Admit(const HttpRequest& head) {
  Admission admission;
  auto refuse = [&](HttpResponse response) {
    admission.refusal = std::move(response);
    return std::move(admission);
  };
  if (!HostAllowed(head.host, port_)) {
    return refuse(Forbidden("the Host header must name 127.0.0.1:" + std::to_string(port_)));
  }
  if (!FetchSiteAllowed(head.fetchSite)) {
    // The value is not echoed: it may hold bytes that are not text.
    return refuse(
        Forbidden("a request from another page (Sec-Fetch-Site is not same-origin or none)"));
  }
  std::optional<Target> target = SplitTarget(head.target);
  std::unique_ptr<Matched> matched = target ? Match(*target) : nullptr;
  const bool headerToken = SameToken(head.tokenHeader, token_);
  const bool cookieToken = SameToken(CookieValue(head.cookie, "drevbank_token"), token_);
  const std::optional<std::string> queryToken = target ? target->Query("token") : std::nullopt;
  const bool pageToken =
      matched && matched->route == Route::Page && queryToken && SameToken(*queryToken, token_);
  if (!headerToken && !cookieToken && !pageToken) {
    return refuse(
        Forbidden("this server answers only the page it opened: use the address it printed"));
  }
  if (!target) return refuse(Error(400, "refused", "the request's path is not one of drevbank's"));
  if (!matched) return refuse(Error(404, "refused", "no such endpoint"));
  if (ChangesFolder(*matched)) {
    if (head.method != "POST") {
      HttpResponse wrong = Error(405, "refused", "this endpoint changes the folder: use POST");
      wrong.headers = {{"Allow", "POST"}};
      return refuse(std::move(wrong));
    }
    // A form or a page elsewhere can send the cookie but never this header.
    if (!headerToken) {
      return refuse(Forbidden("a change needs the token in the X-Drevbank-Token header"));
    }
    if (!OriginAllowed(head.origin, port_))
      return refuse(Forbidden("a change from another origin"));
  } else if (head.method != "GET") {
    HttpResponse wrong = Error(405, "refused", "this endpoint only reads: use GET");
    wrong.headers = {{"Allow", "GET"}};
    return refuse(std::move(wrong));
  }
  admission.bodyLimit = TakesWav(*matched) ? kWavBodyLimit : 0;
  admission.admitted = std::move(matched);
  return admission;
}

HttpResponse BankApi::ErrorResponse(int status, const std::string& message) {
  return Error(status, status >= 500 ? "failure" : "refused", message);
}

HttpResponse BankApi::Handle(const HttpRequest& request, const AdmittedRequest* admitted) {
  // The route `Admit` matched for this request.
  const Matched* matched = dynamic_cast<const Matched*>(admitted);
  if (matched == nullptr) return Error(404, "refused", "no such endpoint");
  const Route route = matched->route;
  if (route == Route::Page) return Page(token_);
  if (route == Route::PageFile) return PageFileResponse(*matched->file);
  if (route == Route::Quit) {
    HttpResponse bye = Json(
        200,
        JsonWriter().BeginObject().Member("done", "drevbank serve stopped").EndObject().Text());
    bye.quit = true;
    return bye;
  }
  return Guarded(platform_.files, [&]() -> HttpResponse {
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
    if (route == Route::Wav && matched->endpoint->variation < 1) {
      return Error(404, "refused", "variations count from 1");
    }
    if (route == Route::Wav && matched->endpoint->variation > 255) {
      return Error(404, "refused", "a sound has at most 255 variations");
    }
    drevbank::ParsedCommand command;
    if (HasCommand(*matched->endpoint)) {
      command = EndpointRequest(*matched->endpoint, matched->target.query, uploadName);
    }
    if (ChangesFolder(*matched)) {
      // The WAV the request carries, under the name messages show.
      WavSource recording;
      if (TakesWav(*matched)) {
        if (request.body == nullptr || request.body->empty()) {
          throw UsageError("the request carries no WAV");
        }
        recording = WavSource::InMemory(uploadName, request.body);
      }
      std::unique_lock change(folderLock_);
      // A console run that changes the folder is waited for (then 409 "busy"), never raced.
      // The change as its values: the page shows what it did, and the warning when no state
      // of it could be kept.
      return Json(200, RenderJson(ChangeWithWriterLock(command, recording, platform_)));
    }
    std::shared_lock read(folderLock_);
    switch (route) {
      case Route::Banks:
        return Json(200, RenderJson(FolderBanks(platform_.files, folder_)));
      case Route::Bank:
        return Json(200, RenderJson(ListBank(command.Get<BankRequest>(), platform_)));
      case Route::Sound:
        return Json(200, RenderJson(InfoOf(command.Get<SoundRequest>(), platform_)));
      case Route::Verify:
        return Json(
            200, RenderJson(VerifyFolder(command.Get<VerifyRequest>(), platform_, NoProgress())));
      case Route::History:
        return Json(200, RenderJson(ListHistory(platform_.files)));
      case Route::Wav:
        return Wav(command.Get<VariationRequest>(), platform_);
      case Route::RawHeader:
      case Route::RawData:
        return Raw(RawSound(command.Get<ExportRequest>()), platform_, route == Route::RawHeader);
      default:
        return Error(404, "refused", "no such endpoint");
    }
  });
}

}  // namespace serve
