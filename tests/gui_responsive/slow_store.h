/*
 * A Store whose calls of chosen kinds block until the test releases them or kLongestWait passes,
 * so a test can hold a window's reads back and watch the window meanwhile. Each counted call first
 * goes through Read, which records its kind if the call runs on the application's main thread and
 * then waits on released_ while that kind is in the held set. Hold sets the kinds to block,
 * Waiting counts the blocked calls, and Release empties the set and wakes them. Shops, settings,
 * readings and hot items are data the test sets; the remaining calls answer at once.
 */
#pragma once

// A store standing in for a database server that is slow to answer: the calls of the
// kinds the test holds wait until it releases them (at most kLongestWait), and every call of
// those kinds notes whether it was made on the UI thread. The data is a small fixed set the
// test changes.

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "store/item_trends_store.h"
#include "store/store.h"

namespace qinghe::test {

// The kinds a test can hold; kSettingWrite covers WriteSetting, the others the reads they name.
enum class ReadKind { kShops, kReadings, kLastRow, kSetting, kHotItems, kSettingWrite };

class SlowStore final : public Store {
 public:
  // A held call never waits longer: a window that reads on its own thread is stuck this long,
  // then goes on, and the test sees the read was made there.
  static constexpr std::chrono::seconds kLongestWait{5};

  // Replaces the held set without waking anyone, so calls already waiting go on only at Release or
  // after kLongestWait.
  void Hold(std::set<ReadKind> kinds) {
    std::lock_guard lock(mutex_);
    held_ = std::move(kinds);
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_.clear();
    }
    // Notified after clearing, so every woken waiter finds its kind no longer held.
    released_.notify_all();
  }
  // Calls waiting now (of one kind, or of any).
  int Waiting(std::optional<ReadKind> kind = std::nullopt) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [k, count] : waiting_) {
      if (!kind || k == *kind) n += count;
    }
    return n;
  }
  // The kinds of the calls made on the UI thread so far.
  std::set<ReadKind> UiThreadReads() const {
    std::lock_guard lock(mutex_);
    return ui_thread_reads_;
  }

  void SetShops(std::vector<ShopRecord> shops) {
    std::lock_guard lock(mutex_);
    shops_ = std::move(shops);
  }
  void SetSetting(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    settings_[key] = value;
  }
  // Reads without going through Read, so the test can check a value without being held or
  // recorded.
  std::optional<std::string> Setting(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = settings_.find(key);
    if (found == settings_.end()) return std::nullopt;
    return found->second;
  }
  void SetReadings(std::vector<ItemReading> readings) {
    std::lock_guard lock(mutex_);
    readings_ = std::move(readings);
  }
  void SetHotItems(std::vector<HotItem> items) {
    std::lock_guard lock(mutex_);
    hot_items_ = std::move(items);
  }

  bool IsOpen() const override { return true; }
  // No local file stands behind this store.
  SqliteStore* LocalFile() override { return nullptr; }
  bool SharesShops() const override { return true; }

  std::optional<std::vector<ShopRecord>> ReadShopList(std::string* /*error*/) override {
    // Read is called before locking because it locks the same non-recursive mutex itself.
    Read(ReadKind::kShops);
    std::lock_guard lock(mutex_);
    return shops_;
  }
  std::unordered_map<std::string, ItemTrend> ItemTrends(
      std::span<const std::string> item_ids) override {
    // ItemTrends and ItemHistory both go through ReadingsNewestFirst, so both count as kReadings.
    return TrendsOfReadings(ReadingsNewestFirst(item_ids));
  }
  std::vector<ItemReading> ItemHistory(std::string_view item_id) override {
    const std::string id(item_id);
    std::vector<ItemReading> readings = ReadingsNewestFirst(std::span(&id, 1));
    // Matches come in the order SetReadings gave; reversing turns readings set newest first into
    // oldest first.
    std::reverse(readings.begin(), readings.end());
    return readings;
  }
  std::vector<ItemReading> ReadingsNewestFirst(std::span<const std::string> item_ids) {
    Read(ReadKind::kReadings);
    std::lock_guard lock(mutex_);
    std::vector<ItemReading> found;
    for (const ItemReading& reading : readings_) {
      // An id listed twice collects each of its readings twice.
      for (const std::string& id : item_ids) {
        if (reading.item_id == id) found.push_back(reading);
      }
    }
    return found;
  }
  std::optional<std::int64_t> LastItemRow() override {
    Read(ReadKind::kLastRow);
    // A fixed row number for the end of the items.
    return 41;
  }
  std::optional<std::string> ReadSetting(std::string_view key) override {
    Read(ReadKind::kSetting);
    std::lock_guard lock(mutex_);
    const auto found = settings_.find(std::string(key));
    if (found == settings_.end()) return std::nullopt;
    return found->second;
  }
  std::vector<HotItem> HotNewItems(const HotItemQuery& query) override {
    Read(ReadKind::kHotItems);
    std::lock_guard lock(mutex_);
    // Only query.limit shapes the answer; the other query fields are ignored.
    return RankHotItems(hot_items_, query.limit);
  }

  bool WriteSetting(std::string_view key, std::string_view value) override {
    // Held and recorded like a read; SetSetting then takes the lock itself, so it is called
    // outside it.
    Read(ReadKind::kSettingWrite);
    SetSetting(std::string(key), std::string(value));
    return true;
  }
  // The other writes are accepted and the other reads answer at once with nothing.
  bool InsertShop(std::string_view, std::string_view, std::string_view, std::string_view,
                  std::string_view, std::string_view) override {
    return true;
  }
  MarkShopResult MarkShopRefreshed(std::string_view, std::string_view) override {
    return MarkShopResult::kMarked;
  }
  std::optional<std::string> ShopRefreshTime(std::string_view, std::string_view) override {
    return std::string();
  }
  std::optional<std::string> ShopAutoUpdate(std::string_view) override { return std::nullopt; }
  bool SetShopAutoUpdate(std::string_view, std::string_view) override { return true; }
  bool DeleteShopRecord(std::string_view) override { return true; }
  bool ItemExists(std::string_view) override { return false; }
  bool InsertItem(const ItemRecord&) override { return true; }
  std::optional<std::string> ItemRefreshTime(std::string_view, std::string_view) override {
    return std::string();
  }
  bool StoreItemDetails(std::string_view, std::string_view, std::string_view, std::string_view,
                        std::string_view, std::string_view) override {
    return true;
  }
  std::optional<ItemRecord> FindItem(std::string_view) override { return std::nullopt; }
  std::vector<std::string> ItemsDueForDetails(std::string_view, std::string_view,
                                              std::string_view) override {
    return {};
  }
  std::string ItemStoredTime(std::string_view) override { return {}; }
  std::optional<std::vector<std::int64_t>> CountItemsInRanges(
      std::string_view, const std::vector<ItemTimeRange>& ranges) override {
    // One zero count per range asked for.
    return std::vector<std::int64_t>(ranges.size(), 0);
  }
  bool ForEachItemInRange(std::string_view, std::string_view, std::string_view,
                          const std::function<bool(const ItemRecord&)>&, std::string*) override {
    return true;
  }
  std::optional<std::vector<ItemRecord>> ItemsInRows(std::int64_t, std::int64_t) override {
    return std::vector<ItemRecord>{};
  }
  std::optional<std::vector<ItemRecord>> ItemsStoredBetween(std::string_view,
                                                            std::string_view) override {
    return std::vector<ItemRecord>{};
  }
  bool MarkItemGone(std::string_view, std::string_view, std::string_view) override { return true; }
  bool IsItemGone(std::string_view) override { return false; }
  std::unordered_set<std::string> GoneItemIds() override { return {}; }
  bool MarkBaselineItem(std::string_view, std::string_view, std::string_view) override {
    return true;
  }
  bool IsBaselineItem(std::string_view) override { return false; }
  std::unordered_set<std::string> BaselineItemIds() override { return {}; }
  std::string ShopMarketId(std::string_view) override { return {}; }
  bool SetShopMarketId(std::string_view, std::string_view) override { return true; }
  std::string ShopListRoute(std::string_view) override { return {}; }
  bool SetShopListRoute(std::string_view, std::string_view) override { return true; }
  bool StartAlertChannels(const std::vector<std::string>&, std::string*) override { return true; }
  AlertClaim ClaimAlertBatch(const AlertClaimRequest&) override { return {}; }
  bool SettleAlertBatch(const AlertSettle&, std::string*) override { return true; }
  bool SkipAlertChannel(std::string_view, std::string*) override { return true; }
  DigestClaim ClaimDigest(std::string_view, std::string_view, std::string_view, int) override {
    return {};
  }
  bool SettleDigest(const AlertSettle&, std::string*) override { return true; }
  std::optional<std::vector<ShopRecord>> ClaimDueShops(const ShopClaim&) override {
    return std::nullopt;
  }
  bool RenewShopLease(std::string_view, std::string_view, int) override { return false; }
  bool ReleaseShopLeases(std::string_view, std::string_view) override { return true; }

 private:
  void Read(ReadKind kind) {
    std::unique_lock lock(mutex_);
    // Recorded before the held check, so calls on the UI thread are noted whether or not their
    // kind is held.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      ui_thread_reads_.insert(kind);
    }
    if (!held_.contains(kind)) return;
    // The counter brackets the wait, so Waiting sees a call only while it blocks.
    ++waiting_[kind];
    // Returns when the kind is released or after kLongestWait, whichever comes first; the call
    // then goes on either way.
    released_.wait_for(lock, kLongestWait, [&] { return !held_.contains(kind); });
    --waiting_[kind];
  }

  // Mutable so the const Waiting and UiThreadReads can lock it.
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::set<ReadKind> held_;
  // Entries stay in the map at zero after their calls leave.
  std::map<ReadKind, int> waiting_;
  std::set<ReadKind> ui_thread_reads_;
  std::vector<ShopRecord> shops_;
  std::map<std::string, std::string> settings_;
  std::vector<ItemReading> readings_;
  std::vector<HotItem> hot_items_;
};

}  // namespace qinghe::test
