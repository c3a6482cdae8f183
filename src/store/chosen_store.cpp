/*
 * Forwards every Store call to whichever backing store is current: a shared server store when one
 * is set, otherwise the embedded SqliteStore file. The mutex guards the server pointer. Current()
 * copies that pointer under the lock, so a call already running keeps its server alive through the
 * shared_ptr even if another thread switches stores meanwhile. The file store is a member that is
 * handed out through a non-owning pointer, and it is opened, closed and tuned directly. UseFile
 * and UseServer switch between the two, and Open and Close both go through UseFile.
 */
#include "store/chosen_store.h"

#include <utility>

namespace qinghe {

SqliteStore& ChosenStore::UseFile() {
  // The old server is moved into this local, so its last reference, and any destruction that
  // follows, is released only after the lock is dropped.
  std::shared_ptr<Store> dropped;
  {
    const std::lock_guard lock(mutex_);
    dropped = std::move(server_);
  }
  // The file store is handed back as it is. Opening it is left to the caller, as Open does.
  return file_;
}

void ChosenStore::UseServer(std::shared_ptr<Store> server) {
  // The file is closed before the server is installed. A call that lands between the two steps
  // reaches the closed file and fails as on a closed store.
  file_.Close();
  const std::lock_guard lock(mutex_);
  server_ = std::move(server);
}

bool ChosenStore::Open(const std::filesystem::path& path, bool create) {
  // UseFile drops any server first, so after a successful open every call goes to the file.
  return UseFile().Open(path, create);
}

bool ChosenStore::Close() {
  // The server is dropped even when the file was never open, so afterwards the chosen store reads
  // as closed. The result is the file's own Close result.
  UseFile();
  return file_.Close();
}

// Only the file store takes the timeout; a server store is left as it is.
void ChosenStore::SetBusyTimeout(int milliseconds) {
  file_.SetBusyTimeout(milliseconds);
}

std::shared_ptr<Store> ChosenStore::Current() {
  const std::lock_guard lock(mutex_);
  if (server_) return server_;
  // The file store lives as long as this object; the pointer does not own it.
  return {std::shared_ptr<Store>(), &file_};
}

bool ChosenStore::IsOpen() const {
  const std::lock_guard lock(mutex_);
  // Checked under the lock so the server cannot be swapped between the test of server_ and the
  // call on it.
  return server_ ? server_->IsOpen() : file_.IsOpen();
}

SqliteStore* ChosenStore::LocalFile() {
  // The answer comes from the current store's own LocalFile.
  return Current()->LocalFile();
}

bool ChosenStore::SharesShops() const {
  const std::lock_guard lock(mutex_);
  // Only a server store is asked, so the file store alone always answers false.
  return server_ && server_->SharesShops();
}

// Each forwarder takes Current() once, so a single call runs wholly against one store even if the
// choice changes during it.
bool ChosenStore::InsertShop(std::string_view name, std::string_view area,
                             std::string_view total_sold, std::string_view id,
                             std::string_view logo, std::string_view now) {
  return Current()->InsertShop(name, area, total_sold, id, logo, now);
}

MarkShopResult ChosenStore::MarkShopRefreshed(std::string_view shop_id, std::string_view now) {
  return Current()->MarkShopRefreshed(shop_id, now);
}

std::optional<std::string> ChosenStore::ShopRefreshTime(std::string_view shop_id,
                                                        std::string_view ten_days_ago) {
  return Current()->ShopRefreshTime(shop_id, ten_days_ago);
}

bool ChosenStore::SetShopAutoUpdate(std::string_view value, std::string_view shop_id) {
  return Current()->SetShopAutoUpdate(value, shop_id);
}

std::optional<std::string> ChosenStore::ShopAutoUpdate(std::string_view shop_id) {
  return Current()->ShopAutoUpdate(shop_id);
}

bool ChosenStore::DeleteShopRecord(std::string_view shop_id) {
  return Current()->DeleteShopRecord(shop_id);
}

std::optional<std::vector<ShopRecord>> ChosenStore::ReadShopList(std::string* error) {
  return Current()->ReadShopList(error);
}

bool ChosenStore::ItemExists(std::string_view item_id) {
  return Current()->ItemExists(item_id);
}

bool ChosenStore::InsertItem(const ItemRecord& item) {
  return Current()->InsertItem(item);
}

std::optional<std::string> ChosenStore::ItemRefreshTime(std::string_view item_id,
                                                        std::string_view ten_days_ago) {
  return Current()->ItemRefreshTime(item_id, ten_days_ago);
}

bool ChosenStore::StoreItemDetails(std::string_view item_id, std::string_view price_text,
                                   std::string_view vague_sell_count, std::string_view total_count,
                                   std::string_view favcount, std::string_view now) {
  return Current()->StoreItemDetails(item_id, price_text, vague_sell_count, total_count, favcount,
                                     now);
}

std::optional<ItemRecord> ChosenStore::FindItem(std::string_view item_id) {
  return Current()->FindItem(item_id);
}

std::vector<std::string> ChosenStore::ItemsDueForDetails(std::string_view shop_id,
                                                         std::string_view day_ago,
                                                         std::string_view week_ago) {
  return Current()->ItemsDueForDetails(shop_id, day_ago, week_ago);
}

std::string ChosenStore::ItemStoredTime(std::string_view item_id) {
  return Current()->ItemStoredTime(item_id);
}

std::optional<std::vector<std::int64_t>> ChosenStore::CountItemsInRanges(
    std::string_view shop_id, const std::vector<ItemTimeRange>& ranges) {
  return Current()->CountItemsInRanges(shop_id, ranges);
}

// The shared_ptr from Current() lives until the full expression ends. A server swapped out during
// the iteration is therefore not destroyed while the callback still runs.
bool ChosenStore::ForEachItemInRange(std::string_view lower, std::string_view upper,
                                     std::string_view shop_id,
                                     const std::function<bool(const ItemRecord&)>& on_row,
                                     std::string* error) {
  return Current()->ForEachItemInRange(lower, upper, shop_id, on_row, error);
}

std::optional<std::vector<ItemRecord>> ChosenStore::ItemsInRows(std::int64_t after_row,
                                                                std::int64_t upto_row) {
  return Current()->ItemsInRows(after_row, upto_row);
}

std::optional<std::int64_t> ChosenStore::LastItemRow() {
  return Current()->LastItemRow();
}

std::optional<std::vector<ItemRecord>> ChosenStore::ItemsStoredBetween(std::string_view from,
                                                                       std::string_view to) {
  return Current()->ItemsStoredBetween(from, to);
}

std::vector<ItemReading> ChosenStore::ItemHistory(std::string_view item_id) {
  return Current()->ItemHistory(item_id);
}

std::unordered_map<std::string, ItemTrend> ChosenStore::ItemTrends(
    std::span<const std::string> item_ids) {
  return Current()->ItemTrends(item_ids);
}

std::vector<HotItem> ChosenStore::HotNewItems(const HotItemQuery& query) {
  return Current()->HotNewItems(query);
}

std::optional<std::string> ChosenStore::ReadSetting(std::string_view key) {
  return Current()->ReadSetting(key);
}

bool ChosenStore::WriteSetting(std::string_view key, std::string_view value) {
  return Current()->WriteSetting(key, value);
}

bool ChosenStore::MarkItemGone(std::string_view item_id, std::string_view reason,
                               std::string_view now) {
  return Current()->MarkItemGone(item_id, reason, now);
}

bool ChosenStore::IsItemGone(std::string_view item_id) {
  return Current()->IsItemGone(item_id);
}

std::unordered_set<std::string> ChosenStore::GoneItemIds() {
  return Current()->GoneItemIds();
}

bool ChosenStore::MarkBaselineItem(std::string_view item_id, std::string_view shop_id,
                                   std::string_view now) {
  return Current()->MarkBaselineItem(item_id, shop_id, now);
}

bool ChosenStore::IsBaselineItem(std::string_view item_id) {
  return Current()->IsBaselineItem(item_id);
}

std::unordered_set<std::string> ChosenStore::BaselineItemIds() {
  return Current()->BaselineItemIds();
}

std::string ChosenStore::ShopMarketId(std::string_view seller_id) {
  return Current()->ShopMarketId(seller_id);
}

bool ChosenStore::SetShopMarketId(std::string_view seller_id, std::string_view shop_id) {
  return Current()->SetShopMarketId(seller_id, shop_id);
}

std::string ChosenStore::ShopListRoute(std::string_view seller_id) {
  return Current()->ShopListRoute(seller_id);
}

bool ChosenStore::SetShopListRoute(std::string_view seller_id, std::string_view route) {
  return Current()->SetShopListRoute(seller_id, route);
}

// The alert calls go to whichever store is current at each call. A claim taken before a switch and
// settled after it reaches the other store, and nothing here ties the two calls together.
bool ChosenStore::StartAlertChannels(const std::vector<std::string>& channels, std::string* error) {
  return Current()->StartAlertChannels(channels, error);
}

AlertClaim ChosenStore::ClaimAlertBatch(const AlertClaimRequest& request) {
  return Current()->ClaimAlertBatch(request);
}

bool ChosenStore::SettleAlertBatch(const AlertSettle& settle, std::string* error) {
  return Current()->SettleAlertBatch(settle, error);
}

bool ChosenStore::SkipAlertChannel(std::string_view channel, std::string* error) {
  return Current()->SkipAlertChannel(channel, error);
}

DigestClaim ChosenStore::ClaimDigest(std::string_view channel, std::string_view day,
                                     std::string_view claim, int lease_seconds) {
  return Current()->ClaimDigest(channel, day, claim, lease_seconds);
}

bool ChosenStore::SettleDigest(const AlertSettle& settle, std::string* error) {
  return Current()->SettleDigest(settle, error);
}

// Shop leases likewise live in the store that was current at each call, so renewal and release
// after a switch go to the new store.
std::optional<std::vector<ShopRecord>> ChosenStore::ClaimDueShops(const ShopClaim& claim) {
  return Current()->ClaimDueShops(claim);
}

bool ChosenStore::RenewShopLease(std::string_view owner, std::string_view shop_id,
                                 int lease_seconds) {
  return Current()->RenewShopLease(owner, shop_id, lease_seconds);
}

// An empty shop_id, the header's default, is passed on unchanged; its meaning is up to the current
// store.
bool ChosenStore::ReleaseShopLeases(std::string_view owner, std::string_view shop_id) {
  return Current()->ReleaseShopLeases(owner, shop_id);
}

}  // namespace qinghe
