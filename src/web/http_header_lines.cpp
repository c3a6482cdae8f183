/*
 * Splits and rewrites CR LF header blocks and pulls header names, values and Set-Cookie pairs out
 * of them. SplitHeaderLines is the base: the normalising, lookup and cookie routines all walk its
 * lines, and the request routines use it to turn a prepared block into header fields.
 * Case-insensitive searches go through FindForward, whose positions are 1-based, hence the "at -
 * 1" wherever a match is erased.
 */
#include "web/http_header_lines.h"

#include "base/text_helpers.h"

namespace qinghe {
namespace {

constexpr std::string_view kCrLf = "\r\n";

}  // namespace

std::vector<std::string> SplitHeaderLines(std::string_view block) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Stopping when `from` reaches the end means a trailing CR LF adds no line: "a\r\n\r\nb\r\n"
  // gives "a", "", "b", and an empty block gives none.
  while (from < block.size()) {
    const std::size_t at = block.find(kCrLf, from);
    if (at == std::string_view::npos) {
      lines.emplace_back(block.substr(from));
      break;
    }
    lines.emplace_back(block.substr(from, at - from));
    from = at + kCrLf.size();
  }
  return lines;
}

std::string HeaderLineName(std::string_view line) {
  // Only the first colon splits, so "Host: a.com:80" has the name "Host" and the value "a.com:80".
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimText(line.substr(0, colon));
}

std::string HeaderLineValue(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimText(line.substr(colon + 1));
}

std::string CapitalizeFirst(std::string_view text) {
  std::string result(text);
  if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') {
    result[0] = static_cast<char>(result[0] - 'a' + 'A');
  }
  return result;
}

std::string NormalizeHeaderNames(std::string_view block) {
  std::string result;
  bool first = true;
  for (const auto& line : SplitHeaderLines(block)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view name(line.data(), colon);
    std::string rewritten;
    std::size_t from = 0;
    while (true) {
      // Each "-"-separated piece gets only its first letter raised, so "content-TYPE" becomes
      // "Content-TYPE". When no dash is left, substr takes the rest of the name.
      const std::size_t dash = name.find('-', from);
      rewritten += CapitalizeFirst(name.substr(from, dash - from));
      if (dash == std::string_view::npos) break;
      rewritten += '-';
      from = dash + 1;
    }
    if (!first) result += kCrLf;
    first = false;
    result += rewritten;
    // Everything from the colon on is copied unchanged, spacing and value included.
    result.append(line, colon, std::string::npos);
  }
  return result;
}

std::string FindHeaderValue(std::string_view block, std::string_view name) {
  for (const auto& line : SplitHeaderLines(block)) {
    if (std::string_view(line).starts_with(name)) {
      return TextAfter(line, std::string(name) + ": ");
    }
  }
  return {};
}

std::string CollectSetCookies(const std::vector<std::string>& header_lines) {
  std::string cookies;
  for (const auto& line : header_lines) {
    // The name must be exactly "Set-Cookie" followed by ": "; other spellings are not collected.
    if (TextBefore(line, ": ") != "Set-Cookie") continue;
    std::string value;
    // Without attributes, the whole line is the pair once every "Set-Cookie:" in it is cut out.
    // With attributes, the pair is the text between the first "Set-Cookie:" and the first ";".
    if (line.find(';') == std::string::npos) {
      std::string rest = line;
      const std::string marker = "Set-Cookie:";
      for (TextPos at; (at = FindForward(rest, marker, 1, true)) != kNotFound;) {
        rest.erase(static_cast<std::size_t>(at - 1), marker.size());
      }
      value = TrimText(rest);
    } else {
      value = TrimText(TextBetween(line, "Set-Cookie:", ";"));
    }
    cookies += value;
    cookies += "; ";
  }
  if (cookies.ends_with("; ")) cookies.resize(cookies.size() - 2);
  return cookies;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  // An empty needle counts as found.
  if (needle.empty()) return true;
  return FindForward(text, needle, 1, true) != kNotFound;
}

std::string RemoveCookiePrefixes(std::string_view cookie_text) {
  std::string text(cookie_text);
  const std::string_view marker = "Cookie:";
  for (TextPos at; (at = FindForward(text, marker, 1, true)) != kNotFound;) {
    // Only the marker is erased, so "Cookie: a=1" leaves " a=1", whose space the caller trims.
    text.erase(static_cast<std::size_t>(at - 1), marker.size());
  }
  return text;
}

}  // namespace qinghe
