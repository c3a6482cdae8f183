#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values the store speaks (store.h), whichever engine keeps them.

namespace qinghe {

// One row of dpjk_dp: a monitored shop. Every column is text; NULL reads as empty. The fields
// carry English names; the stored column each one comes from is given beside it.
struct ShopRecord {
  std::string name;          // name: the shop's name
  std::string area;          // area: where the shop ships from
  std::string total_sold;    // totalSold: the shop's total sales when it was added
  std::string id;            // id: the shop's seller id
  std::string logo;          // logo: the logo's address
  std::string added_at;      // time: when the shop was added
  std::string auto_update;   // zdxz: "是" when the shop takes part in updates
  std::string refreshed_at;  // sxtime: the shop's last complete walk

  bool operator==(const ShopRecord&) const = default;
};

// One row of dpjk_cp: a collected item. Every column is text; NULL reads as empty.
struct ItemRecord {
  std::string item_id;          // itemId
  std::string picture_url;      // itemPic
  std::string shop_name;        // name: the name of the item's shop
  std::string seller_id;        // id: the seller id of the item's shop
  std::string title;            // title
  std::string listed_at;        // time: when the item was listed (上架时间)
  std::string listed_date;      // sjtime: the date part of listed_at
  std::string price;            // price: the list price
  std::string stored_at;        // tjtime: when this program stored the item
  std::string promotion_price;  // priceText: the details' promotion price (促销价)
  std::string sales_text;       // vagueSellCount: the details' sales text ("1.2万+")
  std::string review_count;     // totalCount: the review count (评价)
  std::string favourite_count;  // favcount: the favourites count (收藏)
  std::string refreshed_at;     // sxtime: the item's last details refresh

  bool operator==(const ItemRecord&) const = default;
};

// The item history: sj.db's own table qinghe_item_history beside dpjk_cp, one row per item per
// details reading that changed something. A details refresh writes its row in the same
// transaction as the item's details (StoreItemDetails), marking an item gone writes a last row
// with gone = 1 (MarkItemGone). Keyed by (itemId, time), so an item's readings come in time
// order from the key alone.
struct ItemReading {
  std::string item_id;
  std::string time;                     // "yyyy-MM-dd HH:mm:ss", when the reading was taken
  std::string price_text;               // the promotion price as the details give it
  std::string sales_text;               // the sales text ("1.2万+")
  std::optional<double> sales;          // its number, read as the list's sort keys read it
  std::optional<std::int64_t> reviews;  // review count
  std::optional<std::int64_t> favs;     // favourites count
  bool gone = false;                    // the item was deleted or went off the shelf

  bool operator==(const ItemReading&) const = default;
};

// The change of an item's counts between its newest reading and the newest reading at least
// seven days older than that. A count missing from either reading has no change.
struct ItemTrend {
  std::optional<double> sales;
  std::optional<double> favs;
  std::optional<double> reviews;

  bool operator==(const ItemTrend&) const = default;
};

enum class GainMetric { kFavs, kSales, kReviews };

// Which items the ranking looks at: first read between `first_seen_from` and `first_seen_to`
// (full time stamps, both included), of the given shops (seller ids; empty: every shop).
struct HotItemQuery {
  std::string first_seen_from;
  std::string first_seen_to;
  std::vector<std::string> shop_ids;
  GainMetric metric = GainMetric::kFavs;
  std::size_t limit = 20;
};

// One ranked item: its stored row's title, shop and picture, the newest price text, when it was
// first read, and how much the chosen count gained from the first to the newest reading while
// on sale, in all and per day (the days between the two readings, at least one).
struct HotItem {
  std::string item_id;
  std::string title;
  std::string shop_name;
  std::string shop_id;
  std::string picture;
  std::string price_text;
  std::string first_seen;
  std::string last_read;
  double gain = 0;
  double gain_per_day = 0;

  bool operator==(const HotItem&) const = default;
};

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

// The alert ledger: for every alert channel, how far through the store's item order (sj.db's
// row ids of dpjk_cp, the server's qinghe_row) every item has been alerted. Whoever stored an
// item — the window, qinghe-cli update, any worker, on sj.db or a server — the next alerting
// run of any of them claims the items after the channel's position, sends them and moves the
// position past them, so each item goes to each channel once.
//
// A claim takes the items after the position as one batch (at most `max_items`) and holds it
// for `lease_seconds`; while it holds, other senders leave the channel alone, and after it
// lapses (a killed sender) the next sender takes the same batch over. A batch keeps its end
// once claimed, so a retry sends the same messages (the same alert ids) again; the messages a
// channel already accepted are counted (`parts_done`) and not sent again. A failed batch stays
// claimed-but-free until its back-off has passed.
//
// sj.db: our own tables qinghe_alert_ledger and qinghe_alert_digest, created on first use; each
// claim and each change is one write transaction (BEGIN IMMEDIATE), so two processes on one file
// never claim the same batch. Items listed in qinghe_item_baseline (a shop's first walk) are never
// in a batch.
inline constexpr std::string_view kAlertLedgerTable = "qinghe_alert_ledger";
inline constexpr std::string_view kAlertDigestTable = "qinghe_alert_digest";
inline constexpr std::string_view kItemBaselineTable = "qinghe_item_baseline";

enum class AlertClaimOutcome {
  kClaimed,      // `items` are this sender's to send
  kNothingNew,   // the channel has seen every stored item
  kHeldByOther,  // another sender holds the channel's batch right now
  kBackingOff,   // the last try failed; the next is due in `retry_in_seconds`
  kStoreFailed,  // the store refused; `error` says why
};

struct AlertClaimRequest {
  std::string channel;
  std::string claim;  // unique to this sender
  int lease_seconds = 120;
  std::size_t max_items = 10000;
};

struct AlertClaim {
  AlertClaimOutcome outcome = AlertClaimOutcome::kStoreFailed;
  std::int64_t after_row = 0;  // the batch: the items of rows (after_row, upto_row]
  std::int64_t upto_row = 0;
  int parts_done = 0;  // messages of this batch the channel accepted already
  int failures = 0;    // failed tries of this batch so far
  std::int64_t retry_in_seconds = 0;
  std::string last_error;  // the reason of the last failed try
  std::string error;       // kStoreFailed: the store's reason
  std::vector<ItemRecord> items;
};

// How a claimed batch (or digest) ends or moves on.
struct AlertSettle {
  enum class Kind { kParts, kDone, kFailed };
  Kind kind = Kind::kParts;
  std::string channel;
  std::string day;  // digests only
  std::string claim;
  int parts_done = 0;
  std::int64_t retry_after_seconds = 0;  // kFailed
  std::string reason;                    // kFailed
};

// The daily digest of one channel and day, once: the items first stored on `day`
// ("yyyy-MM-dd") up to the claim, and the items of the day before stored after that day's
// digest was sent (`late_items`).
// The daily digest of one channel and day, once: the items first stored on `day`
// ("yyyy-MM-dd") up to the claim, and the items of the day before stored after that day's
// digest was sent (`late_items`).
struct DigestClaim {
  AlertClaimOutcome outcome = AlertClaimOutcome::kStoreFailed;  // kNothingNew: sent already
  std::int64_t upto_row = 0;
  int parts_done = 0;
  int failures = 0;
  std::int64_t retry_in_seconds = 0;
  std::string error;
  std::vector<ItemRecord> items;
  std::vector<ItemRecord> late_items;
};

}  // namespace qinghe
