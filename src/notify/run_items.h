#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/notify_item.h"

namespace qinghe {

class LocalDb;

// The marketplace's item page host; an item's address is base + "/item.htm?id=" + id.
inline constexpr std::string_view kDefaultItemPage = "https://item.taobao.com";
std::string ItemPageUrl(std::string_view item_page, std::string_view item_id);

// The items stored in dpjk_cp with a row id in (after_row, upto_row], in storing order.
// Nothing when the table cannot be read.
std::optional<std::vector<NotifyItem>> ReadItemsInRows(LocalDb& db, std::int64_t after_row,
                                                       std::int64_t upto_row,
                                                       std::string_view item_page);

// The items first seen (tjtime) on `day` ("yyyy-MM-dd"), in storing order.
std::optional<std::vector<NotifyItem>> ReadItemsFirstSeenOn(LocalDb& db, std::string_view day,
                                                            std::string_view item_page);

}  // namespace qinghe
