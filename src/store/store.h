#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/store_types.h"

namespace qinghe {

class SqliteStore;

// What the program asks of its data: shops, items, their details with history, gone marks,
// settings, shop leases, the alert ledger and the reads behind the reports. Two engines keep it:
// SqliteStore (sj.db beside the program) and PostgresStore (a database on a server, shared by
// several workers); ChosenStore is the one the user chose. Callers hold a Store& and never ask
// which engine it is; the few things only a file has (backups, the copy to a server) go through
// LocalFile().
//
// Every text argument named `now`, `ten_days_ago`, `day_ago` or `week_ago` is a full time stamp
// "yyyy-MM-dd HH:mm:ss" supplied by the caller, so the store never reads the clock; texts are
// bound as parameters, never spliced into SQL. Implementations are safe to call from several
// threads at once.
class Store {
 public:
  Store() = default;
  virtual ~Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Whether the store can be worked on: the file is open, or the server store connected.
  virtual bool IsOpen() const = 0;
  // sj.db when the store is that file, else null: backups and the copy to a server need the file.
  virtual SqliteStore* LocalFile() = 0;
  // Whether several workers share the store's shops, taking them by leases (ClaimDueShops).
  virtual bool SharesShops() const = 0;

  // Shops (dpjk_dp).
  // Adds a shop found by the shop search: name, area, totalSold, id and logo as given, time = now,
  // zdxz = "是", sxtime NULL. False when dpjk_dp cannot be opened or (name, id) is already stored.
  virtual bool InsertShop(std::string_view name, std::string_view area, std::string_view total_sold,
                          std::string_view id, std::string_view logo, std::string_view now) = 0;
  // Stamps sxtime = now on the first shop (lowest row id) with that id.
  virtual MarkShopResult MarkShopRefreshed(std::string_view shop_id, std::string_view now) = 0;
  // The shop's sxtime; `ten_days_ago` when the shop is not stored or never refreshed; nothing
  // when dpjk_dp cannot be read.
  virtual std::optional<std::string> ShopRefreshTime(std::string_view shop_id,
                                                     std::string_view ten_days_ago) = 0;
  // Writes zdxz = value ("是" or "否") on the first shop (lowest row id) with that id. False when
  // no shop has that id or the table cannot be opened.
  virtual bool SetShopAutoUpdate(std::string_view value, std::string_view shop_id) = 0;
  // The zdxz of the first shop with that id; nothing when no shop has it or dpjk_dp cannot be
  // read.
  virtual std::optional<std::string> ShopAutoUpdate(std::string_view shop_id) = 0;
  // Deletes every dpjk_dp row with that id, whatever its name; its items stay in dpjk_cp. True
  // when the statement ran, also when no row had that id.
  virtual bool DeleteShopRecord(std::string_view shop_id) = 0;
  // Every shop in table order; nothing when dpjk_dp cannot be read to its end, then `error`,
  // when given, says why (the file or server and the engine's reason).
  virtual std::optional<std::vector<ShopRecord>> ReadShopList(std::string* error) = 0;
  std::optional<std::vector<ShopRecord>> ListShops() { return ReadShopList(nullptr); }

  // Items (dpjk_cp).
  // True when dpjk_cp holds an item with that itemId; false also when the table cannot be read.
  virtual bool ItemExists(std::string_view item_id) = 0;
  // Stores the row as NewItemRecord builds it (detail columns empty stay NULL). True also when
  // the item is stored already (another run stored it since the caller looked).
  virtual bool InsertItem(const ItemRecord& item) = 0;
  // The item's sxtime; `ten_days_ago` when the item is not stored or its details were never
  // fetched; nothing when dpjk_cp cannot be read.
  virtual std::optional<std::string> ItemRefreshTime(std::string_view item_id,
                                                     std::string_view ten_days_ago) = 0;
  // Writes priceText, vagueSellCount, totalCount, favcount and sxtime = now on the stored item,
  // and in the same transaction the history reading they make when it changed something. False
  // when the item is not stored, the table cannot be opened or either write fails (then neither
  // is kept).
  virtual bool StoreItemDetails(std::string_view item_id, std::string_view price_text,
                                std::string_view vague_sell_count, std::string_view total_count,
                                std::string_view favcount, std::string_view now) = 0;
  // The whole stored row of one item (the first with that itemId); nothing when it is not stored
  // or the table cannot be read.
  virtual std::optional<ItemRecord> FindItem(std::string_view item_id) = 0;
  // The item ids of the shop whose details are due (IsDueForDetails), in storing order.
  virtual std::vector<std::string> ItemsDueForDetails(std::string_view shop_id,
                                                      std::string_view day_ago,
                                                      std::string_view week_ago) = 0;
  // The item's tjtime; empty when it is not stored.
  virtual std::string ItemStoredTime(std::string_view item_id) = 0;

  // The numbers of items of the shop whose time lies in each of the ranges, in their order, all
  // in one go; a range with bounds leaves the baseline items out (their time is only when they
  // were first seen), the range without bounds counts every item. Nothing when dpjk_cp cannot
  // be read.
  virtual std::optional<std::vector<std::int64_t>> CountItemsInRanges(
      std::string_view shop_id, const std::vector<ItemTimeRange>& ranges) = 0;
  // The items whose time lies in [lower, upper], of one shop (`shop_id` not empty) or all, in
  // table order; `on_row` returns false to stop early. False when dpjk_cp cannot be opened or
  // read to its end: then `error`, when given and the table exists, says why.
  virtual bool ForEachItemInRange(std::string_view lower, std::string_view upper,
                                  std::string_view shop_id,
                                  const std::function<bool(const ItemRecord&)>& on_row,
                                  std::string* error) = 0;
  // The items stored after row `after_row` and up to `upto_row` (row numbers in storing order,
  // as LastItemRow gives them), in storing order. Nothing when dpjk_cp cannot be read.
  virtual std::optional<std::vector<ItemRecord>> ItemsInRows(std::int64_t after_row,
                                                             std::int64_t upto_row) = 0;
  // The number of the newest stored item's row (0 for none); nothing when dpjk_cp cannot be read.
  virtual std::optional<std::int64_t> LastItemRow() = 0;
  // The items whose tjtime lies in [from, to], in storing order.
  virtual std::optional<std::vector<ItemRecord>> ItemsStoredBetween(std::string_view from,
                                                                    std::string_view to) = 0;

  // The item history (qinghe_item_history): one row per item per details reading that changed
  // something, and a last row with gone = 1 when the item went gone.
  // Every reading of the item, oldest first; empty when there are none.
  virtual std::vector<ItemReading> ItemHistory(std::string_view item_id) = 0;
  // The trends of the given items (TrendOfReadings), by item id; an item without a reading at
  // least seven days older than its newest has no entry.
  virtual std::unordered_map<std::string, ItemTrend> ItemTrends(
      std::span<const std::string> item_ids) = 0;
  // The items of the query ranked by RankHotItems, with their stored title, shop, picture and
  // newest price text. Empty when the store has no history.
  virtual std::vector<HotItem> HotNewItems(const HotItemQuery& query) = 0;

  // Settings (qinghe_settings).
  virtual std::optional<std::string> ReadSetting(std::string_view key) = 0;
  // Stores `value` under `key`, replacing an earlier value. False when the write fails.
  virtual bool WriteSetting(std::string_view key, std::string_view value) = 0;

  // Item state (qinghe_item_state). The gone mark and the history's gone reading, in one
  // transaction; a second mark keeps the first reason.
  virtual bool MarkItemGone(std::string_view item_id, std::string_view reason,
                            std::string_view now) = 0;
  virtual bool IsItemGone(std::string_view item_id) = 0;
  virtual std::unordered_set<std::string> GoneItemIds() = 0;

  // The baseline of shops walked on a list without listing times (qinghe_item_baseline): items
  // first seen on such a walk, whose time says only when they were first seen. CountItemsInRanges
  // leaves them out of every range with bounds, and the alert ledger out of its batches and
  // digests.
  virtual bool MarkBaselineItem(std::string_view item_id, std::string_view shop_id,
                                std::string_view now) = 0;
  virtual bool IsBaselineItem(std::string_view item_id) = 0;
  virtual std::unordered_set<std::string> BaselineItemIds() = 0;

  // The shop's marketplace shop id and the route set of its last complete walk
  // (qinghe_shop_route); empty when unknown.
  virtual std::string ShopMarketId(std::string_view seller_id) = 0;
  virtual bool SetShopMarketId(std::string_view seller_id, std::string_view shop_id) = 0;
  virtual std::string ShopListRoute(std::string_view seller_id) = 0;
  virtual bool SetShopListRoute(std::string_view seller_id, std::string_view route) = 0;

  // The alert ledger (qinghe_alert_ledger, qinghe_alert_digest), see AlertClaim in
  // store_types.h. Each claim and each change is atomic against every other sender.
  // Gives every channel without a position one at the current end of the item order, so a new
  // channel starts with the items stored from now on. False with `error` set when the store
  // refuses.
  virtual bool StartAlertChannels(const std::vector<std::string>& channels, std::string* error) = 0;
  virtual AlertClaim ClaimAlertBatch(const AlertClaimRequest& request) = 0;
  virtual bool SettleAlertBatch(const AlertSettle& settle, std::string* error) = 0;
  // Moves the channel's position to the end of the item order without sending.
  virtual bool SkipAlertChannel(std::string_view channel, std::string* error) = 0;
  virtual DigestClaim ClaimDigest(std::string_view channel, std::string_view day,
                                  std::string_view claim, int lease_seconds) = 0;
  virtual bool SettleDigest(const AlertSettle& settle, std::string* error) = 0;

  // Shop leases, for several update workers sharing one store (SharesShops). A claim takes up to
  // `claim.limit` due shops that take part in updates (zdxz "是") and that no other claim holds
  // a live lease on; each claimed shop is leased to `claim.owner` for `claim.lease_seconds`.
  // Concurrent claims never return the same shop. Nothing when the store cannot be read or does
  // not share shops.
  virtual std::optional<std::vector<ShopRecord>> ClaimDueShops(const ShopClaim& claim) = 0;
  // Extends the owner's lease on the shop; false when the owner no longer holds it.
  virtual bool RenewShopLease(std::string_view owner, std::string_view shop_id,
                              int lease_seconds) = 0;
  // Gives up the owner's lease on one shop (`shop_id` not empty) or on all of its shops.
  virtual bool ReleaseShopLeases(std::string_view owner, std::string_view shop_id = {}) = 0;
};

}  // namespace qinghe
