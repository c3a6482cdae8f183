#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

class LocalDb;

// What an update run stored: the items it added, counted per shop.
struct NewItemSummary {
  struct Shop {
    std::string id;
    std::string name;
    std::int64_t items = 0;
  };
  std::vector<Shop> shops;  // most new items first
  std::int64_t items = 0;   // all shops together

  bool Empty() const { return items == 0; }
};

// The items stored at or after `since` (a full time stamp "yyyy-MM-dd HH:mm:ss", compared with
// each item's store time tjtime), counted per shop. Nothing when dpjk_cp cannot be read.
std::optional<NewItemSummary> SummarizeNewItems(LocalDb& db, std::string_view since);

// Title and text of the notification for a summary that is not empty, e.g.
// "3 家店铺上新了 12 件宝贝" followed by a line naming the busiest shops
// ("店铺A 5 件、店铺B 4 件、店铺C 3 件", at most three, "等" when more shops listed items).
inline constexpr std::string_view kNewItemNotificationTitle = "店铺上新提醒";
std::string NewItemNotificationText(const NewItemSummary& summary);

}  // namespace qinghe
