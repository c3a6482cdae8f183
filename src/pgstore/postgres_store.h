#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "store/store.h"

namespace qinghe {

class PgConnection;

// The store on a PostgreSQL server, shared by several workers: the tables of sj.db and our own
// tables (see pg_schema.cpp), every value bound as a parameter.
class PostgresStore final : public Store {
 public:
  // Connects to `url` and brings the schema up to date. Null, with the reason in `error`, when
  // either fails. Once `stop` is requested, every wait for the server is cut short (PgTimeouts).
  static std::shared_ptr<PostgresStore> Open(std::string_view url, std::string* error = nullptr,
                                             std::stop_token stop = {});

  explicit PostgresStore(std::unique_ptr<PgConnection> connection);
  ~PostgresStore() override;

  PgConnection& Connection() { return *connection_; }

  bool IsOpen() const override { return true; }
  SqliteStore* LocalFile() override { return nullptr; }
  bool SharesShops() const override { return true; }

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
  // Every reading of the given items, grouped by item, each item's readings newest first.
  std::vector<ItemReading> ReadingsNewestFirst(std::span<const std::string> item_ids);
  // The ranking's candidates: every item of the query with its first reading and its newest
  // reading on sale, `gain` the change of the query's count between the two and the item's
  // stored title, shop, picture and newest price text filled in; unranked.
  std::vector<HotItem> HotItemCandidates(const HotItemQuery& query);

  std::unique_ptr<PgConnection> connection_;
  // Each claim's own mark on the leases it takes: this engine's random prefix and a count.
  std::string claim_prefix_;
  std::atomic<std::uint64_t> claims_{0};
};

}  // namespace qinghe
