#include "market/new_arrivals.h"

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/date_time.h"
#include "base/text_helpers.h"
#include "data/json_document.h"
#include "market/item_details.h"
#include "market/json_text.h"
#include "market/mtop_get.h"
#include "ports/message_port.h"
#include "store/item_freshness.h"
#include "store/item_state_store.h"
#include "store/item_store.h"
#include "store/shop_store.h"

namespace qinghe {
namespace {

constexpr std::array<std::string_view, 2> kSides = {"firstItem", "secondItem"};

std::string EntryPath(int row, std::string_view side, std::string_view member) {
  std::string path = "data.list[" + std::to_string(row) + "].";
  path.append(side).append(".").append(member);
  return path;
}

// True when the page lists an item id this walk has already read: the marketplace answered
// with a page it gave before, so reading on would only go round in circles.
bool PageRepeats(const JsonDocument& page, int rows, const std::unordered_set<std::string>& seen) {
  for (int r = 0; r < rows; ++r) {
    for (const std::string_view side : kSides) {
      const std::string id = TrimText(page.GetText(EntryPath(r, side, "itemId")));
      if (!id.empty() && seen.contains(id)) return true;
    }
  }
  return false;
}

// The lighter walk's last step: the shop's stored items beyond the pages walked whose details
// are due (ItemsDueForDetails), refreshed as the walk refreshes its own.
MarketStatus RefreshDueItems(const MarketContext& context, std::string_view shop_id,
                             const std::unordered_set<std::string>& walked) {
  const DateTime now = DateTime::Now();
  const std::vector<std::string> due =
      ItemsDueForDetails(*context.db, shop_id, FullTimestamp(now.AddDays(-1)),
                         FullTimestamp(now.AddDays(-kOldItemRefreshDays)));
  for (const std::string& id : due) {
    if (context.stop.stop_requested()) return MarketStatus::kStopped;
    if (walked.contains(id) || IsItemGone(*context.db, id)) continue;
    WriteMarketLog(context, id + " 开始更新宝贝数据");
    const MarketStatus details = UpdateItemDetails(context, id);
    if (details == MarketStatus::kOk) {
      WriteMarketLog(context, id + "数据更新完毕");
    } else if (details != MarketStatus::kItemGone) {
      if (context.stop.stop_requested()) return MarketStatus::kStopped;
      WriteMarketLog(context, id + "数据更新失败");
      return details;
    }
  }
  return MarketStatus::kOk;
}

}  // namespace

std::string NewArrivalPageData(std::string_view shop_id, int page, std::string_view last_item_id,
                               std::string_view last_time) {
  std::string data = "{\"direction\":1,\"userId\":" + JsonStringLiteral(shop_id) +
                     ",\"pageSize\":30,\"needPreNew\":true,\"id\":";
  if (page == 1) {
    data += "0,\"curPage\":1}";
  } else {
    data += JsonStringLiteral(last_item_id) + ",\"curPage\":" + std::to_string(page) +
            ",\"timestamp\":" + JsonStringLiteral(last_time) + "}";
  }
  return data;
}

MarketStatus FetchNewArrivals(const MarketContext& context, std::string_view shop_id,
                              std::string_view shop_name) {
  constexpr MarketStatus kStopped = MarketStatus::kStopped;
  // L: the id of the entry read last, as read (it prefixes the log lines).
  std::string last_read_id;
  // The page cursor: the last entry that had an item id, so an empty trailing entry (a row
  // without a second item) does not lose the place in the list.
  std::string cursor_id;
  std::string cursor_time;
  std::unordered_set<std::string> seen;
  int rows = 1;

  for (int page = 1; rows != 0 && page <= kMaxNewArrivalPages; ++page) {
    if (context.stop.stop_requested()) return kStopped;
    // The pace holds between list pages too, not only between items.
    if (page > 1 && !PaceWait(context)) return kStopped;
    const MtopResult answer =
        MtopGet(context, kNewArrivalListCall,
                NewArrivalPageData(shop_id, page, cursor_id, cursor_time), last_read_id);
    if (context.stop.stop_requested()) return kStopped;
    if (!answer.ok()) return answer.status;

    const JsonDocument& page_doc = answer.answer;
    // Bounded by the rows really there: an object claiming a huge "length" is no list.
    rows = page_doc.GetCountPresent("data.list");
    if (page > 1 && PageRepeats(page_doc, rows, seen)) break;
    // The lighter walk ends after the first page on which every item was stored already: the
    // list is newest first, so the pages after it hold nothing new either.
    int items_on_page = 0;
    int new_on_page = 0;

    for (int r = 0; r < rows; ++r) {
      for (const std::string_view side : kSides) {
        if (context.stop.stop_requested()) return kStopped;
        const std::string id = page_doc.GetText(EntryPath(r, side, "itemId"));
        const std::string title = page_doc.GetText(EntryPath(r, side, "title"));
        const std::string picture = page_doc.GetText(EntryPath(r, side, "itemPic"));
        const std::string price = page_doc.GetText(EntryPath(r, side, "price"));
        const std::string time = page_doc.GetText(EntryPath(r, side, "time"));
        const std::string date_text = TimestampToDateText(time);
        last_read_id = id;
        if (id.empty()) continue;
        cursor_id = id;
        cursor_time = time;
        const std::string trimmed_id = TrimText(id);
        seen.insert(trimmed_id);

        ++items_on_page;
        if (!ItemExists(*context.db, trimmed_id)) {
          ++new_on_page;
          if (!PaceWait(context)) return kStopped;
          if (!InsertNewItem(*context.db, id, picture, shop_name, shop_id, title, date_text, price,
                             FullTimestamp(DateTime::Now()))) {
            WriteMarketLog(context, id + " 宝贝添加失败");
            return MarketStatus::kFailed;
          }
          WriteMarketLog(context, id + "宝贝添加成功");
        } else {
          WriteMarketLog(context, id + " 宝贝已存在");
          WriteMarketLog(context, id + " 开始更新宝贝数据");
        }

        const MarketStatus details = UpdateItemDetails(context, trimmed_id);
        if (details == MarketStatus::kOk) {
          WriteMarketLog(context, id + "数据更新完毕");
        } else if (details != MarketStatus::kItemGone) {
          if (context.stop.stop_requested()) return kStopped;
          WriteMarketLog(context, id + "数据更新失败");
          return details;
        }
      }
    }
    if (context.light_walk && items_on_page > 0 && new_on_page == 0) {
      WriteMarketLog(context, "节省请求：第" + std::to_string(page) + "页没有新宝贝，不再往后翻页");
      break;
    }
  }
  if (context.light_walk) {
    if (const MarketStatus due = RefreshDueItems(context, shop_id, seen); due != MarketStatus::kOk)
      return due;
  }

  if (!PaceWait(context)) return kStopped;
  const MarkShopResult marked =
      MarkShopRefreshed(*context.db, shop_id, FullTimestamp(DateTime::Now()));
  if (marked == MarkShopResult::kMarked) {
    WriteMarketLog(context, last_read_id + "修改店铺刷新时间成功");
    return MarketStatus::kOk;
  }
  if (marked == MarkShopResult::kTableNotOpen && context.messages != nullptr &&
      !context.stop.stop_requested()) {
    context.messages->ShowMessage("12131", MessageKind::kOk);
  }
  WriteMarketLog(context, last_read_id + "修改店铺刷新时间失败");
  return MarketStatus::kFailed;
}

}  // namespace qinghe
