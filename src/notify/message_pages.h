#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

// Items split over messages: each page is a run [begin, end) of item indexes, in order.
struct ItemPages {
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<Range> pages;
  std::size_t left_out = 0;  // items after the last page, not sent
};

// Fills pages greedily: an item goes on the current page while the page's summed cost stays
// within `budget`, else it starts the next page. At most `max_pages` pages; the items that do
// not fit are counted in left_out. An item costing more than the budget on its own still gets
// a page of its own (the message builders shorten long texts so this does not happen).
ItemPages PageByCost(const std::vector<std::size_t>& costs, std::size_t budget,
                     std::size_t max_pages);

// `text` cut to at most `max_bytes` bytes at a UTF-8 character boundary, with "…" at the end
// when something was cut.
std::string ShortenUtf8(std::string_view text, std::size_t max_bytes);

}  // namespace qinghe
