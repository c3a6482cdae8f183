#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "store/sqlite_store.h"
#include "store/store.h"

namespace qinghe {

// The store the user chose, as the window and qinghe-cli hold it for their whole run: sj.db (the
// file store, opened with UseFile) or a server's database (UseServer). Every call goes to the
// one in use at that moment; switching from one to the other is safe while other threads call.
// Closed, every call fails quietly as on a closed file.
class ChosenStore final : public Store {
 public:
  ChosenStore() = default;

  // Drops the server store, if any, and gives the file store to be opened; until it is, the
  // chosen store is closed.
  SqliteStore& UseFile();
  // Makes `server` the store: the file store is closed.
  void UseServer(std::shared_ptr<Store> server);
  // Opens `path` as the file store (UseFile, then SqliteStore::Open).
  bool Open(const std::filesystem::path& path, bool create = false);
  // Closes the file store and drops the server store.
  bool Close();
  void SetBusyTimeout(int milliseconds);

  bool IsOpen() const override;
  SqliteStore* LocalFile() override;
  bool SharesShops() const override;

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
  bool ReleaseShopLeases(std::string_view owner, std::string_view shop_id = {}) override;

 private:
  // The store every call goes to: the server store, or the file store (not owned).
  std::shared_ptr<Store> Current();

  mutable std::mutex mutex_;
  SqliteStore file_;
  std::shared_ptr<Store> server_;
};

}  // namespace qinghe
