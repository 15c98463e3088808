/// The checks every request to `drevbank serve` passes before anything is read or changed:
/// the Host header names this server on the loopback interface (so a page elsewhere cannot
/// reach it by renaming its own host to 127.0.0.1), the token matches (compared in constant
/// time), and a request's target splits into checked path segments and query values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace serve {

/// A fresh token of 256 bits from the system's random source, URL-safe (base64url).
std::string NewToken();

/// Whether `host` is "127.0.0.1:PORT" or "localhost:PORT" for this server's port.
bool HostAllowed(std::string_view host, std::uint16_t port);
/// Whether an Origin header is absent or names this server.
bool OriginAllowed(std::string_view origin, std::uint16_t port);

/// Whether a Sec-Fetch-Site header lets the request in: absent (a client that is not a
/// browser), "same-origin" (the page itself) or "none" (the address typed or opened). A page
/// on another port of this machine is "same-site" to a browser, which sends it this server's
/// cookie; that and every other value are refused.
bool FetchSiteAllowed(const std::optional<std::string>& fetchSite);

/// Whether `given` equals `token`, in a time that depends on `given`'s length only.
bool SameToken(std::string_view given, std::string_view token);

/// The value of cookie `name` in a Cookie header; empty when it is not there.
std::string CookieValue(std::string_view cookie, std::string_view name);

/// A request target split into path segments and query pairs. Every segment and value is
/// made of letters, digits, '.', '_', '-' and '$' only (a segment never begins with '-' or
/// '.'), so nothing a request sends can be read as an option, a path or an escape; nothing
/// when the target is not of that form.
struct Target {
  std::vector<std::string> segments;
  std::vector<std::pair<std::string, std::string>> query;
  /// The value of query key `key`, or nothing.
  std::optional<std::string> Query(std::string_view key) const;
};
std::optional<Target> SplitTarget(std::string_view target);

/// The name the page gives an uploaded WAV (the X-Drevbank-File-Name header: the name
/// percent-encoded as UTF-8), as text for messages and the history: its last part after any
/// slash or backslash, control characters shown as '?'. It names no file. Nothing when the header
/// is not the percent-encoding of a UTF-8 name of 1 … 255 bytes.
std::optional<std::string> UploadName(std::string_view header);

}  // namespace serve
