/*
 * Reads Set-Cookie header values into a name, a value and attributes, collects them from a
 * transport response together with the address of the hop that sent each, and decides whether each
 * one is stored, removed or refused, and with which scope. ParseSetCookie feeds DecideSetCookie,
 * which turns the attributes and the sending address (read by SplitUrl) into a CookieScope.
 * ScopeMatches later tests such a scope against a request address and time. Hosts from SplitUrl
 * and domains lowered here are both lower-case, so domain tests compare bytes exactly.
 */
#include "web/set_cookie.h"

#include <curl/curl.h>

#include <charconv>
#include <limits>

#include "base/text_helpers.h"
#include "web/cookie_travel.h"
#include "web/http_transport.h"
#include "web/url_parts.h"

namespace qinghe {
namespace {

// Lowers ASCII letters only. Every other byte, UTF-8 included, passes unchanged, which is all the
// comparisons against lower-case attribute names and hosts need.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Max-Age as signed decimal seconds. Empty text, a lone "-", "+5" or "1.5" give nullopt, so the
// attribute counts as absent. Digits too many for int64 read as half the largest value, which
// leaves room for DecideSetCookie to add `now` without overflow.
std::optional<std::int64_t> ReadMaxAge(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (read.ec == std::errc::result_out_of_range) {
    seconds = std::numeric_limits<std::int64_t>::max() / 2;  // "for ever"
  } else if (read.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -seconds : seconds;
}

// An HTTP date read by libcurl's date parser; nullopt when it is no date.
std::optional<std::int64_t> ReadExpires(std::string_view text) {
  // curl_getdate needs NUL-terminated text, hence the copy; it gives -1 for text it cannot read as
  // a date.
  const std::string date(text);
  const time_t at = curl_getdate(date.c_str(), nullptr);
  if (at == -1) return std::nullopt;
  return static_cast<std::int64_t>(at);
}

// The directory of a request path: up to, not including, its last "/"; "/" when that is the
// first character.
std::string DefaultPath(std::string_view path) {
  // Examples: "/a/b/c" gives "/a/b"; "/a" gives "/" (last == 0); "" and "a/b" (no leading "/")
  // give "/".
  const std::size_t last = path.rfind('/');
  if (path.empty() || path.front() != '/' || last == 0 || last == std::string_view::npos) {
    return "/";
  }
  return std::string(path.substr(0, last));
}

// With cookie path "/shop", "/shop" and "/shop/x" match but "/shopping" does not; a cookie path
// ending in "/" needs the prefix only. The index is in range because the paths differ and the
// request path starts with the cookie path, so it is longer.
bool PathMatches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

// A host-only scope needs the exact host. Otherwise the host must end in "." plus the domain:
// "m.example.com" matches "example.com", "badexample.com" does not.
bool DomainMatches(std::string_view host, const CookieScope& scope) {
  if (host == scope.domain) return true;
  if (scope.host_only) return false;
  return host.size() > scope.domain.size() && host.ends_with(scope.domain) &&
         host[host.size() - scope.domain.size() - 1] == '.';
}

bool Trustworthy(const UrlParts& parts) {
  return parts.scheme == "https" || IsLoopbackHost(parts.host);
}

}  // namespace

// Only the first ";" ends the name=value pair, and an "=" inside the value stays in it: "a=b=c;
// Path=/x" gives name "a", value "b=c".
std::optional<SetCookie> ParseSetCookie(std::string_view header_value) {
  const std::size_t first_end = header_value.find(';');
  const std::string_view pair = header_value.substr(0, first_end);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  SetCookie cookie;
  cookie.name = TrimText(pair.substr(0, equals));
  cookie.value = TrimText(pair.substr(equals + 1));
  if (cookie.name.empty()) return std::nullopt;

  std::string_view rest =
      first_end == std::string_view::npos ? std::string_view() : header_value.substr(first_end);
  while (!rest.empty()) {
    // Here rest always begins with ";". An empty piece such as ";;" yields an empty attribute
    // name, which matches nothing and is ignored.
    rest.remove_prefix(1);  // the ";"
    const std::size_t end = rest.find(';');
    const std::string_view attribute = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    const std::size_t eq = attribute.find('=');
    const std::string name = LowerAscii(TrimText(attribute.substr(0, eq)));
    const std::string value =
        eq == std::string_view::npos ? std::string() : TrimText(attribute.substr(eq + 1));
    if (name == "domain") {
      std::string_view domain = value;
      // ".example.com" and "example.com" scope alike; an empty "Domain=" leaves domain empty, so
      // DecideSetCookie makes the cookie host-only.
      if (domain.starts_with('.')) domain.remove_prefix(1);
      cookie.domain = LowerAscii(domain);
    } else if (name == "path") {
      // A Path not starting with "/" is dropped, leaving DecideSetCookie to use the request's
      // directory.
      cookie.path = value.starts_with('/') ? value : std::string();
    } else if (name == "secure") {
      cookie.secure = true;
    } else if (name == "max-age") {
      // A repeated attribute overwrites the earlier one only when it reads; an unreadable repeat
      // keeps the earlier value.
      if (const auto seconds = ReadMaxAge(value)) cookie.max_age = seconds;
    } else if (name == "expires") {
      if (const auto at = ReadExpires(value)) cookie.expires = at;
    }
  }
  return cookie;
}

// Redirect lines pair with redirect URLs by index; a line with no URL gets an empty address, which
// SplitUrl rejects, so DecideSetCookie refuses it. Lines that are not Set-Cookie, such as the
// status line, are skipped.
std::vector<ReceivedSetCookie> ReceivedSetCookies(const TransportResponse& response) {
  std::vector<ReceivedSetCookie> out;
  auto take = [&out](std::string_view line, const std::string& from) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    if (LowerAscii(TrimText(line.substr(0, colon))) != "set-cookie") return;
    out.push_back({from, TrimText(line.substr(colon + 1))});
  };
  const auto& lines = response.redirect_set_cookie_lines;
  const auto& urls = response.redirect_set_cookie_urls;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    take(lines[i], i < urls.size() ? urls[i] : std::string());
  }
  for (const std::string& line : response.header_lines) take(line, response.final_url);
  return out;
}

CookieDecision DecideSetCookie(std::string_view header_value, std::string_view from_url,
                               std::int64_t now) {
  CookieDecision decision;
  const std::optional<SetCookie> cookie = ParseSetCookie(header_value);
  const std::optional<UrlParts> from = SplitUrl(from_url);
  // An unreadable cookie or address gives kRefused with an empty cookie; every later refusal
  // carries the parsed cookie but keeps kind kRefused.
  if (!cookie || !from) return decision;
  decision.cookie = *cookie;
  if (cookie->secure && !Trustworthy(*from)) return decision;

  CookieScope& scope = decision.scope;
  if (cookie->domain.empty()) {
    scope.domain = from->host;
    scope.host_only = true;
  } else if (CookieDomainAcceptable(from->host, cookie->domain)) {
    scope.domain = cookie->domain;
    scope.host_only = false;
  } else {
    return decision;
  }
  scope.path = cookie->path.empty() ? DefaultPath(from->path) : cookie->path;
  scope.secure = cookie->secure;
  // Max-Age is tested first, so it wins over Expires. With now=1000, Max-Age=60 gives 1060 and
  // kStore; Max-Age=0 or -5 gives 1000, and 1000 <= 1000 gives kRemove.
  if (cookie->max_age) {
    scope.expires = *cookie->max_age <= 0 ? now : now + *cookie->max_age;
  } else if (cookie->expires) {
    scope.expires = *cookie->expires;
  }
  // Without either attribute expires stays nullopt and the cookie is stored with no end.
  decision.kind = scope.expires && *scope.expires <= now ? CookieDecision::Kind::kRemove
                                                         : CookieDecision::Kind::kStore;
  return decision;
}

bool ScopeMatches(const CookieScope& scope, std::string_view url, std::int64_t now) {
  // Expiry is tested first: a scope whose time equals `now` already matches no address.
  if (scope.expires && *scope.expires <= now) return false;
  const std::optional<UrlParts> to = SplitUrl(url);
  if (!to || !DomainMatches(to->host, scope) || !PathMatches(to->path, scope.path)) return false;
  return !scope.secure || Trustworthy(*to);
}

}  // namespace qinghe
