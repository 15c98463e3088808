// drevbank serve: the banks in the user's browser. Serves the page and its JSON interface
// on 127.0.0.1 with a fresh token, prints the tokened address, opens it, and runs until
// Ctrl+C or the page's Quit.
#include "drevbank/serve/serve.h"

#include "drevbank/requested_bank.h"
#include "drevbank/run.h"
#include "drevbank/serve/http_api.h"
#include "drevbank/serve/http_guard.h"
#include "platform/local_server.h"

namespace serve {

using drevbank::Output;
using drevbank::ParsedCommand;
using platform::Platform;

int Serve(const ParsedCommand& command, Platform& platform, Output& out) {
  const drevbank::ServeRequest& request = command.Get<drevbank::ServeRequest>();
  // Outside a game folder there is nothing to serve: refused before a port is taken.
  drevbank::RequireEdition(platform.files);
  BankApi api(platform, NewToken(), platform::CurrentFolder());
  const std::string token = api.Token();
  ServeHttp(request.port.value_or(0), api, HttpLimits{}, [&](std::uint16_t port) {
    api.SetPort(port);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
    out.Line(address);
    out.Line("Ctrl+C (or Quit on the page) stops the server.");
    out.Flush();
    if (!request.noBrowser && !platform::OpenInBrowser(address)) {
      out.Line("No browser could be opened: open the address above in one.");
      out.Flush();
    }
  });
  out.Line("drevbank serve stopped.");
  return drevbank::kExitSuccess;
}

}  // namespace serve
