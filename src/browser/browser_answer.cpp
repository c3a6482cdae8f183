/*
 * Judges whether a browser answer is an HTML page whose script should run, and turns the browser's
 * cookies for a URL into Set-Cookie header lines. BrowserCookieLines gets the host from HostOfUrl
 * and the path from PathOfUrl, and filters the held cookies with CookieDomainMatches and
 * CookiePathMatches. It writes each kept cookie with SetCookieLine, then appends name=value pairs
 * parsed from the document's cookie string.
 */
#include "browser_answer.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "market/endpoints.h"

namespace qinghe {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  text.remove_prefix(begin);
  // find_last_not_of cannot return npos here, because begin already found a byte that is not
  // whitespace.
  return text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
}

std::string HttpDate(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r gives UTC, so 0 seconds becomes Thu, 01 Jan 1970 00:00:00 GMT.
  gmtime_r(&t, &tm);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return std::string(text, n);
}

std::string SetCookieLine(const BrowserCookie& c) {
  std::string line = "Set-Cookie: " + c.name + "=" + c.value;
  if (!c.host_only && !c.domain.empty()) line += "; Domain=" + c.domain;
  line += "; Path=" + (c.path.empty() ? std::string("/") : c.path);
  // expires 0 marks a session cookie, which gets no Expires attribute.
  if (c.expires != 0) line += "; Expires=" + HttpDate(c.expires);
  if (c.secure) line += "; Secure";
  if (c.http_only) line += "; HttpOnly";
  return line;
}

}  // namespace

bool IsScriptPage(std::string_view content_type, std::string_view body,
                  std::string_view final_url) {
  const std::string url = Lower(final_url);
  // A URL holding one of these markers, or any URL containing login, is never a script page,
  // whatever its body.
  if (Contains(url, "_____tmd_____") || Contains(url, "/punish") || Contains(url, "login")) {
    return false;
  }
  const std::string_view text = Trimmed(body);
  if (text.empty() || text.front() == '{' || text.front() == '[') return false;
  const std::string type = Lower(content_type);
  const bool html = Contains(type, "html") || (type.empty() && text.front() == '<');
  if (!html) return false;
  // Only the first 64 KiB are lower-cased and searched, which bounds the work on long bodies.
  constexpr std::size_t kHeadBytes = std::size_t{64} * 1024;
  const std::string head = Lower(text.substr(0, kHeadBytes));
  if (!Contains(head, "<script")) return false;
  return !Contains(head, "_____tmd_____") && !Contains(head, "punish") &&
         !Contains(head, "rgv587_flag");
}

std::string PathOfUrl(std::string_view url) {
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
  }
  const std::size_t slash = url.find_first_of("/?#");
  if (slash == std::string_view::npos || url[slash] != '/') return "/";
  url.remove_prefix(slash);
  return std::string(url.substr(0, url.find_first_of("?#")));
}

std::vector<std::string> BrowserCookieLines(const std::vector<BrowserCookie>& held,
                                            std::string_view url, std::string_view document_cookie,
                                            std::int64_t now) {
  const std::string host = HostOfUrl(url);
  const std::string path = PathOfUrl(url);
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> given;
  for (const BrowserCookie& c : held) {
    if (c.name.empty()) continue;
    // Session cookies, with expires 0, always pass this test.
    if (c.expires != 0 && c.expires <= now) continue;
    if (!CookieDomainMatches(host, c) || !CookiePathMatches(path, c.path)) continue;
    lines.push_back(SetCookieLine(c));
    given.emplace_back(c.name, c.value);
  }
  for (std::string_view rest = document_cookie; !rest.empty();) {
    const std::size_t end = rest.find(';');
    const std::string_view item = Trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t eq = item.find('=');
    // Items without = or with an empty name are skipped.
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(item.substr(0, eq));
    std::string value(item.substr(eq + 1));
    const auto same = [&](const auto& pair) { return pair.first == name && pair.second == value; };
    // Skipped only when both name and value were already given, so a newer value for a held name
    // adds a second line after the held one.
    if (std::any_of(given.begin(), given.end(), same)) continue;
    std::string line = "Set-Cookie: ";
    // Document cookies carry only Path=/, with no Domain, Expires or flags.
    line.append(name).append("=").append(value).append("; Path=/");
    lines.push_back(std::move(line));
    given.emplace_back(std::move(name), std::move(value));
  }
  return lines;
}

}  // namespace qinghe
