#pragma once

#include <string>
#include <string_view>

#include "dataset.h"

namespace qinghe::sim {

// Titles put on every item by the emoji-title fault: emoji, a character outside the Basic
// Multilingual Plane, Hangul (outside GBK), and JSON escapes.
inline constexpr std::string_view kEmojiTitle = "😀𠮷한정 \"特价\"\\新品🎉";

// What the details answer's inner document (data.apiStack[0].value) says about the price.
enum class DetailsShape {
  kPriced,    // price and promotion price
  kOffShelf,  // no price; the trade member says the item is off the shelf
  kNoPrice,   // no price and nothing about the shelf
};

// The item's JSON object as a new-arrival list row carries it, with this title.
std::string ItemJson(std::string_view host_port, const Item& item, std::string_view title);

// The "data" member of the item's details answer, with this title.
std::string DetailsDataJson(std::string_view host_port, const Shop& shop, const Item& item,
                            std::string_view title, DetailsShape shape = DetailsShape::kPriced);

// The title the bad-utf8-title fault puts on an item: one 0xFF byte inside otherwise valid
// UTF-8, ahead of the usual title.
std::string BadUtf8Title(const Item& item);

}  // namespace qinghe::sim
