#include "market/new_arrivals.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/date_time.h"
#include "base/json_quote.h"
#include "base/text_helpers.h"
#include "data/json_document.h"
#include "market/answer_fields.h"
#include "market/item_details.h"
#include "market/mtop_get.h"
#include "market/route.h"
#include "market/routed_call.h"
#include "ports/worker_events.h"
#include "store/item_freshness.h"
#include "store/item_store.h"
#include "store/store.h"

namespace qinghe {
namespace {

// The answer path of one entry of a list row: the row itself, or one of its sides.
std::string EntryPath(const std::string& row, const std::string& side) {
  if (side.empty()) return row;
  std::string path = row;
  path.append(".").append(side);
  return path;
}

// True when the page lists an item id this walk has already read: the marketplace answered
// with a page it gave before, so reading on would only go round in circles.
bool PageRepeats(const JsonDocument& page, const Route& route, int rows,
                 const std::unordered_set<std::string>& seen) {
  for (int r = 0; r < rows; ++r) {
    const std::string row = route.rows + "[" + std::to_string(r) + "]";
    const std::vector<std::string> sides =
        route.sides.empty() ? std::vector<std::string>{std::string()} : route.sides;
    for (const std::string& side : sides) {
      const std::string id =
          TrimText(ReadRouteField(page, route.Field("item_id"), EntryPath(row, side)));
      if (!id.empty() && seen.contains(id)) return true;
    }
  }
  return false;
}

// The lighter walk's last step: the shop's stored items beyond the pages walked whose details
// are due (ItemsDueForDetails), refreshed as the walk refreshes its own.
MarketStatus RefreshDueItems(const MarketContext& context, std::string_view shop_id,
                             const std::unordered_set<std::string>& walked) {
  const DateTime now = context.clock->Now();
  const std::vector<std::string> due = context.db->ItemsDueForDetails(
      shop_id, FullTimestamp(now.AddDays(-1)), FullTimestamp(now.AddDays(-kOldItemRefreshDays)));
  for (const std::string& id : due) {
    if (context.stop.stop_requested()) return MarketStatus::kStopped;
    if (walked.contains(id) || context.db->IsItemGone(id)) continue;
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
  std::string data = "{\"direction\":1,\"userId\":" + JsonQuoted(shop_id) +
                     ",\"pageSize\":30,\"needPreNew\":true,\"id\":";
  if (page == 1) {
    data += "0,\"curPage\":1}";
  } else {
    data += JsonQuoted(last_item_id) + ",\"curPage\":" + std::to_string(page) +
            ",\"timestamp\":" + JsonQuoted(last_time) + "}";
  }
  return data;
}

namespace {

// One walk of a shop's list on one route.
class ListWalk {
 public:
  ListWalk(const MarketContext& context, const Route& route, RouteName name,
           std::string_view seller_id, std::string_view shop_id, std::string_view shop_name)
      : context_(context),
        route_(route),
        name_(name),
        seller_id_(seller_id),
        shop_id_(shop_id),
        shop_name_(shop_name),
        call_(MakeRouteCall(route, false)),
        first_seen_(route.Field("time") == std::vector<std::string>{std::string(kTimeFirstSeen)}) {
    // The first walk of a shop on a list without listing times sets its baseline: what is
    // there already is no news.
    baseline_ = first_seen_ && context.db->ShopListRoute(seller_id) != RouteNameText(name);
  }

  // The walk; `retired` is set when the first page's call was answered as retired.
  MarketStatus Run(bool* retired);

 private:
  std::optional<std::string> PageData(int page) const;
  MarketStatus TakeItem(const JsonDocument& page_doc, const std::string& base, int* items_on_page,
                        int* new_on_page);
  bool MorePages(const JsonDocument& page_doc, int page, int items_on_page) const;

  const MarketContext& context_;
  const Route& route_;
  RouteName name_;
  std::string seller_id_;
  std::string shop_id_;
  std::string shop_name_;
  RouteCall call_;
  bool first_seen_;
  bool baseline_ = false;
  // L: the id of the entry read last, as read (it prefixes the log lines).
  std::string last_read_id_;
  // The page cursor: the last entry that had an item id, so an empty trailing entry (a row
  // without a second item) does not lose the place in the list.
  std::string cursor_id_;
  std::string cursor_time_;
  std::unordered_set<std::string> seen_;
};

std::optional<std::string> ListWalk::PageData(int page) const {
  TemplateValues values;
  values.seller_id = seller_id_;
  values.shop_id = shop_id_;
  values.page = page;
  values.last_id = cursor_id_;
  values.last_time = cursor_time_;
  const bool later = page > 1 && route_.paging == kPagingCursor && !route_.next_data.empty();
  return ExpandTemplate(later ? route_.next_data : route_.data, values);
}

bool ListWalk::MorePages(const JsonDocument& page_doc, int page, int items_on_page) const {
  if (route_.paging == kPagingNone) return false;
  if (route_.paging == kPagingCursor) return true;  // ends at an empty or repeated page
  if (items_on_page == 0) return false;
  if (ReadRouteField(page_doc, route_.Field("has_next")) != "true") return false;
  const std::string total = ReadRouteField(page_doc, route_.Field("total"));
  if (!total.empty()) {
    const double count = std::strtod(total.c_str(), nullptr);
    if (count <= static_cast<double>(page) * route_.page_size) return false;
  }
  return true;
}

MarketStatus ListWalk::TakeItem(const JsonDocument& page_doc, const std::string& base,
                                int* items_on_page, int* new_on_page) {
  const std::string id = ReadRouteField(page_doc, route_.Field("item_id"), base);
  const std::string title = ReadRouteField(page_doc, route_.Field("title"), base);
  const std::string picture = ReadRouteField(page_doc, route_.Field("picture"), base);
  // A price the list sends as an opaque token is no price: it stays empty until the details
  // give the promotion price.
  const bool price_encoded =
      ReadRouteField(page_doc, route_.Field("price_encoded"), base) == "true";
  const std::string price =
      price_encoded ? std::string() : ReadRouteField(page_doc, route_.Field("price"), base);
  const std::string time =
      first_seen_ ? std::string() : ReadRouteField(page_doc, route_.Field("time"), base);
  last_read_id_ = id;
  if (id.empty()) return MarketStatus::kOk;
  cursor_id_ = id;
  cursor_time_ = time;
  const std::string trimmed_id = TrimText(id);
  seen_.insert(trimmed_id);

  ++*items_on_page;
  if (!context_.db->ItemExists(trimmed_id)) {
    ++*new_on_page;
    if (!PaceWait(context_)) return MarketStatus::kStopped;
    const std::string now = FullTimestamp(context_.clock->Now());
    const std::string listed = first_seen_ ? now : TimestampToDateText(time);
    if ((baseline_ && !context_.db->MarkBaselineItem(trimmed_id, seller_id_, now)) ||
        !InsertNewItem(*context_.db, id, picture, shop_name_, seller_id_, title, listed, price,
                       now)) {
      WriteMarketLog(context_, id + " 宝贝添加失败");
      return MarketStatus::kFailed;
    }
    WriteMarketLog(context_, id + "宝贝添加成功");
  } else {
    WriteMarketLog(context_, id + " 宝贝已存在");
    WriteMarketLog(context_, id + " 开始更新宝贝数据");
  }

  const MarketStatus details = UpdateItemDetails(context_, trimmed_id);
  if (details == MarketStatus::kOk) {
    WriteMarketLog(context_, id + "数据更新完毕");
  } else if (details != MarketStatus::kItemGone) {
    if (context_.stop.stop_requested()) return MarketStatus::kStopped;
    WriteMarketLog(context_, id + "数据更新失败");
    return details;
  }
  return MarketStatus::kOk;
}

MarketStatus ListWalk::Run(bool* retired) {
  constexpr MarketStatus kStopped = MarketStatus::kStopped;
  bool more = true;
  for (int page = 1; more && page <= kMaxNewArrivalPages; ++page) {
    if (context_.stop.stop_requested()) return kStopped;
    // The pace holds between list pages too, not only between items.
    if (page > 1 && !PaceWait(context_)) return kStopped;
    const std::optional<std::string> data = PageData(page);
    if (!data) {
      WriteMarketLog(context_, last_read_id_ + "获取数据失败（接口的请求数据无法生成）");
      return MarketStatus::kFailed;
    }
    const MtopResult answer =
        MtopGet(context_, call_.View(), *data, last_read_id_,
                /*quiet_when_retired=*/page == 1 && context_.routes != nullptr);
    if (context_.stop.stop_requested()) return kStopped;
    if (answer.retired && page == 1 && context_.routes != nullptr) {
      *retired = true;
      return MarketStatus::kFailed;
    }
    if (!answer.ok()) return answer.status;

    const JsonDocument& page_doc = answer.answer;
    // Bounded by the rows really there: an object claiming a huge "length" is no list.
    const int rows = page_doc.GetCountPresent(route_.rows);
    if (page > 1 && PageRepeats(page_doc, route_, rows, seen_)) break;
    // The lighter walk ends after the first page on which every item was stored already: the
    // list is newest first, so the pages after it hold nothing new either.
    int items_on_page = 0;
    int new_on_page = 0;
    for (int r = 0; r < rows; ++r) {
      const std::string row = route_.rows + "[" + std::to_string(r) + "]";
      const std::vector<std::string> sides =
          route_.sides.empty() ? std::vector<std::string>{std::string()} : route_.sides;
      for (const std::string& side : sides) {
        if (context_.stop.stop_requested()) return kStopped;
        const MarketStatus taken =
            TakeItem(page_doc, EntryPath(row, side), &items_on_page, &new_on_page);
        if (taken != MarketStatus::kOk) return taken;
      }
    }
    more = rows != 0 && MorePages(page_doc, page, items_on_page);
    if (context_.light_walk && items_on_page > 0 && new_on_page == 0) {
      WriteMarketLog(context_,
                     "节省请求：第" + std::to_string(page) + "页没有新宝贝，不再往后翻页");
      break;
    }
  }
  if (context_.light_walk) {
    if (const MarketStatus due = RefreshDueItems(context_, seller_id_, seen_);
        due != MarketStatus::kOk)
      return due;
  }

  if (!PaceWait(context_)) return kStopped;
  const MarkShopResult marked =
      context_.db->MarkShopRefreshed(seller_id_, FullTimestamp(context_.clock->Now()));
  if (marked == MarkShopResult::kMarked) {
    // Remember the route of this complete walk: a later first walk on a list without listing
    // times knows it must set a baseline. Only written when it changes.
    const std::string route_text(RouteNameText(name_));
    const std::string stored = context_.db->ShopListRoute(seller_id_);
    if (stored != route_text && (first_seen_ || !stored.empty())) {
      context_.db->SetShopListRoute(seller_id_, route_text);
    }
    WriteMarketLog(context_, last_read_id_ + "修改店铺刷新时间成功");
    return MarketStatus::kOk;
  }
  if (marked == MarkShopResult::kTableNotOpen) {
    ReportMarketNotice(context_, MarketNotice::kShopStampNoTable);
  }
  WriteMarketLog(context_, last_read_id_ + "修改店铺刷新时间失败");
  return MarketStatus::kFailed;
}

// The marketplace shop id of a shop, for routes that ask the list by it: the stored one, else
// read once through the shop-info call by the seller id and stored.
std::string ShopIdFor(const MarketContext& context, std::string_view seller_id) {
  std::string shop_id = context.db->ShopMarketId(seller_id);
  if (!shop_id.empty()) return shop_id;
  const RoutedResult info = RoutedMtopGet(
      context, CallKind::kShopByLink,
      [&](const Route& route, RouteName) {
        TemplateValues values;
        values.seller_id = std::string(seller_id);
        return ExpandTemplate(route.data, values);
      },
      std::string(seller_id));
  if (!info.result.ok()) return {};
  const Route& route = RouteFor(context, CallKind::kShopByLink, info.route);
  shop_id = ReadRouteField(info.result.answer, route.Field("shop_id"));
  if (!shop_id.empty()) context.db->SetShopMarketId(seller_id, shop_id);
  return shop_id;
}

bool NeedsShopId(const Route& route) {
  return route.data.find("{shopId") != std::string::npos ||
         route.next_data.find("{shopId") != std::string::npos;
}

}  // namespace

MarketStatus FetchNewArrivals(const MarketContext& context, std::string_view shop_id,
                              std::string_view shop_name) {
  RouteName name = ChosenRoute(context, CallKind::kItemList);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Route& route = RouteFor(context, CallKind::kItemList, name);
    std::string market_shop_id;
    if (NeedsShopId(route)) {
      market_shop_id = ShopIdFor(context, shop_id);
      if (context.stop.stop_requested()) return MarketStatus::kStopped;
      if (market_shop_id.empty()) {
        WriteMarketLog(context, std::string(shop_id) + "获取数据失败（找不到店铺编号）");
        return MarketStatus::kFailed;
      }
    }
    ListWalk walk(context, route, name, shop_id, market_shop_id, shop_name);
    bool retired = false;
    const MarketStatus status = walk.Run(&retired);
    if (!retired) return status;
    if (attempt == 1) {
      WriteMarketLog(context, "获取数据失败（接口已停用）");
      return MarketStatus::kFailed;
    }
    if (!MoveOnFromRetired(context, CallKind::kItemList, name, {}, {})) {
      return MarketStatus::kFailed;
    }
    name = OtherRoute(name);
  }
  return MarketStatus::kFailed;
}

}  // namespace qinghe
