/*
 * Makes the session token and judges text taken from a request's head: host, origin, fetch site,
 * token, cookie, target and upload name. The checks share no state and depend on their arguments
 * alone, so they can run in any order. The host and origin checks both end in one name-and-port
 * comparison, and target splitting passes path segments, query keys and non-empty values through
 * one character filter. Parsers report malformed input as an empty optional, so a caller must test
 * the result before using it.
 */
#include "drevbank/serve/http_guard.h"

#include <algorithm>

#include "platform/local_server.h"
#include "platform/utf8_text.h"

namespace serve {

namespace {

// Folds ASCII letters only, whatever the locale. The sizes are compared first because this form of
// `std::equal` reads as many characters of `b` as `a` has.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

/// Whether `text` is NAME ":" PORT with NAME one of this server's names.
bool NamesServer(std::string_view text, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  // `<=` also refuses a bare ":8080" with no name, and it keeps the subtraction from wrapping
  // below zero. For port 8080, "localhost:8080" has 14 characters and the suffix 5, which leaves
  // the 9 of "localhost".
  if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  std::string_view name = text.substr(0, text.size() - suffix.size());
  return name == "127.0.0.1" || EqualIgnoringCase(name, "localhost");
}

/// Letters, digits, '.', '_', '$' and '-'; a path segment may not begin with '-' or '.' (no
/// option, no "..").
bool Plain(std::string_view text, bool segment) {
  // The empty test comes first, so `text[0]` exists when the segment rule looks at it.
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '$' || c == '-';
  }) && (!segment || (text[0] != '-' && text[0] != '.'));
}

/// The value of hexadecimal digit `c`, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string NewToken() {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[33];
  platform::FillRandom(bytes, sizeof bytes);
  std::string token;
  // Each step reads three bytes, so the array's size must stay a multiple of 3: 33 bytes make 11
  // groups of four letters.
  for (std::size_t i = 0; i < sizeof bytes; i += 3) {
    const unsigned value =
        (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) token += kAlphabet[(value >> shift) & 63];
  }
  return token;  // 44 letters, 264 bits
}

bool HostAllowed(std::string_view host, std::uint16_t port) { return NamesServer(host, port); }

bool OriginAllowed(std::string_view origin, std::uint16_t port) {
  if (origin.empty()) return true;
  constexpr std::string_view kScheme = "http://";
  // `substr` cuts a short origin without raising, so "null" merely compares unequal. The second
  // `substr` runs only once the scheme has matched.
  return origin.substr(0, kScheme.size()) == kScheme &&
         NamesServer(origin.substr(kScheme.size()), port);
}

bool FetchSiteAllowed(const std::optional<std::string>& fetchSite) {
  return !fetchSite || *fetchSite == "same-origin" || *fetchSite == "none";
}

bool SameToken(std::string_view given, std::string_view token) {
  // Every byte of `given` is looked at whatever it holds, so the time tells nothing of
  // how much of it matched.
  unsigned char difference = given.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // The index wraps so that a longer `given` never reads past `token`; the size difference noted
    // above still refuses a token sent twice over. An empty token would mean a remainder by zero,
    // hence the 0.
    const unsigned char expected = token.empty() ? 0 : token[i % token.size()];
    difference |= static_cast<unsigned char>(given[i]) ^ expected;
  }
  return difference == 0 && !token.empty();
}

std::string CookieValue(std::string_view cookie, std::string_view name) {
  while (!cookie.empty()) {
    std::size_t end = cookie.find(';');
    std::string_view pair = cookie.substr(0, end);
    cookie = end == std::string_view::npos ? std::string_view() : cookie.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    std::size_t equals = pair.find('=');
    // The first cookie of that name wins, and the name is matched with its case. The value runs on
    // past any later '='.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return std::string(pair.substr(equals + 1));
    }
  }
  return {};
}

std::optional<std::string> Target::Query(std::string_view key) const {
  for (const auto& [k, v] : query) {
    // When a key is repeated, the first value counts.
    if (k == key) return v;
  }
  return std::nullopt;
}

std::optional<Target> SplitTarget(std::string_view target) {
  if (target.empty() || target[0] != '/') return std::nullopt;
  Target split;
  std::size_t question = target.find('?');
  // Skips the leading '/': in "/a/b?k=1" the '?' is at 4, so 3 characters, "a/b", are taken.
  std::string_view path =
      target.substr(1, question == std::string_view::npos ? target.npos : question - 1);
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    if (!Plain(segment, true)) return std::nullopt;
    split.segments.emplace_back(segment);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // "/" alone gives no segments and is accepted, while "/a/" is refused here and "//" by the
    // empty segment.
    if (slash != std::string_view::npos && path.empty()) return std::nullopt;  // a trailing "/"
  }
  if (question == std::string_view::npos) return split;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    std::size_t equals = pair.find('=');
    // An empty pair, as in "a=1&&b=2", is refused too, but a single '&' at the end just ends the
    // loop.
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view key = pair.substr(0, equals), value = pair.substr(equals + 1);
    if (!Plain(key, true)) return std::nullopt;
    if (value.empty()) continue;  // "category=" as a form sends it: not given
    if (!Plain(value, false)) return std::nullopt;
    split.query.emplace_back(key, value);
  }
  return split;
}

std::optional<std::string> UploadName(std::string_view header) {
  std::string bytes;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] != '%') {
      bytes += header[i];
      continue;
    }
    // Both digits must lie inside the header, so a cut-off "%4" gives -1. `low` reads its digit
    // only when `high` was valid, which includes that bounds check.
    const int high = i + 2 < header.size() ? HexDigit(header[i + 1]) : -1;
    const int low = high < 0 ? -1 : HexDigit(header[i + 2]);
    if (low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // The limit counts decoded bytes, so "%C3%A9" counts as 2, not 6.
  if (bytes.empty() || bytes.size() > 255) return std::nullopt;
  std::string name;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t point = 0;
    // Decoding the percent signs first lets a character spread over several escapes be checked as
    // one sequence; a length of 0 must end the loop, or `at` would never advance.
    const std::size_t length = platform::Utf8Sequence(bytes, at, point);
    if (length == 0) return std::nullopt;
    if (point == '/' || point == '\\') {
      name.clear();  // only the last part of a path
    } else if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
      // One '?' stands for the whole code point, even where its sequence takes two bytes, as
      // U+0085 does.
      name += '?';
    } else {
      name.append(bytes, at, length);
    }
    at += length;
  }
  // Reached with no name when the text ends in a slash, such as "a/".
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace serve
