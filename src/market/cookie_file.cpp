/*
 * Reads and writes the login cookies as text: ParseCookieFile looks at the whole text once and
 * sends it either to the line-by-line Netscape reader or to the single-line "name=value; ..."
 * reader, then rejects a result with no cookies. FormatCookieFile writes the Netscape layout that
 * ParseLines reads back, and CookieTextOf joins cookies into request cookie text. The parsed
 * cookies are copied into owned strings, so they do not depend on the input text. Any parse
 * failure leaves a message in `*error`, which must point to a string.
 */
#include "market/cookie_file.h"

#include <charconv>

namespace qinghe {
namespace {

// Starts with '#', so ParseLines has to test for it before it skips comment lines.
constexpr std::string_view kHttpOnlyMark = "#HttpOnly_";

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  text.remove_prefix(begin);
  return text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
}

// Always gives at least one part, and empty parts are kept: "a;b;" gives "a", "b", "".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<bool> Flag(std::string_view text) {
  if (text == "TRUE") return true;
  if (text == "FALSE") return false;
  return std::nullopt;
}

// Any tab anywhere picks the file layout, so plain cookie text with a tab in it is read as lines
// and fails there on the field count.
bool IsCookieFileLayout(std::string_view text) {
  return text.find('\t') != std::string_view::npos || text.starts_with("# Netscape") ||
         text.starts_with(kHttpOnlyMark);
}

std::optional<std::vector<BrowserCookie>> ParseLines(std::string_view text, std::string* error) {
  std::vector<BrowserCookie> cookies;
  int number = 0;
  // `number` counts every line from 1, including skipped comment and blank lines, so the error
  // names the line as an editor shows it.
  for (std::string_view line : Split(text, '\n')) {
    ++number;
    // Drops the '\r' of CRLF line ends so the last field, the value, does not keep it.
    if (line.ends_with('\r')) line.remove_suffix(1);
    bool http_only = false;
    if (line.starts_with(kHttpOnlyMark)) {
      http_only = true;
      line.remove_prefix(kHttpOnlyMark.size());
    } else if (Trimmed(line).empty() || line.starts_with('#')) {
      continue;
    }
    const std::vector<std::string_view> fields = Split(line, '\t');
    const auto fail = [&](const std::string& why) -> std::optional<std::vector<BrowserCookie>> {
      *error = "第" + std::to_string(number) + "行" + why;
      return std::nullopt;
    };
    // A value that holds a tab gives more than 7 fields and is rejected, as is a line after
    // "#HttpOnly_" that is left empty.
    if (fields.size() != 7) return fail("应有 7 个以制表符分隔的字段");
    const std::optional<bool> subdomains = Flag(fields[1]);
    const std::optional<bool> secure = Flag(fields[3]);
    if (!subdomains || !secure) return fail("的第 2、4 个字段应为 TRUE 或 FALSE");
    std::int64_t expires = 0;
    // from_chars accepts only plain digits with an optional '-', so "+5", "" and "12x" fail the
    // end check, and "-1" fails the sign check.
    const auto [end, ec] =
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expires);
    if (ec != std::errc() || end != fields[4].data() + fields[4].size() || expires < 0) {
      return fail("的过期时间不是数字");
    }
    if (fields[0].empty() || fields[5].empty()) return fail("缺少域名或名称");
    BrowserCookie cookie;
    cookie.domain = std::string(fields[0]);
    cookie.host_only = !*subdomains;
    // A subdomain line is stored with a leading ".": "taobao.com" with TRUE becomes ".taobao.com",
    // host_only false.
    if (*subdomains && !cookie.domain.starts_with('.')) cookie.domain = "." + cookie.domain;
    cookie.path = fields[2].empty() ? "/" : std::string(fields[2]);
    cookie.secure = *secure;
    cookie.http_only = http_only;
    cookie.expires = expires;
    cookie.name = std::string(fields[5]);
    cookie.value = std::string(fields[6]);
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

std::optional<std::vector<BrowserCookie>> ParseCookieText(std::string_view text,
                                                          std::string* error) {
  std::vector<BrowserCookie> cookies;
  // Example: "a=1; b=2=3;" gives a="1" and b="2=3"; the empty part after the last ';' is skipped,
  // and the cookies keep an empty domain and the path "/".
  for (const std::string_view part : Split(Trimmed(text), ';')) {
    const std::string_view item = Trimmed(part);
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    // An item with no name ("=x"), with no '=', or with a line break is an error; the message
    // shows at most its first 40 bytes.
    if (eq == std::string_view::npos || eq == 0 ||
        item.find_first_of("\r\n") != std::string_view::npos) {
      *error = "不是 cookie 文本（name=value; ...）：" + std::string(item.substr(0, 40));
      return std::nullopt;
    }
    BrowserCookie cookie;
    cookie.name = std::string(Trimmed(item.substr(0, eq)));
    cookie.value = std::string(item.substr(eq + 1));
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

}  // namespace

std::optional<std::vector<BrowserCookie>> ParseCookieFile(std::string_view text,
                                                          std::string* error) {
  std::optional<std::vector<BrowserCookie>> cookies =
      IsCookieFileLayout(text) ? ParseLines(text, error) : ParseCookieText(text, error);
  // A text of only comments or blanks parses without error but yields nothing, and it is refused
  // here.
  if (cookies && cookies->empty()) {
    *error = "没有任何 cookie";
    return std::nullopt;
  }
  return cookies;
}

std::string FormatCookieFile(const std::vector<BrowserCookie>& cookies) {
  std::string text = "# Netscape HTTP Cookie File\n# 青禾店铺上新监控：登录状态，请妥善保管\n";
  for (const BrowserCookie& c : cookies) {
    if (c.domain.empty() || c.name.empty()) continue;
    // A cookie that is not host-only is written as TRUE even without a leading ".", and on reading
    // it comes back with one.
    const bool subdomains = !c.host_only || c.domain.starts_with('.');
    if (c.http_only) text += kHttpOnlyMark;
    text += c.domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" +
            (c.path.empty() ? std::string("/") : c.path) + "\t" + (c.secure ? "TRUE" : "FALSE") +
            "\t" + std::to_string(c.expires) + "\t" + c.name + "\t" + c.value + "\n";
  }
  return text;
}

// Every cookie is included, domainless ones too, with "; " only between items.
std::string CookieTextOf(const std::vector<BrowserCookie>& cookies) {
  std::string text;
  for (const BrowserCookie& c : cookies) {
    if (!text.empty()) text += "; ";
    text += c.name + "=" + c.value;
  }
  return text;
}

}  // namespace qinghe
