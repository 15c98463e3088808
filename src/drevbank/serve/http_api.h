/// The HTTP interface of `drevbank serve`: the page, and the JSON endpoints over the same
/// command functions the command line runs (a request is read into the request of the
/// command it stands for, each value checked by the command line's own readers). Guards every
/// request (Host, token, POST for changes, body caps) and runs one change at a time while reads
/// share the folder.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>

#include "drevbank/serve/http_server.h"
#include "platform/platform.h"

namespace serve {

/// The largest WAV a replace or add takes.
inline constexpr std::uint64_t kWavBodyLimit = 64ull << 20;

class BankApi : public HttpHandler {
 public:
  /// `folder` is the game folder as shown on the page.
  BankApi(platform::Platform& platform, std::string token, std::string folder);
  /// The port the server listens on, which the Host header must name.
  void SetPort(std::uint16_t port) { port_ = port; }
  const std::string& Token() const { return token_; }

  Admission Admit(const HttpRequest& head) override;
  HttpResponse Handle(const HttpRequest& request, const AdmittedRequest* admitted) override;
  HttpResponse ErrorResponse(int status, const std::string& message) override;

 private:
  platform::Platform& platform_;
  const std::string token_;
  const std::string folder_;
  std::uint16_t port_ = 0;
  /// Changes hold it alone; reads share it.
  std::shared_mutex folderLock_;
};

}  // namespace serve
