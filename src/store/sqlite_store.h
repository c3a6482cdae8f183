#pragma once

#include <filesystem>

#include "base/clock.h"
#include "store/local_db.h"
#include "store/store.h"

namespace qinghe {

// The store kept in sj.db beside the program: the original two tables dpjk_dp and dpjk_cp,
// written through the cursor layer where a table may lack columns, and this program's own
// tables beside them (settings, item history, item state, baseline, shop routes, alert ledger).
// One connection shared by every thread (LocalDb). Shops are not shared between workers: the
// lease routines claim nothing.
class SqliteStore final : public Store {
 public:
  SqliteStore() = default;

  // Closes any open connection, then opens `path` read-write (see LocalDb::Open).
  bool Open(const std::filesystem::path& path, bool create = false);
  // Closes the connection if one is open; statements still running keep it until they end.
  bool Close();
  // How long one statement waits for a lock held by another process, applied at the next Open.
  void SetBusyTimeout(int milliseconds);
  // The clock the alert ledger's claims and back-offs are timed by (the program's clock unless a
  // test gives its own); set before the store is used from other threads.
  void UseClock(const Clock& clock) { clock_ = &clock; }
  // The connection to sj.db, for the file's own routines: backups, restore, the copy to a
  // server and the checks of the file.
  LocalDb& Db() { return db_; }

  // Adds the reading unless it equals the item's newest one in every value (price text, sales
  // text, reviews, favourites, gone). A reading at the same time as a stored one replaces it.
  // Creates the table when missing. Runs inside the caller's transaction.
  bool AppendItemReading(const ItemReading& reading);
  // Creates the history table when it is missing (run when a file is made); false when the
  // store is closed or read-only.
  bool EnsureItemHistoryTable();

  bool IsOpen() const override;
  SqliteStore* LocalFile() override { return IsOpen() ? this : nullptr; }
  bool SharesShops() const override { return false; }

  bool InsertShop(std::string_view name, std::string_view area, std::string_view total_sold,
                  std::string_view id, std::string_view logo, std::string_view now) override;
  MarkShopResult MarkShopRefreshed(std::string_view shop_id, std::string_view now) override;
  std::optional<std::string> ShopRefreshTime(std::string_view shop_id,
                                             std::string_view ten_days_ago) override;
  bool SetShopAutoUpdate(std::string_view value, std::string_view shop_id) override;
  std::optional<std::string> ShopAutoUpdate(std::string_view shop_id) override;
  bool DeleteShopRecord(std::string_view shop_id) override;
  std::optional<std::vector<ShopRecord>> ReadShopList(std::string* error) override;

  bool ItemExists(std::string_view item_id) override;
  bool InsertItem(const ItemRecord& item) override;
  std::optional<std::string> ItemRefreshTime(std::string_view item_id,
                                             std::string_view ten_days_ago) override;
  bool StoreItemDetails(std::string_view item_id, std::string_view price_text,
                        std::string_view vague_sell_count, std::string_view total_count,
                        std::string_view favcount, std::string_view now) override;
  std::optional<ItemRecord> FindItem(std::string_view item_id) override;
  std::vector<std::string> ItemsDueForDetails(std::string_view shop_id, std::string_view day_ago,
                                              std::string_view week_ago) override;
  std::string ItemStoredTime(std::string_view item_id) override;
  std::optional<std::vector<std::int64_t>> CountItemsInRanges(
      std::string_view shop_id, const std::vector<ItemTimeRange>& ranges) override;
  bool ForEachItemInRange(std::string_view lower, std::string_view upper, std::string_view shop_id,
                          const std::function<bool(const ItemRecord&)>& on_row,
                          std::string* error) override;
  std::optional<std::vector<ItemRecord>> ItemsInRows(std::int64_t after_row,
                                                     std::int64_t upto_row) override;
  std::optional<std::int64_t> LastItemRow() override;
  std::optional<std::vector<ItemRecord>> ItemsStoredBetween(std::string_view from,
                                                            std::string_view to) override;

  std::vector<ItemReading> ItemHistory(std::string_view item_id) override;
  std::unordered_map<std::string, ItemTrend> ItemTrends(
      std::span<const std::string> item_ids) override;
  std::vector<HotItem> HotNewItems(const HotItemQuery& query) override;

  std::optional<std::string> ReadSetting(std::string_view key) override;
  bool WriteSetting(std::string_view key, std::string_view value) override;

  bool MarkItemGone(std::string_view item_id, std::string_view reason,
                    std::string_view now) override;
  bool IsItemGone(std::string_view item_id) override;
  std::unordered_set<std::string> GoneItemIds() override;

  bool MarkBaselineItem(std::string_view item_id, std::string_view shop_id,
                        std::string_view now) override;
  bool IsBaselineItem(std::string_view item_id) override;
  std::unordered_set<std::string> BaselineItemIds() override;

  std::string ShopMarketId(std::string_view seller_id) override;
  bool SetShopMarketId(std::string_view seller_id, std::string_view shop_id) override;
  std::string ShopListRoute(std::string_view seller_id) override;
  bool SetShopListRoute(std::string_view seller_id, std::string_view route) override;

  bool StartAlertChannels(const std::vector<std::string>& channels, std::string* error) override;
  AlertClaim ClaimAlertBatch(const AlertClaimRequest& request) override;
  bool SettleAlertBatch(const AlertSettle& settle, std::string* error) override;
  bool SkipAlertChannel(std::string_view channel, std::string* error) override;
  DigestClaim ClaimDigest(std::string_view channel, std::string_view day, std::string_view claim,
                          int lease_seconds) override;
  bool SettleDigest(const AlertSettle& settle, std::string* error) override;

  std::optional<std::vector<ShopRecord>> ClaimDueShops(const ShopClaim& claim) override;
  bool RenewShopLease(std::string_view owner, std::string_view shop_id, int lease_seconds) override;
  bool ReleaseShopLeases(std::string_view owner, std::string_view shop_id) override;

 private:
  bool AppendGoneReading(std::string_view item_id, std::string_view time);

  LocalDb db_;
  const Clock* clock_ = &SystemClock();
};

}  // namespace qinghe
