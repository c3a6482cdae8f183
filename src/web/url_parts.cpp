/*
 * Splits an address with libcurl's URL parser into a lower-case scheme and host, the port
 * (explicit or the scheme's default) and the path, and gives nullopt for anything that is not an
 * absolute http or https address with a host.
 */
#include "web/url_parts.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace qinghe {
namespace {

// One part of a parsed address, empty when libcurl has none.
std::string Part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  // A failed get or a null result gives an empty string; libcurl's text is copied, then freed with
  // curl_free.
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
  // The explicit length 3 keeps NUL in the set; CR, LF or NUL anywhere rejects the address before
  // parsing.
  if (url.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return std::nullopt;
  const std::string text(url);
  std::optional<UrlParts> parts;
  if (curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    UrlParts p;
    p.scheme = Lower(Part(parsed, CURLUPART_SCHEME));
    p.host = Lower(Part(parsed, CURLUPART_HOST));
    p.port = Part(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    p.path = Part(parsed, CURLUPART_PATH);
    if (p.path.empty()) p.path = "/";
    if ((p.scheme == "http" || p.scheme == "https") && !p.host.empty()) parts = std::move(p);
  }
  // The handle is released on every path after it was created, whether parsing succeeded or not.
  curl_url_cleanup(parsed);
  return parts;
}

}  // namespace qinghe
