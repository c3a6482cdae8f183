#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

struct TransportResponse;

// One Set-Cookie header value read with its attributes. Unknown attributes are ignored; an
// attribute whose value does not read (an Expires that is no date, a Max-Age that is no
// number) counts as absent, as browsers do.
struct SetCookie {
  std::string name;
  std::string value;
  std::string domain;  // lower-case, without a leading "."; empty: none
  std::string path;    // starts with "/"; empty: none
  bool secure = false;
  std::optional<std::int64_t> max_age;  // seconds
  std::optional<std::int64_t> expires;  // Unix seconds
};

// nullopt when the value has no "name=" (an empty name included).
std::optional<SetCookie> ParseSetCookie(std::string_view header_value);

// Where a stored cookie goes, from the Set-Cookie that made it and the address that sent it.
struct CookieScope {
  std::string domain;  // the sending host, or the Domain attribute's
  bool host_only = true;
  std::string path;
  bool secure = false;
  std::optional<std::int64_t> expires;  // Unix seconds; nullopt: until the program ends
};

// How an answer's Set-Cookie changes the session.
struct CookieDecision {
  enum class Kind {
    kRefused,  // not taken: another site's domain, Secure over plain http, no cookie at all
    kStore,    // stored (replacing one of that name) with `scope`
    kRemove,   // expired on arrival: the cookie of that name is removed
  };
  Kind kind = Kind::kRefused;
  SetCookie cookie;
  CookieScope scope;
};

// The decision on `header_value`, received from `from_url` at Unix time `now`: a Domain must be
// the sending host or a parent of it that is not a public suffix; a Secure cookie must arrive
// over https or from a loopback host; a missing Path is the directory of the address's path;
// Max-Age wins over Expires, and a time not after `now` removes the cookie.
CookieDecision DecideSetCookie(std::string_view header_value, std::string_view from_url,
                               std::int64_t now);

// Whether a cookie of `scope` goes with a request to `url` at `now`: not expired, the host is
// the scope's (or, without host_only, a subdomain of it), the path lies under the scope's, and a
// Secure cookie only over https or to a loopback host.
bool ScopeMatches(const CookieScope& scope, std::string_view url, std::int64_t now);

// One Set-Cookie header value of an answer with the address of the hop that sent it.
struct ReceivedSetCookie {
  std::string from_url;
  std::string value;
  friend bool operator==(const ReceivedSetCookie&, const ReceivedSetCookie&) = default;
};

// Every Set-Cookie of a response (any case of the name), the redirect hops' first, in arrival
// order.
std::vector<ReceivedSetCookie> ReceivedSetCookies(const TransportResponse& response);

}  // namespace qinghe
