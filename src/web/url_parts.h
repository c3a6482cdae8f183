#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe {

// The parts of an absolute http or https address that decide where a request goes and which
// cookies belong to it, read by libcurl's URL parser (so they agree with what the transport
// connects to).
struct UrlParts {
  std::string scheme;  // "http" or "https", lower-case
  std::string host;    // lower-case; an IPv6 literal keeps its brackets ("[::1]")
  std::string port;    // the explicit port, else the scheme's default ("80", "443")
  std::string path;    // "/" when the address has none; without query or fragment
};

// nullopt for anything that is not an absolute http or https address with a host.
std::optional<UrlParts> SplitUrl(std::string_view url);

}  // namespace qinghe
