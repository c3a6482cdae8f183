#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe {

class Store;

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

// Where dpjk_cp ends now: the highest row id (0 for an empty table). Taken when an update run
// starts; items are only ever appended, so the rows above it are the ones stored since. Row ids
// are exact where the store time (whole seconds) cannot tell two runs in the same second apart.
// Nothing when dpjk_cp cannot be read.
std::optional<std::int64_t> LastItemRowId(Store& db);

// The items stored after the row `after_row_id` (a value of LastItemRowId), counted per shop.
// Nothing when dpjk_cp cannot be read.
std::optional<NewItemSummary> SummarizeNewItems(Store& db, std::int64_t after_row_id);

// Title and text of the notification for a summary that is not empty, e.g.
// "3 家店铺上新了 12 件宝贝" followed by a line naming the busiest shops
// ("店铺A 5 件、店铺B 4 件、店铺C 3 件", at most three, "等" when more shops listed items).
inline constexpr std::string_view kNewItemNotificationTitle = "店铺上新提醒";
std::string NewItemNotificationText(const NewItemSummary& summary);

}  // namespace qinghe
