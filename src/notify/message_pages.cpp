/*
 * Splits item costs into byte-budgeted pages and cuts UTF-8 text to a byte limit, for the message
 * builders.
 */
#include "notify/message_pages.h"

namespace qinghe {

ItemPages PageByCost(const std::vector<std::size_t>& costs, std::size_t budget,
                     std::size_t max_pages) {
  ItemPages out;
  std::size_t i = 0;
  while (i < costs.size() && out.pages.size() < max_pages) {
    ItemPages::Range page{i, i};
    std::size_t used = 0;
    // The first item of a page is always taken, so no page is empty and the outer loop always
    // advances. Costs {5,5,8} with budget 10 give the pages [0,2) and [2,3).
    while (page.end < costs.size() &&
           (page.end == page.begin || used + costs[page.end] <= budget)) {
      used += costs[page.end];
      ++page.end;
    }
    out.pages.push_back(page);
    i = page.end;
  }
  out.left_out = costs.size() - i;
  return out;
}

std::string ShortenUtf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  constexpr std::string_view kEllipsis = "…";
  // Below the ellipsis's own three bytes nothing fits, so the result is empty.
  if (max_bytes < kEllipsis.size()) return {};
  std::size_t cut = max_bytes - kEllipsis.size();
  // Back up over continuation bytes, so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + std::string(kEllipsis);
}

}  // namespace qinghe
