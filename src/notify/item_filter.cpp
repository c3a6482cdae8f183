/*
 * Decides for each item whether it passes a channel's filter, and keeps the passing items in their
 * order. The shop, price and keyword tests run in turn, and each can only reject an item. PriceOf
 * turns stored price text into a number for the price bounds.
 */
#include "notify/item_filter.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace qinghe {
namespace {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<double> PriceOf(std::string_view text) {
  std::string digits;
  bool seen_digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      seen_digit = true;
    } else if (c == '.' && seen_digit && digits.find('.') == std::string::npos) {
      digits.push_back(c);
    } else if (c == ',' && seen_digit) {
      continue;  // thousands separator
    } else if (seen_digit) {
      break;  // the first number only ("59-89" reads 59)
    }
  }
  // Text without a digit, such as "面议", gives nothing, which fails any filter that sets a price
  // bound.
  if (!seen_digit) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

bool PassesFilter(const NotifyItem& item, const ChannelFilter& filter) {
  if (!filter.shop_ids.empty() && std::find(filter.shop_ids.begin(), filter.shop_ids.end(),
                                            item.shop_id) == filter.shop_ids.end()) {
    return false;
  }
  if (filter.min_price || filter.max_price) {
    const std::optional<double> price = PriceOf(item.price);
    if (!price) return false;
    if (filter.min_price && *price < *filter.min_price) return false;
    if (filter.max_price && *price > *filter.max_price) return false;
  }
  if (!filter.keywords.empty()) {
    // Only ASCII letters are lowered; other scripts must match byte for byte.
    const std::string title = AsciiLower(item.title);
    const bool any = std::any_of(
        filter.keywords.begin(), filter.keywords.end(), [&title](const std::string& keyword) {
          // Empty keywords match nothing, so a list made only of empty keywords rejects every
          // item.
          return !keyword.empty() && title.find(AsciiLower(keyword)) != std::string::npos;
        });
    if (!any) return false;
  }
  return true;
}

std::vector<NotifyItem> FilterItems(const std::vector<NotifyItem>& items,
                                    const ChannelFilter& filter) {
  std::vector<NotifyItem> passed;
  for (const NotifyItem& item : items) {
    if (PassesFilter(item, filter)) passed.push_back(item);
  }
  return passed;
}

}  // namespace qinghe
