/*
 * Answers the shop search with JSON in GBK. ShopSearch decodes the query, keeps the entries whose
 * name contains it, orders them by rank and caps them at 20. Each field goes through
 * WithReferences, which HTML-escapes the text and can turn one non-ASCII character into a numeric
 * character reference. LengthBombSearch is a fixed answer claiming an enormous list length.
 */
#include "shop_search.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/encoding.h"
#include "base/json_quote.h"
#include "text_util.h"

namespace qinghe::sim {
namespace {

constexpr size_t kMaxResults = 20;

}  // namespace

std::string WithReferences(std::string_view text, int style) {
  // Working on code points lets a reference replace a whole character. When nothing is non-ASCII,
  // first_wide and last_wide stay at size, so neither style changes anything.
  const auto points = SplitCodePoints(text);
  size_t first_wide = points.size();
  size_t last_wide = points.size();
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].first >= 0x80) {
      if (first_wide == points.size()) first_wide = i;
      last_wide = i;
    }
  }
  std::string out;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto [cp, bytes] = points[i];
    // Style 1 writes the first non-ASCII character in decimal and style 2 writes the last one in
    // hex: for "aé", style 1 gives "a&#233;" and style 2 gives "a&#xE9;".
    if (style == 1 && i == first_wide) {
      out += "&#" + std::to_string(cp) + ";";
      continue;
    }
    if (style == 2 && i == last_wide) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "&#x%X;", cp);
      out += buffer;
      continue;
    }
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += bytes;
    }
  }
  return out;
}

Answer LengthBombSearch() {
  Answer a;
  a.content_type = "application/json;charset=gbk";
  a.body = R"({"listItem":{"length":200000000}})";
  return a;
}

Answer ShopSearch(const SimContext& ctx, const httplib::Request& req) {
  std::string query = req.has_param("q") ? req.get_param_value("q") : std::string();
  const std::string charset =
      req.has_param("_input_charset") ? req.get_param_value("_input_charset") : "utf-8";
  // A GBK-declared query is turned back into UTF-8 first so it can be compared with the entry
  // names.
  if (charset == "gbk" || charset == "GBK" || charset == "gb2312") query = GbkToUtf8(query);

  std::vector<const SearchEntry*> found;
  // An empty query matches nothing rather than every entry.
  if (!query.empty()) {
    for (const SearchEntry& entry : ctx.data.search_entries) {
      if (entry.name.find(query) != std::string::npos) found.push_back(&entry);
    }
  }
  // stable_sort keeps the data set's order among entries of equal rank.
  std::stable_sort(found.begin(), found.end(),
                   [](const SearchEntry* a, const SearchEntry* b) { return a->rank < b->rank; });
  if (found.size() > kMaxResults) found.resize(kMaxResults);

  std::string json = "{\"totalResults\":\"" + std::to_string(found.size()) +
                     "\",\"totalPage\":\"1\",\"listItem\":[";
  for (size_t i = 0; i < found.size(); ++i) {
    const SearchEntry& e = *found[i];
    const std::string medal = "//" + ctx.host_port + "/shop/medal.do?isb=1&type=shop" +
                              (e.id.empty() ? std::string() : "&userid=" + e.id);
    if (i > 0) json += ',';
    json += "{\"nick\":" + JsonQuoted(WithReferences(e.name, 0)) +
            ",\"area\":" + JsonQuoted(WithReferences(e.area, (e.reference_style + 1) % 3)) +
            ",\"shop\":{\"name\":" + JsonQuoted(WithReferences(e.name, e.reference_style)) +
            ",\"logo\":" + JsonQuoted(ctx.origin + e.logo_path) +
            ",\"totalSold\":" + JsonQuoted(e.total_sold) +
            "},\"medal\":{\"ajaxurl\":" + JsonQuoted(WithReferences(medal, 0)) + "}}";
  }
  json += "]}";

  Answer a;
  a.content_type = "application/json;charset=gbk";
  a.body = Utf8ToGbkWithReferences(json);
  return a;
}

}  // namespace qinghe::sim
