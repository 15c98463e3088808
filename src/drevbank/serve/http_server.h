/// A small HTTP/1.1 server on the loopback interface for drevbank's page: it accepts
/// connections (at its limit of open ones, in the place of the one idle longest, so that idle
/// connections cannot shut the page out), reads each request's head within a size cap and a
/// timeout, lets the handler admit or turn it away before any body is read (and choose the
/// body's cap), reads the body, and writes the handler's response. Knows nothing of banks; the
/// only file that sees the HTTP library.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace serve {

struct HttpRequest {
  std::string method;  // "GET", "POST", …
  std::string target;  // the path and query as sent
  std::string host;
  std::string origin;       // empty when not sent
  std::string cookie;       // the Cookie header, whole
  std::string tokenHeader;  // X-Drevbank-Token
  /// Sec-Fetch-Site as a browser sends it: nothing when absent, empty when sent twice.
  std::optional<std::string> fetchSite;
  std::optional<std::string> fileName;  // X-Drevbank-File-Name, as sent
  std::optional<std::uint64_t> contentLength;
  /// Filled once the request is admitted and its body read.
  std::shared_ptr<std::vector<unsigned char>> body;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra fields
  /// Ends the server once this response is written (the page's Quit).
  bool quit = false;
};

/// What a handler found in a request's head when it admitted it (the route it matched, …),
/// kept by the server for the handler's answer to that request; each handler its own kind.
class AdmittedRequest {
 public:
  virtual ~AdmittedRequest() = default;
};

/// A handler's decision on a request's head.
struct Admission {
  /// A response to send instead (the connection is then closed without reading the body);
  /// nothing to admit the request.
  std::optional<HttpResponse> refusal;
  std::uint64_t bodyLimit = 0;  // the largest body an admitted request takes
  /// What the handler keeps of an admitted request, handed back to `Handle`.
  std::unique_ptr<AdmittedRequest> admitted;
};

/// What the server asks of the application.
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  /// Looks at a request's head: turns it away, or admits it with the largest body it takes
  /// and what it made of the head.
  virtual Admission Admit(const HttpRequest& head) = 0;
  /// Answers an admitted request whose body has been read, with what `Admit` kept of it.
  /// Called on several threads at once.
  virtual HttpResponse Handle(const HttpRequest& request, const AdmittedRequest* admitted) = 0;
  /// The response for an error the server meets itself (a head or a body too large, a
  /// handler that raised), in the application's form of errors.
  virtual HttpResponse ErrorResponse(int status, const std::string& message) = 0;
};

struct HttpLimits {
  std::uint32_t headLimit = 8192;               // request line and header fields together
  std::chrono::milliseconds headTimeout{5000};  // also how long an idle connection stays
  std::chrono::milliseconds bodyTimeout{60000};
  std::chrono::milliseconds writeTimeout{60000};
  /// Open at once. At the limit a new connection takes the place of the one that has waited
  /// longest for a request's head, one that never sent a whole request first; where every
  /// connection is at work, the new one is closed at once.
  int connections = 64;
  int threads = 4;  // requests handled at once
};

/// Serves on 127.0.0.1:`port` (0: a free port) until a response asks to quit or the
/// process is interrupted (Ctrl+C). `listening` is called with the port once connections
/// are accepted. Raises a `platform::Failure` when the port cannot be had.
void ServeHttp(std::uint16_t port, HttpHandler& handler, const HttpLimits& limits,
               const std::function<void(std::uint16_t)>& listening);

}  // namespace serve
