#include "web/cookie_text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/text_helpers.h"

namespace qinghe {
namespace {

constexpr std::string_view kDeletedSuffix = "=deleted";

// Splits at every separator. Empty pieces between two separators or before a leading one are
// items; a trailing separator gives no extra item. The empty text has no items, so merging an
// empty answer into a cookie text leaves it as it is.
std::vector<std::string_view> SplitItems(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> items;
  if (text.empty()) return items;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string_view::npos;) {
    items.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  if (from < text.size()) items.push_back(text.substr(from));
  return items;
}

template <typename Items>
std::string JoinItems(const Items& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    out.append(item);
    out.append(separator);
  }
  out.resize(out.size() >= separator.size() ? out.size() - separator.size() : 0);
  return out;
}

// Trimmed, and a trailing ";" completed to "; " so that it reads as a separator.
void Normalise(std::string& text) {
  text = TrimText(text);
  if (!text.empty() && text.back() == ';') text.push_back(' ');
}

}  // namespace

std::string CookieName(std::string_view item) {
  const std::size_t equals = item.find('=');
  return TrimText(equals == std::string_view::npos ? item : item.substr(0, equals));
}

std::string RemoveDuplicateItems(std::string_view text, std::string_view separator) {
  if (text.empty()) return {};
  if (separator.empty()) return std::string(text);
  std::vector<std::string_view> kept;
  for (const std::string_view item : SplitItems(text, separator)) {
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
  }
  return JoinItems(kept, separator);
}

std::string MergeCookies(std::string& old_text, std::string& new_text) {
  Normalise(old_text);
  Normalise(new_text);

  // New items first, in their order; then each old item whose name is not yet in the list.
  std::vector<std::string_view> merged = SplitItems(new_text, kCookieSeparator);
  std::vector<std::string> names;
  names.reserve(merged.size());
  for (const std::string_view item : merged) names.push_back(CookieName(item));
  for (const std::string_view item : SplitItems(old_text, kCookieSeparator)) {
    std::string name = CookieName(item);
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    merged.push_back(item);
    names.push_back(std::move(name));
  }

  // "name=deleted" has displaced the old cookie of that name above and now goes itself.
  std::erase_if(merged, [](std::string_view item) { return item.ends_with(kDeletedSuffix); });
  std::string result = RemoveDuplicateItems(JoinItems(merged, kCookieSeparator), kCookieSeparator);
  old_text = result;
  return result;
}

std::string CookieValue(std::string_view cookies, std::string_view name) {
  while (!cookies.empty()) {
    const std::size_t end = cookies.find(kCookieSeparator);
    const std::string_view item = cookies.substr(0, end);
    if (CookieName(item) == name) {
      const std::size_t equals = item.find('=');
      return equals == std::string_view::npos ? std::string()
                                              : std::string(item.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    cookies.remove_prefix(end + kCookieSeparator.size());
  }
  return {};
}

}  // namespace qinghe
