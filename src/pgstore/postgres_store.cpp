/*
 * A PostgreSQL-backed store for shops (dpjk_dp), their items (dpjk_cp), item readings
 * (qinghe_item_history), gone marks, settings and the shop leases that let several workers share
 * the walking. Open connects and migrates the schema before any store is built; each method then
 * sends one parameterised statement through connection_, or several through InTransaction when a
 * detail write and its history reading must land together. Rows come back as text and are mapped
 * by column position, so each column list below must keep the order its matching At helper reads.
 * Workers are expected to claim due shops, renew their leases while walking, stamp each shop with
 * MarkShopRefreshed and then release the leases.
 */
#include "pgstore/postgres_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "pgstore/pg_connection.h"
#include "pgstore/pg_schema.h"
#include "store/item_freshness.h"
#include "store/item_history_store.h"
#include "store/item_trends_store.h"

namespace qinghe {

namespace {

// Column order is the order ShopAt reads (0 to 7); the d. prefix means every query using it must
// alias dpjk_dp as d.
constexpr std::string_view kShopColumns =
    R"(d."name", d."area", d."totalSold", d."id", d."logo", d."time", d."zdxz", d."sxtime")";
// Fourteen columns in the exact order ItemAt reads them; adding or moving one here without
// changing ItemAt shifts every field.
constexpr std::string_view kItemColumns =
    R"("itemId", "itemPic", "name", "id", "title", "time", "sjtime", "price", "tjtime",
       "priceText", "vagueSellCount", "totalCount", "favcount", "sxtime")";

// Joins the parts with no separator, so each part carries its own spaces, e.g. {"SELECT ",
// kItemColumns, " FROM dpjk_cp"}.
std::string Sql(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// Reads by position, so the query must have selected kShopColumns first.
ShopRecord ShopAt(const PgResult& rows, int row) {
  return ShopRecord{rows.Text(row, 0), rows.Text(row, 1), rows.Text(row, 2), rows.Text(row, 3),
                    rows.Text(row, 4), rows.Text(row, 5), rows.Text(row, 6), rows.Text(row, 7)};
}

// Positional mapping of kItemColumns: column 3 "id" becomes seller_id and column 8 "tjtime"
// becomes stored_at.
ItemRecord ItemAt(const PgResult& rows, int row) {
  ItemRecord item;
  item.item_id = rows.Text(row, 0);
  item.picture_url = rows.Text(row, 1);
  item.shop_name = rows.Text(row, 2);
  item.seller_id = rows.Text(row, 3);
  item.title = rows.Text(row, 4);
  item.listed_at = rows.Text(row, 5);
  item.listed_date = rows.Text(row, 6);
  item.price = rows.Text(row, 7);
  item.stored_at = rows.Text(row, 8);
  item.promotion_price = rows.Text(row, 9);
  item.sales_text = rows.Text(row, 10);
  item.review_count = rows.Text(row, 11);
  item.favourite_count = rows.Text(row, 12);
  item.refreshed_at = rows.Text(row, 13);
  return item;
}

// A refresh time as the store gives it: nothing when the table cannot be read, the caller's
// default when the row is missing or was never refreshed.
std::optional<std::string> RefreshTimeOf(const PgResult& rows, std::string_view ten_days_ago) {
  // A failed query gives nullopt so the caller can tell an unreadable table from a shop or item
  // that was never refreshed.
  if (!rows.Ok()) return std::nullopt;
  std::string refreshed = rows.Text(0, 0);
  if (refreshed.empty()) refreshed = ten_days_ago;
  return refreshed;
}

std::optional<std::vector<ItemRecord>> ItemsOf(const PgResult& rows) {
  if (!rows.Ok()) return std::nullopt;
  std::vector<ItemRecord> items;
  items.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) items.push_back(ItemAt(rows, r));
  return items;
}

// A number as the server reads it back exactly (the shortest text that round-trips).
template <typename Number>
std::optional<std::string> NumberText(const std::optional<Number>& number) {
  // An absent number stays absent, so AppendReading binds NULL for it.
  if (!number) return std::nullopt;
  char text[32];
  // Without a precision to_chars writes the shortest round-trip form, e.g. 0.1 gives "0.1" and
  // 1234 gives "1234"; 32 chars holds any double or int64 this way.
  const auto end = std::to_chars(text, text + sizeof text, *number).ptr;
  return std::string(text, end);
}

// NULL gives nullopt; from_chars parses the leading number and stops at the first character that
// cannot belong to it, and only an error (no number, or out of range) gives nullopt.
template <typename Number>
std::optional<Number> NumberAt(const PgResult& rows, int row, int column) {
  if (rows.IsNull(row, column)) return std::nullopt;
  const std::string text = rows.Text(row, column);
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{}) return std::nullopt;
  return number;
}

// Same order as ReadingAt's indexes 0 to 7.
constexpr std::string_view kReadingColumns =
    R"("itemId", time, "priceText", "salesText", sales, reviews, favs, gone)";

// gone is stored as integer 0 or 1, so only the text "1" counts as gone; each count keeps NULL as
// nullopt.
ItemReading ReadingAt(const PgResult& rows, int row) {
  ItemReading reading;
  reading.item_id = rows.Text(row, 0);
  reading.time = rows.Text(row, 1);
  reading.price_text = rows.Text(row, 2);
  reading.sales_text = rows.Text(row, 3);
  reading.sales = NumberAt<double>(rows, row, 4);
  reading.reviews = NumberAt<std::int64_t>(rows, row, 5);
  reading.favs = NumberAt<std::int64_t>(rows, row, 6);
  reading.gone = rows.Text(row, 7) == "1";
  return reading;
}

// Adds the reading unless the item's newest one has the same values (AppendItemReading's rule);
// one at the same time as a stored one replaces it.
bool AppendReading(const PgConnection::Runner& run, const ItemReading& reading) {
  const std::optional<std::string> sales = NumberText(reading.sales);
  const std::optional<std::string> reviews = NumberText(reading.reviews);
  const std::optional<std::string> favs = NumberText(reading.favs);
  // Array order is $1 to $8 in the statement; $8 goes in as "1" or "0" and is cast to integer
  // there.
  const PgValue values[] = {reading.item_id,
                            reading.time,
                            reading.price_text,
                            reading.sales_text,
                            sales ? PgValue(*sales) : std::nullopt,
                            reviews ? PgValue(*reviews) : std::nullopt,
                            favs ? PgValue(*favs) : std::nullopt,
                            reading.gone ? "1" : "0"};
  // The SELECT yields a row only when the item's newest reading differs in price text, sales text,
  // reviews, favs or gone; numeric sales is not compared. IS NOT DISTINCT FROM makes NULL match
  // NULL. Example: newest is "9.9", "100+", 5, 3, 0; the same values later add nothing (still Ok),
  // reviews 6 adds a row.
  return run(R"(INSERT INTO qinghe_item_history
                  ("itemId", time, "priceText", "salesText", sales, reviews, favs, gone)
                SELECT $1, $2, $3, $4, $5::double precision, $6::bigint, $7::bigint, $8::integer
                WHERE NOT EXISTS (
                  SELECT 1 FROM (SELECT "priceText", "salesText", reviews, favs, gone
                                 FROM qinghe_item_history WHERE "itemId" = $1
                                 ORDER BY time DESC LIMIT 1) AS newest
                  WHERE newest."priceText" IS NOT DISTINCT FROM $3::text
                    AND newest."salesText" IS NOT DISTINCT FROM $4::text
                    AND newest.reviews IS NOT DISTINCT FROM $6::bigint
                    AND newest.favs IS NOT DISTINCT FROM $7::bigint
                    AND newest.gone = $8::integer)
                ON CONFLICT ("itemId", time) DO UPDATE SET "priceText" = excluded."priceText",
                  "salesText" = excluded."salesText", sales = excluded.sales,
                  reviews = excluded.reviews, favs = excluded.favs, gone = excluded.gone)",
             values)
      .Ok();
}

// "$first, $first+1, …" for `count` values.
std::string Placeholders(std::size_t first, std::size_t count) {
  // E.g. first 3, count 2 gives "$3, $4"; count 0 gives an empty string.
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += ", ";
    list += "$" + std::to_string(first + i);
  }
  return list;
}

// Ids bound per statement where a list of them goes into one IN (…).
constexpr std::size_t kIdsPerStatement = 1000;

}  // namespace

// Returns nullptr when connecting or migrating fails; both steps fill `error` themselves.
std::shared_ptr<PostgresStore> PostgresStore::Open(std::string_view url, std::string* error,
                                                   std::stop_token stop) {
  auto connection = PgConnection::Connect(url, error, std::move(stop));
  if (!connection || !MigratePgSchema(*connection, error)) return nullptr;
  return std::make_shared<PostgresStore>(std::move(connection));
}

// claim_prefix_ is 64 random bits as 16 hex digits, unique per store so ClaimDueShops' marks from
// different processes do not collide.
PostgresStore::PostgresStore(std::unique_ptr<PgConnection> connection)
    : connection_(std::move(connection)), claim_prefix_([] {
        // Each draw is an unsigned int; the first is shifted into the high 32 bits and OR-ed with
        // the second.
        std::random_device source;
        const std::uint64_t high = source();
        const std::uint64_t low = source();
        // 16 hex digits plus the terminating NUL fit in 20 chars.
        char text[20];
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>((high << 32U) | low));
        return std::string(text);
      }()) {}

// Defined here, where pg_connection.h gives the full PgConnection type that deleting connection_
// needs.
PostgresStore::~PostgresStore() = default;

// The new shop gets zdxz "是" so ClaimDueShops will consider it; sxtime is left out of the insert,
// and the record's empty last field is never bound.
bool PostgresStore::InsertShop(std::string_view name, std::string_view area,
                               std::string_view total_sold, std::string_view id,
                               std::string_view logo, std::string_view now) {
  const ShopRecord shop{std::string(name),
                        std::string(area),
                        std::string(total_sold),
                        std::string(id),
                        std::string(logo),
                        std::string(now),
                        "是",
                        ""};
  return connection_
      ->Run(R"(INSERT INTO dpjk_dp ("name", "area", "totalSold", "id", "logo", "time", "zdxz")
               VALUES ($1, $2, $3, $4, $5, $6, $7))",
            {shop.name, shop.area, shop.total_sold, shop.id, shop.logo, shop.added_at,
             shop.auto_update})
      .Ok();
}

// Only the first row for the id, by qinghe_row, is stamped; the walked row is written only when a
// row was stamped. A count of "1" means kMarked, "0" (no such shop) kNotWritten, and a failed
// statement kTableNotOpen.
MarkShopResult PostgresStore::MarkShopRefreshed(std::string_view shop_id, std::string_view now) {
  // Beside the stamp as the walking machine's clock gives it, the server's time of the walk:
  // that one decides when the shop is due again (ClaimDueShops).
  const PgResult written = connection_->Run(
      R"(WITH stamped AS (
           UPDATE dpjk_dp SET "sxtime" = $2 WHERE qinghe_row =
             (SELECT qinghe_row FROM dpjk_dp WHERE "id" = $1 ORDER BY qinghe_row LIMIT 1)
           RETURNING "id"),
         walked AS (
           INSERT INTO qinghe_shop_walked (id, walked_at) SELECT "id", now() FROM stamped
           ON CONFLICT (id) DO UPDATE SET walked_at = excluded.walked_at)
         SELECT count(*) FROM stamped)",
      {shop_id, now});
  if (!written.Ok()) return MarkShopResult::kTableNotOpen;
  return written.Text(0, 0) == "1" ? MarkShopResult::kMarked : MarkShopResult::kNotWritten;
}

std::optional<std::string> PostgresStore::ShopRefreshTime(std::string_view shop_id,
                                                          std::string_view ten_days_ago) {
  // Reads the same first row by qinghe_row that MarkShopRefreshed stamps.
  return RefreshTimeOf(
      connection_->Run(
          R"(SELECT "sxtime" FROM dpjk_dp WHERE "id" = $1 ORDER BY qinghe_row LIMIT 1)", {shop_id}),
      ten_days_ago);
}

// Arguments come value first, then shop id; true only when exactly one row changed, so an unknown
// id gives false.
bool PostgresStore::SetShopAutoUpdate(std::string_view value, std::string_view shop_id) {
  return connection_
             ->Run(R"(UPDATE dpjk_dp SET "zdxz" = $1 WHERE qinghe_row =
                        (SELECT qinghe_row FROM dpjk_dp WHERE "id" = $2
                         ORDER BY qinghe_row LIMIT 1))",
                   {value, shop_id})
             .Affected() == 1;
}

bool PostgresStore::DeleteShopRecord(std::string_view shop_id) {
  // Removes every row with this id, unlike the setters, which touch only the first; true even when
  // none matched.
  return connection_->Run(R"(DELETE FROM dpjk_dp WHERE "id" = $1)", {shop_id}).Ok();
}

std::optional<std::string> PostgresStore::ShopAutoUpdate(std::string_view shop_id) {
  const PgResult rows = connection_->Run(
      R"(SELECT "zdxz" FROM dpjk_dp WHERE "id" = $1 ORDER BY qinghe_row LIMIT 1)", {shop_id});
  // nullopt only when no row came back; a present but empty value is returned as "".
  if (rows.Rows() == 0) return std::nullopt;
  return rows.Text(0, 0);
}

std::optional<std::vector<ShopRecord>> PostgresStore::ReadShopList(std::string* error) {
  const PgResult rows =
      connection_->Run(Sql({"SELECT ", kShopColumns, " FROM dpjk_dp d ORDER BY d.qinghe_row"}));
  // The error names the table before the server's text.
  if (!rows.Ok()) {
    if (error != nullptr) *error = "dpjk_dp: " + rows.Error();
    return std::nullopt;
  }
  std::vector<ShopRecord> shops;
  shops.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) shops.push_back(ShopAt(rows, r));
  return shops;
}

bool PostgresStore::ItemExists(std::string_view item_id) {
  return connection_->Run(R"(SELECT 1 FROM dpjk_cp WHERE "itemId" = $1)", {item_id}).Rows() > 0;
}

// Writes only the listing columns; price text and counts arrive later through StoreItemDetails.
// False only when the insert failed and the item is still not there.
bool PostgresStore::InsertItem(const ItemRecord& item) {
  return connection_
             ->Run(
                 R"(INSERT INTO dpjk_cp ("itemId", "itemPic", "name", "id", "title", "time", "sjtime",
                                     "price", "tjtime")
               VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9))",
                 {item.item_id, item.picture_url, item.shop_name, item.seller_id, item.title,
                  item.listed_at, item.listed_date, item.price, item.stored_at})
             .Ok() ||
         // Another run may have stored the same item since this one looked: stored either way.
         ItemExists(item.item_id);
}

std::optional<std::string> PostgresStore::ItemRefreshTime(std::string_view item_id,
                                                          std::string_view ten_days_ago) {
  return RefreshTimeOf(
      connection_->Run(R"(SELECT "sxtime" FROM dpjk_cp WHERE "itemId" = $1)", {item_id}),
      ten_days_ago);
}

bool PostgresStore::StoreItemDetails(std::string_view item_id, std::string_view price_text,
                                     std::string_view vague_sell_count,
                                     std::string_view total_count, std::string_view favcount,
                                     std::string_view now) {
  // Both steps share one transaction; the reading is appended only when the update changed exactly
  // one row, and the result is true only when both succeed.
  return connection_->InTransaction([&](const PgConnection::Runner& run) {
    // Item id goes last as $6, matching the WHERE clause.
    const PgValue values[] = {price_text, vague_sell_count, total_count, favcount, now, item_id};
    return run(R"(UPDATE dpjk_cp SET "priceText" = $1, "vagueSellCount" = $2,
                    "totalCount" = $3, "favcount" = $4, "sxtime" = $5 WHERE "itemId" = $6)",
               values)
                   .Affected() == 1 &&
           AppendReading(run, ReadingOfDetails(item_id, price_text, vague_sell_count, total_count,
                                               favcount, now));
  });
}

std::vector<std::string> PostgresStore::ItemsDueForDetails(std::string_view shop_id,
                                                           std::string_view day_ago,
                                                           std::string_view week_ago) {
  const PgResult rows = connection_->Run(
      R"(SELECT "itemId", "tjtime", "sxtime" FROM dpjk_cp WHERE "id" = $1 ORDER BY qinghe_row)",
      {shop_id});
  std::vector<std::string> due;
  for (int r = 0; r < rows.Rows(); ++r) {
    // Due-ness is decided here in C++ by IsDueForDetails from each row's stored and refreshed
    // texts, not in SQL.
    if (IsDueForDetails(rows.Text(r, 1), rows.Text(r, 2), day_ago, week_ago)) {
      due.push_back(rows.Text(r, 0));
    }
  }
  return due;
}

std::string PostgresStore::ItemStoredTime(std::string_view item_id) {
  const PgResult rows = connection_->Run(
      R"(SELECT "tjtime" FROM dpjk_cp WHERE "itemId" = $1 ORDER BY qinghe_row LIMIT 1)", {item_id});
  // Empty when the item has no row.
  return rows.Rows() > 0 ? rows.Text(0, 0) : std::string();
}

std::optional<ItemRecord> PostgresStore::FindItem(std::string_view item_id) {
  const PgResult rows = connection_->Run(
      Sql({"SELECT ", kItemColumns, R"( FROM dpjk_cp WHERE "itemId" = $1)"}), {item_id});
  // nullopt when no item has this id.
  if (rows.Rows() == 0) return std::nullopt;
  return ItemAt(rows, 0);
}

std::optional<std::vector<std::int64_t>> PostgresStore::CountItemsInRanges(
    std::string_view shop_id, const std::vector<ItemTimeRange>& ranges) {
  // One statement, one pass over the shop's index entries, however many ranges: a round trip
  // to the server costs more than counting a shop's items. A baseline item's time is only when
  // it was first seen, so the ranges with bounds leave it out.
  std::string sql = "SELECT ";
  std::vector<PgValue> values = {shop_id};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) sql += ", ";
    if (ranges[i].lower.empty() && ranges[i].upper.empty()) {
      sql += "count(*)";
      continue;
    }
    // Each bounded range appends two values, so its placeholders are the new last two; e.g. ranges
    // [unbounded, {L, U}] give values [shop, L, U] and the second column filters with $2 and $3. A
    // range with only one side set binds "" for the other.
    values.emplace_back(ranges[i].lower);
    values.emplace_back(ranges[i].upper);
    sql += R"(count(*) FILTER (WHERE c."time" >= $)" + std::to_string(values.size() - 1) +
           R"( AND c."time" <= $)" + std::to_string(values.size()) + R"( AND b."itemId" IS NULL))";
  }
  sql += R"( FROM dpjk_cp c LEFT JOIN qinghe_item_baseline b ON b."itemId" = c."itemId"
             WHERE c."id" = $1)";
  // No ranges would leave "SELECT  FROM …", so answer with no counts and no query.
  if (ranges.empty()) return std::vector<std::int64_t>{};
  const PgResult rows = connection_->Run(sql, values);
  // An aggregate always returns one row on success, so no row means the statement failed.
  if (rows.Rows() == 0) return std::nullopt;
  std::vector<std::int64_t> counts;
  counts.reserve(ranges.size());
  for (int c = 0; c < static_cast<int>(ranges.size()); ++c) {
    // Column c holds the count for ranges[c].
    counts.push_back(std::strtoll(rows.Text(0, c).c_str(), nullptr, 10));
  }
  return counts;
}

bool PostgresStore::ForEachItemInRange(std::string_view lower, std::string_view upper,
                                       std::string_view shop_id,
                                       const std::function<bool(const ItemRecord&)>& on_row,
                                       std::string* error) {
  // Read whole before the first call: `on_row` may itself use the store.
  const PgResult rows =
      shop_id.empty() ? connection_->Run(Sql({"SELECT ", kItemColumns,
                                              R"( FROM dpjk_cp WHERE "time" >= $1 AND "time" <= $2
                                      ORDER BY qinghe_row)"}),
                                         {lower, upper})
                      : connection_->Run(Sql({"SELECT ", kItemColumns,
                                              R"( FROM dpjk_cp WHERE "time" >= $1 AND "time" <= $2
                                      AND "id" = $3 ORDER BY qinghe_row)"}),
                                         {lower, upper, shop_id});
  if (!rows.Ok()) {
    if (error != nullptr) *error = "dpjk_cp: " + rows.Error();
    return false;
  }
  for (int r = 0; r < rows.Rows(); ++r) {
    // A false from on_row stops the walk; the method still returns true.
    if (!on_row(ItemAt(rows, r))) break;
  }
  return true;
}

std::optional<std::vector<ItemRecord>> PostgresStore::ItemsInRows(std::int64_t after_row,
                                                                  std::int64_t upto_row) {
  // Half-open row range: after 100, upto 150 gives rows 101 to 150 in row order, so LastItemRow
  // can bound the next batch.
  return ItemsOf(connection_->Run(
      Sql({"SELECT ", kItemColumns,
           R"( FROM dpjk_cp WHERE qinghe_row > $1::bigint AND qinghe_row <= $2::bigint
               ORDER BY qinghe_row)"}),
      {std::to_string(after_row), std::to_string(upto_row)}));
}

std::optional<std::int64_t> PostgresStore::LastItemRow() {
  // coalesce makes an empty table read 0, so 0 means no items rather than failure.
  const PgResult rows = connection_->Run("SELECT coalesce(max(qinghe_row), 0) FROM dpjk_cp");
  if (rows.Rows() == 0) return std::nullopt;
  return NumberAt<std::int64_t>(rows, 0, 0);
}

std::optional<std::vector<ItemRecord>> PostgresStore::ItemsStoredBetween(std::string_view from,
                                                                         std::string_view to) {
  // Both bounds are inclusive and compared as text on "tjtime".
  return ItemsOf(connection_->Run(
      Sql({"SELECT ", kItemColumns,
           R"( FROM dpjk_cp WHERE "tjtime" >= $1 AND "tjtime" <= $2 ORDER BY qinghe_row)"}),
      {from, to}));
}

std::vector<ItemReading> PostgresStore::ReadingsNewestFirst(std::span<const std::string> item_ids) {
  std::vector<ItemReading> readings;
  // Ids go in batches of kIdsPerStatement: 2500 ids run as 1000, 1000 and 500; each batch is
  // ordered by id then newest time, and batches are appended in turn.
  for (std::size_t at = 0; at < item_ids.size(); at += kIdsPerStatement) {
    const std::span<const std::string> ids =
        item_ids.subspan(at, std::min(kIdsPerStatement, item_ids.size() - at));
    const std::vector<PgValue> values(ids.begin(), ids.end());
    const PgResult rows = connection_->Run(
        Sql({"SELECT ", kReadingColumns, R"( FROM qinghe_item_history WHERE "itemId" IN ()",
             Placeholders(1, ids.size()), R"() ORDER BY "itemId", time DESC)"}),
        values);
    for (int r = 0; r < rows.Rows(); ++r) readings.push_back(ReadingAt(rows, r));
  }
  return readings;
}

std::vector<ItemReading> PostgresStore::ItemHistory(std::string_view item_id) {
  const std::string id(item_id);
  // With one id the rows are newest first, so reversing gives oldest first.
  std::vector<ItemReading> readings = ReadingsNewestFirst(std::span(&id, 1));
  std::reverse(readings.begin(), readings.end());
  return readings;
}

std::unordered_map<std::string, ItemTrend> PostgresStore::ItemTrends(
    std::span<const std::string> item_ids) {
  // Relies on each item's readings arriving together and newest first, as ReadingsNewestFirst
  // returns them.
  return TrendsOfReadings(ReadingsNewestFirst(item_ids));
}

std::vector<HotItem> PostgresStore::HotNewItems(const HotItemQuery& query) {
  // A zero limit answers empty without querying.
  if (query.limit == 0) return {};
  return RankHotItems(HotItemCandidates(query), query.limit);
}

std::vector<HotItem> PostgresStore::HotItemCandidates(const HotItemQuery& query) {
  // The column of the ranked count; a name of this file, chosen by the metric.
  const std::string_view count = query.metric == GainMetric::kSales     ? "sales"
                                 : query.metric == GainMetric::kReviews ? "reviews::float8"
                                                                        : "favs::float8";
  // $1 and $2 bound the first reading's time; shop ids follow from $3.
  std::vector<PgValue> values = {query.first_seen_from, query.first_seen_to};
  for (const std::string& shop_id : query.shop_ids) values.emplace_back(shop_id);
  // E.g. two shops give ` AND c."id" IN ($3, $4)`; with it, items lacking a dpjk_cp row drop out
  // despite the LEFT JOIN.
  const std::string of_shops =
      query.shop_ids.empty() ? std::string()
                             : R"( AND c."id" IN ()" + Placeholders(3, query.shop_ids.size()) + ")";
  // Per item its first reading and its newest reading on sale, each found from the key.
  const PgResult rows = connection_->Run(
      Sql({R"(WITH first AS (
                SELECT DISTINCT ON ("itemId") "itemId", time, )",
           count, R"( AS n FROM qinghe_item_history ORDER BY "itemId", time),
              newest AS (
                SELECT DISTINCT ON ("itemId") "itemId", time, "priceText", )",
           count, R"( AS n FROM qinghe_item_history WHERE gone = 0 ORDER BY "itemId", time DESC)
            SELECT f."itemId", f.time, n.time, n.n - f.n, n."priceText",
                   c."title", c."name", c."id", c."itemPic"
            FROM first f JOIN newest n ON n."itemId" = f."itemId"
              LEFT JOIN dpjk_cp c ON c."itemId" = f."itemId"
            WHERE f.time >= $1 AND f.time <= $2 AND f.n IS NOT NULL AND n.n IS NOT NULL)",
           of_shops}),
      values);
  std::vector<HotItem> items;
  items.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) {
    HotItem item;
    item.item_id = rows.Text(r, 0);
    item.first_seen = rows.Text(r, 1);
    item.last_read = rows.Text(r, 2);
    // A NULL difference counts as 0 gain.
    item.gain = NumberAt<double>(rows, r, 3).value_or(0);
    item.price_text = rows.Text(r, 4);
    item.title = rows.Text(r, 5);
    item.shop_name = rows.Text(r, 6);
    item.shop_id = rows.Text(r, 7);
    item.picture = rows.Text(r, 8);
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<std::string> PostgresStore::ReadSetting(std::string_view key) {
  const PgResult rows = connection_->Run("SELECT value FROM qinghe_settings WHERE key = $1", {key});
  // nullopt when the key has no row.
  if (rows.Rows() == 0) return std::nullopt;
  return rows.Text(0, 0);
}

bool PostgresStore::WriteSetting(std::string_view key, std::string_view value) {
  // Upsert: an existing key has its value replaced.
  return connection_
      ->Run(R"(INSERT INTO qinghe_settings (key, value) VALUES ($1, $2)
               ON CONFLICT (key) DO UPDATE SET value = excluded.value)",
            {key, value})
      .Ok();
}

bool PostgresStore::MarkItemGone(std::string_view item_id, std::string_view reason,
                                 std::string_view now) {
  // Writing the gone mark and appending its reading share one transaction; any failed step makes
  // the whole call false.
  return connection_->InTransaction([&](const PgConnection::Runner& run) {
    const PgValue mark[] = {item_id, now, reason};
    if (!run(R"(INSERT INTO qinghe_item_state ("itemId", gone, gone_time, reason)
                VALUES ($1, 1, $2, $3)
                ON CONFLICT ("itemId") DO UPDATE SET gone = 1, gone_time = excluded.gone_time,
                  reason = excluded.reason)",
             mark)
             .Ok()) {
      return false;
    }
    const PgValue id[] = {item_id};
    const PgResult newest = run(Sql({"SELECT ", kReadingColumns,
                                     R"( FROM qinghe_item_history WHERE "itemId" = $1
                                        ORDER BY time DESC LIMIT 1)"}),
                                id);
    if (!newest.Ok()) return false;
    std::optional<ItemReading> last;
    std::optional<ItemRecord> item;
    // The gone reading is built from the newest reading when one exists, otherwise from the stored
    // item, and from neither when the item has no row either.
    if (newest.Rows() > 0) {
      last = ReadingAt(newest, 0);
    } else {
      const PgResult stored =
          run(Sql({"SELECT ", kItemColumns, R"( FROM dpjk_cp WHERE "itemId" = $1)"}), id);
      if (!stored.Ok()) return false;
      if (stored.Rows() > 0) item = ItemAt(stored, 0);
    }
    return AppendReading(run, GoneReading(item_id, now, last, item));
  });
}

bool PostgresStore::IsItemGone(std::string_view item_id) {
  // An item whose state row has gone other than 1 counts as not gone.
  return connection_
             ->Run(R"(SELECT 1 FROM qinghe_item_state WHERE "itemId" = $1 AND gone = 1)", {item_id})
             .Rows() > 0;
}

std::unordered_set<std::string> PostgresStore::GoneItemIds() {
  const PgResult rows =
      connection_->Run(R"(SELECT "itemId" FROM qinghe_item_state WHERE gone = 1)");
  std::unordered_set<std::string> ids;
  for (int r = 0; r < rows.Rows(); ++r) ids.insert(rows.Text(r, 0));
  return ids;
}

std::optional<std::vector<ShopRecord>> PostgresStore::ClaimDueShops(const ShopClaim& claim) {
  // The due shops are locked while the claim runs, skipping those another claim has locked, so
  // two claims at the same moment never pick the same shop. The lease outlives the statement: a
  // lease row taken meanwhile by another claim is live, so the conditional upsert leaves it and
  // the shop is not returned; a lease whose time ran out (its worker was killed) is taken over.
  // Every time is the server's (now()), never the worker's.
  //
  // The statement may reach the server twice (its answer lost with the connection, then sent
  // again): the leases carry this claim's mark, so the second run finds the shops the first one
  // took, in front of any others, and returns them again instead of nothing.
  const std::string mark = claim_prefix_ + "-" + std::to_string(++claims_);
  // $1 owner, $2 due_before, $3 due_seconds, $4 limit, $5 lease_seconds, $6 mark. A shop is due
  // when zdxz is '是' and it has no sxtime, was walked at least due_seconds ago by the server's
  // clock, or has no walked row and an sxtime no later than due_before. Never-refreshed shops come
  // first; DISTINCT handles duplicate id rows in dpjk_dp, and the final DISTINCT ON returns each
  // shop's first row.
  const PgResult rows =
      connection_->Run(Sql({R"(WITH due AS (
                SELECT d."id" FROM dpjk_dp d LEFT JOIN qinghe_shop_walked w ON w.id = d."id"
                WHERE d."zdxz" = '是'
                  AND (d."sxtime" IS NULL
                       OR w.walked_at <= now() - make_interval(secs => $3::integer)
                       OR (w.walked_at IS NULL AND d."sxtime" <= $2))
                  AND NOT EXISTS (SELECT 1 FROM qinghe_shop_lease l
                                  WHERE l.id = d."id" AND l.until > now()
                                    AND l.claim IS DISTINCT FROM $6)
                ORDER BY EXISTS (SELECT 1 FROM qinghe_shop_lease l
                                 WHERE l.id = d."id" AND l.claim = $6) DESC,
                         d."sxtime" NULLS FIRST, d.qinghe_row
                LIMIT $4::integer
                FOR UPDATE OF d SKIP LOCKED),
              claimed AS (
                INSERT INTO qinghe_shop_lease (id, owner, until, claim)
                SELECT DISTINCT "id", $1, now() + make_interval(secs => $5::integer), $6 FROM due
                ON CONFLICT (id) DO UPDATE SET owner = excluded.owner, until = excluded.until,
                  claim = excluded.claim
                  WHERE qinghe_shop_lease.until <= now()
                     OR qinghe_shop_lease.claim = excluded.claim
                RETURNING id)
            SELECT DISTINCT ON (d."id") )",
                            kShopColumns, R"( FROM claimed c JOIN dpjk_dp d ON d."id" = c.id
            ORDER BY d."id", d.qinghe_row)"}),
                       {claim.owner, claim.due_before, std::to_string(claim.due_seconds),
                        std::to_string(claim.limit), std::to_string(claim.lease_seconds), mark});
  // A failed statement gives nullopt, unlike an empty list when nothing was due.
  if (!rows.Ok()) return std::nullopt;
  std::vector<ShopRecord> shops;
  shops.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) shops.push_back(ShopAt(rows, r));
  return shops;
}

bool PostgresStore::RenewShopLease(std::string_view owner, std::string_view shop_id,
                                   int lease_seconds) {
  // Extends only a lease this owner still holds; once another claim has taken over an expired
  // lease, the owner differs and the result is false.
  return connection_
             ->Run(
                 R"(UPDATE qinghe_shop_lease SET until = now() + make_interval(secs => $3::integer)
                      WHERE id = $1 AND owner = $2)",
                 {shop_id, owner, std::to_string(lease_seconds)})
             .Affected() == 1;
}

bool PostgresStore::ReleaseShopLeases(std::string_view owner, std::string_view shop_id) {
  // An empty shop id releases every lease this owner holds.
  if (shop_id.empty()) {
    return connection_->Run("DELETE FROM qinghe_shop_lease WHERE owner = $1", {owner}).Ok();
  }
  return connection_
      ->Run("DELETE FROM qinghe_shop_lease WHERE owner = $1 AND id = $2", {owner, shop_id})
      .Ok();
}

}  // namespace qinghe
