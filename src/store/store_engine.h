#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <span>

#include "store/alert_ledger.h"
#include "store/item_history_store.h"
#include "store/item_trends_store.h"
#include "store/records.h"

namespace qinghe {

// A range of item times (text comparison, both ends included); both ends empty: every time.
struct ItemTimeRange {
  std::string lower;
  std::string upper;
};

// What a claim of due shops asks for. Leases and the time since a shop's last complete walk
// are counted by the server's clock, so workers on machines with other clocks or time zones
// agree on what is due.
struct ShopClaim {
  std::string owner;        // the worker taking the leases (WorkerOwnerName)
  int due_seconds = 86400;  // a shop is due this long after its last complete walk
  // A shop whose last walk the server has no time of (walked before the server kept one, or
  // copied from sj.db) is due when its sxtime, the walking machine's local time, is not after
  // this text of the claiming machine's local time.
  std::string due_before;
  int limit = 5;
  int lease_seconds = 900;
};

enum class MarkShopResult {
  kMarked,       // sxtime of the shop written
  kNotWritten,   // no shop with that id, or the write failed
  kTableNotOpen  // dpjk_dp could not be opened: the caller shows the message box "12131"
};

// A store kept on a database server rather than in sj.db. When LocalDb holds one, every store
// routine (shop_store.h, item_store.h, shop_counts.h, analysis_store.h, settings_store.h,
// item_state_store.h, item_history_store.h, item_trends_store.h) hands its work to it, and so do
// the report layer's reads and the alerts' sent-marks, so the workflows, the report layer and
// the window work on either kind of store unchanged. Each member keeps the contract of the
// routine of the same name; the texts it is given are bound as parameters, never spliced into
// SQL.
//
// Implementations are safe to call from several threads at once.
class StoreEngine {
 public:
  StoreEngine() = default;
  virtual ~StoreEngine() = default;
  StoreEngine(const StoreEngine&) = delete;
  StoreEngine& operator=(const StoreEngine&) = delete;

  // Shops (dpjk_dp).
  virtual bool InsertShop(const ShopRecord& shop) = 0;
  virtual MarkShopResult MarkShopRefreshed(std::string_view shop_id, std::string_view now) = 0;
  virtual std::string ShopRefreshTime(std::string_view shop_id, std::string_view ten_days_ago) = 0;
  virtual bool SetShopAutoUpdate(std::string_view value, std::string_view shop_id) = 0;
  virtual bool DeleteShopRecord(std::string_view shop_id) = 0;
  virtual std::optional<std::vector<ShopRecord>> ListShops() = 0;

  // Items (dpjk_cp).
  virtual bool ItemExists(std::string_view item_id) = 0;
  // Stores the row as built by InsertNewItem (detail columns empty stay NULL).
  virtual bool InsertItem(const ItemRecord& item) = 0;
  virtual std::string ItemRefreshTime(std::string_view item_id, std::string_view ten_days_ago) = 0;
  // Writes the details and, in the same transaction, the history reading they make (see
  // AppendItemReading); false and nothing written when either fails.
  virtual bool StoreItemDetails(std::string_view item_id, std::string_view price_text,
                                std::string_view vague_sell_count, std::string_view total_count,
                                std::string_view favcount, std::string_view now) = 0;
  virtual std::optional<ItemRecord> FindItem(std::string_view item_id) = 0;

  // The numbers of items of the shop whose time lies in each of the ranges, in their order, all
  // in one go; a range with bounds leaves the baseline items out (their time is only when they
  // were first seen), the range without bounds counts every item. nullopt when dpjk_cp cannot
  // be read.
  virtual std::optional<std::vector<std::int64_t>> CountItemsInRanges(
      std::string_view shop_id, const std::vector<ItemTimeRange>& ranges) = 0;
  // The items whose time lies in [lower, upper], of one shop (`shop_id` not empty) or all, in
  // table order. False when dpjk_cp cannot be read.
  virtual bool ForEachItemInRange(std::string_view lower, std::string_view upper,
                                  std::string_view shop_id,
                                  const std::function<bool(const ItemRecord&)>& on_row) = 0;

  // The items stored after row `after_row` and up to `upto_row` (row numbers in storing order,
  // as LastItemRow gives them), in storing order. nullopt when dpjk_cp cannot be read.
  virtual std::optional<std::vector<ItemRecord>> ItemsInRows(std::int64_t after_row,
                                                             std::int64_t upto_row) = 0;
  // The number of the newest stored item's row (0 for none); nullopt when dpjk_cp cannot be read.
  virtual std::optional<std::int64_t> LastItemRow() = 0;
  // The items whose tjtime lies in [from, to], in storing order.
  virtual std::optional<std::vector<ItemRecord>> ItemsStoredBetween(std::string_view from,
                                                                    std::string_view to) = 0;

  // Item history (qinghe_item_history). Every reading of the given items, grouped by item, each
  // item's readings newest first.
  virtual std::vector<ItemReading> ReadingsNewestFirst(std::span<const std::string> item_ids) = 0;
  // The ranking's candidates: every item of the query with its first reading and its newest
  // reading on sale, `gain` the change of the query's count between the two and the item's
  // stored title, shop, picture and newest price text filled in; unranked, gain_per_day unset.
  virtual std::vector<HotItem> HotItemCandidates(const HotItemQuery& query) = 0;

  // Settings (qinghe_settings).
  virtual std::optional<std::string> ReadSetting(std::string_view key) = 0;
  virtual bool WriteSetting(std::string_view key, std::string_view value) = 0;

  // Item state (qinghe_item_state).
  // The gone mark and the history's gone reading (see AppendGoneReading), in one transaction.
  virtual bool MarkItemGone(std::string_view item_id, std::string_view reason,
                            std::string_view now) = 0;
  virtual bool IsItemGone(std::string_view item_id) = 0;
  virtual std::unordered_set<std::string> GoneItemIds() = 0;

  // The baseline of shops walked on a list without listing times (qinghe_item_baseline), see
  // store/item_baseline_store.h. CountItemsInRanges leaves these items out of every range with
  // bounds, and the alert ledger out of its batches and digests.
  virtual bool MarkBaselineItem(std::string_view item_id, std::string_view shop_id,
                                std::string_view now) = 0;
  virtual bool IsBaselineItem(std::string_view item_id) = 0;
  virtual std::unordered_set<std::string> BaselineItemIds() = 0;

  // The shop's marketplace shop id and the route set of its last complete walk
  // (qinghe_shop_route), see store/shop_route_store.h; empty when unknown.
  virtual std::string ShopMarketId(std::string_view seller_id) = 0;
  virtual bool SetShopMarketId(std::string_view seller_id, std::string_view shop_id) = 0;
  virtual std::string ShopListRoute(std::string_view seller_id) = 0;
  virtual bool SetShopListRoute(std::string_view seller_id, std::string_view route) = 0;

  // The alert ledger (qinghe_alert_ledger, qinghe_alert_digest), see store/alert_ledger.h. Times
  // of claims and back-offs are the server's.
  virtual bool StartAlertChannels(const std::vector<std::string>& channels, std::string* error) = 0;
  virtual AlertClaim ClaimAlertBatch(const AlertClaimRequest& request) = 0;
  virtual bool SettleAlertBatch(const AlertSettle& settle, std::string* error) = 0;
  virtual bool SkipAlertChannel(std::string_view channel, std::string* error) = 0;
  virtual DigestClaim ClaimDigest(std::string_view channel, std::string_view day,
                                  std::string_view claim, int lease_seconds) = 0;
  virtual bool SettleDigest(const AlertSettle& settle, std::string* error) = 0;

  // Shop leases, for several update workers sharing one store. A claim takes up to
  // `claim.limit` due shops that take part in updates (zdxz "是") and that no other claim holds
  // a live lease on; each claimed shop is leased to `claim.owner` for `claim.lease_seconds`.
  // Concurrent claims never return the same shop. nullopt when the store cannot be read or does
  // not share shops between workers.
  virtual std::optional<std::vector<ShopRecord>> ClaimDueShops(const ShopClaim& claim) = 0;
  // Extends the owner's lease on the shop; false when the owner no longer holds it.
  virtual bool RenewLease(std::string_view owner, std::string_view shop_id, int lease_seconds) = 0;
  // Gives up the owner's lease on one shop (`shop_id` not empty) or on all of its shops.
  virtual bool ReleaseLeases(std::string_view owner, std::string_view shop_id) = 0;
};

}  // namespace qinghe
