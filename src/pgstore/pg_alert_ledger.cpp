// The alert ledger on the server (store/alert_ledger.h): the same rules as on sj.db, with the
// server's clock for claims and back-offs, and the item order of qinghe_row.
#include <string>
#include <vector>

#include "pgstore/pg_connection.h"
#include "pgstore/postgres_store.h"

namespace qinghe {
namespace {

// The column order matches the indexes 0 to 13 that ItemsOf reads.
constexpr std::string_view kItemColumns =
    R"("itemId", "itemPic", "name", "id", "title", "time", "sjtime", "price", "tjtime",
       "priceText", "vagueSellCount", "totalCount", "favcount", "sxtime")";

std::vector<ItemRecord> ItemsOf(const PgResult& rows) {
  std::vector<ItemRecord> items;
  items.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) {
    ItemRecord item;
    item.item_id = rows.Text(r, 0);
    item.picture_url = rows.Text(r, 1);
    item.shop_name = rows.Text(r, 2);
    item.seller_id = rows.Text(r, 3);
    item.title = rows.Text(r, 4);
    item.listed_at = rows.Text(r, 5);
    item.listed_date = rows.Text(r, 6);
    item.price = rows.Text(r, 7);
    item.stored_at = rows.Text(r, 8);
    item.promotion_price = rows.Text(r, 9);
    item.sales_text = rows.Text(r, 10);
    item.review_count = rows.Text(r, 11);
    item.favourite_count = rows.Text(r, 12);
    item.refreshed_at = rows.Text(r, 13);
    items.push_back(std::move(item));
  }
  return items;
}

std::int64_t NumberAt(const PgResult& rows, int row, int column) {
  const std::string text = rows.Text(row, column);
  // Empty text counts as 0; strtoll stops at the first non-digit.
  return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

// Runs statements inside PgConnection::InTransaction, keeping the first failure's reason.
class Steps {
 public:
  explicit Steps(const PgConnection::Runner& run) : run_(run) {}

  // On failure it returns nothing and keeps only the first error, so failures later in the same
  // transaction do not hide the cause.
  std::optional<PgResult> operator()(std::string_view sql, std::initializer_list<PgValue> values) {
    const std::vector<PgValue> bound(values);
    PgResult result = run_(sql, bound);
    if (!result.Ok()) {
      if (error_.empty()) error_ = result.Error();
      return std::nullopt;
    }
    return result;
  }
  const std::string& Error() const { return error_; }

 private:
  // Held by reference, so a Steps object must not outlive the InTransaction callback that supplied
  // the runner.
  const PgConnection::Runner& run_;
  std::string error_;
};

// Before reading where the item order ends: every insert into dpjk_cp still open is waited for
// (and new ones wait for this transaction), so no row below that end can still appear.
constexpr std::string_view kSettleItemOrder = "LOCK TABLE dpjk_cp IN SHARE MODE";
// coalesce makes an empty table end at row 0.
constexpr std::string_view kLastRow = "SELECT coalesce(max(qinghe_row), 0) FROM dpjk_cp";
constexpr std::string_view kNotBaseline =
    R"( AND NOT EXISTS (SELECT 1 FROM qinghe_item_baseline b WHERE b."itemId" = dpjk_cp."itemId"))";

// The items of `where` in item order, the baseline items left out (no news, never alerted).
std::string ItemsSql(std::string_view where) {
  std::string sql = "SELECT ";
  sql += kItemColumns;
  sql += " FROM dpjk_cp WHERE ";
  sql += where;
  sql += kNotBaseline;
  sql += " ORDER BY qinghe_row";
  return sql;
}

std::string Trouble(const std::string& error) {
  return error.empty() ? std::string("数据库拒绝了事务") : error;
}

}  // namespace

bool PostgresStore::StartAlertChannels(const std::vector<std::string>& channels,
                                       std::string* error) {
  // With no channels there is nothing to seed, and no transaction is opened.
  if (channels.empty()) return true;
  std::string failure;
  const bool done = connection_->InTransaction([&](const PgConnection::Runner& run) {
    Steps step(run);
    if (!step(kSettleItemOrder, {})) {
      failure = step.Error();
      return false;
    }
    const auto last = step(kLastRow, {});
    if (!last) {
      failure = step.Error();
      return false;
    }
    // The end is kept as text and cast to bigint in the insert.
    const std::string at = last->Text(0, 0);
    for (const std::string& channel : channels) {
      // DO NOTHING leaves channels that already exist at their position. A new channel starts at
      // the current end, so items stored before it was set up are never alerted to it.
      if (!step(R"(INSERT INTO qinghe_alert_ledger (channel, alerted_upto, time)
                   VALUES ($1, $2::bigint, now()) ON CONFLICT (channel) DO NOTHING)",
                {channel, at})) {
        failure = step.Error();
        return false;
      }
    }
    return true;
  });
  if (!done && error != nullptr) *error = Trouble(failure);
  return done;
}

AlertClaim PostgresStore::ClaimAlertBatch(const AlertClaimRequest& request) {
  AlertClaim claim;
  std::string failure;
  const bool committed = connection_->InTransaction([&](const PgConnection::Runner& run) {
    Steps step(run);
    if (!step(kSettleItemOrder, {})) return false;
    const auto last = step(kLastRow, {});
    // FOR UPDATE serialises claimers of the same channel. Columns: 0 alerted_upto, 1 batch_upto, 2
    // parts_done, 3 live lease held, 4 failures, 5 back-off pending, 6 back-off seconds left
    // rounded up, 7 last_error.
    const auto row = step(
        R"(SELECT alerted_upto, batch_upto, parts_done, claim IS NOT NULL AND claim_until > now(),
                       failures, next_try > now(),
                       greatest(0, ceil(extract(epoch FROM next_try - now())))::bigint, last_error
                FROM qinghe_alert_ledger WHERE channel = $1 FOR UPDATE)",
        {request.channel});
    // All three statements run before this check; Steps keeps the first error.
    if (!last || !row) return false;
    // A channel without a ledger row is seeded at the current end and sends nothing this time.
    if (row->Rows() == 0) {
      claim.outcome = AlertClaimOutcome::kNothingNew;
      return step(R"(INSERT INTO qinghe_alert_ledger (channel, alerted_upto, time)
                     VALUES ($1, $2::bigint, now()) ON CONFLICT (channel) DO NOTHING)",
                  {request.channel, last->Text(0, 0)})
          .has_value();
    }
    claim.after_row = NumberAt(*row, 0, 0);
    claim.parts_done = static_cast<int>(NumberAt(*row, 0, 2));
    claim.failures = static_cast<int>(NumberAt(*row, 0, 4));
    claim.last_error = row->Text(0, 7);
    // "t" is PostgreSQL's text form of boolean true. A live lease is checked before back-off.
    if (row->Text(0, 3) == "t") {
      claim.outcome = AlertClaimOutcome::kHeldByOther;
      return true;
    }
    if (claim.failures > 0 && row->Text(0, 5) == "t") {
      claim.outcome = AlertClaimOutcome::kBackingOff;
      claim.retry_in_seconds = NumberAt(*row, 0, 6);
      return true;
    }
    std::int64_t upto = NumberAt(*last, 0, 0);
    // An unfinished batch is resumed with its old end, so a retry covers exactly the rows of the
    // failed try, and parts_done says how much of it already went out.
    if (!row->IsNull(0, 1)) {
      upto = NumberAt(*row, 0, 1);
    } else {
      // OFFSET max_items-1 picks the max_items-th row above after_row, e.g. after_row 100 and
      // max_items 50 give the 50th row above 100, which is 160 when row numbers have gaps.
      const auto nth =
          step(R"(SELECT qinghe_row FROM dpjk_cp WHERE qinghe_row > $1::bigint
                               ORDER BY qinghe_row LIMIT 1 OFFSET $2::bigint)",
               {std::to_string(claim.after_row), std::to_string(request.max_items - 1)});
      if (!nth) return false;
      // With fewer rows than max_items, the batch takes everything up to the current end.
      if (nth->Rows() > 0) upto = NumberAt(*nth, 0, 0);
    }
    if (upto <= claim.after_row) {
      claim.outcome = AlertClaimOutcome::kNothingNew;
      return true;
    }
    // The lease lasts lease_seconds from the server's clock; it ends when the batch is settled or
    // when claim_until passes.
    if (!step(R"(UPDATE qinghe_alert_ledger SET batch_upto = $2::bigint, claim = $3,
                   claim_until = now() + make_interval(secs => $4::integer), time = now()
                 WHERE channel = $1)",
              {request.channel, std::to_string(upto), request.claim,
               std::to_string(request.lease_seconds)})) {
      return false;
    }
    // Baseline items are excluded, so a claimed batch can hold fewer items than the rows it spans,
    // even none.
    const auto items = step(ItemsSql("qinghe_row > $1::bigint AND qinghe_row <= $2::bigint"),
                            {std::to_string(claim.after_row), std::to_string(upto)});
    if (!items) return false;
    claim.outcome = AlertClaimOutcome::kClaimed;
    claim.upto_row = upto;
    claim.items = ItemsOf(*items);
    return true;
  });
  if (!committed) {
    AlertClaim failed;
    failed.outcome = AlertClaimOutcome::kStoreFailed;
    failed.error = Trouble(failure);
    return failed;
  }
  return claim;
}

bool PostgresStore::SettleAlertBatch(const AlertSettle& settle, std::string* error) {
  PgResult changed;
  const std::string parts = std::to_string(settle.parts_done);
  switch (settle.kind) {
    // Progress is recorded while the claim is kept.
    case AlertSettle::Kind::kParts:
      changed = connection_->Run(R"(UPDATE qinghe_alert_ledger SET parts_done = $3::integer
                                    WHERE channel = $1 AND claim = $2 RETURNING 1)",
                                 {settle.channel, settle.claim, parts});
      break;
    case AlertSettle::Kind::kDone:
      // The batch_upto condition makes a done settlement advance the position only once.
      changed = connection_->Run(
          R"(UPDATE qinghe_alert_ledger SET alerted_upto = batch_upto, batch_upto = NULL,
               parts_done = 0, claim = NULL, claim_until = NULL, failures = 0, next_try = NULL,
               last_error = NULL, time = now()
             WHERE channel = $1 AND claim = $2 AND batch_upto IS NOT NULL RETURNING 1)",
          {settle.channel, settle.claim});
      break;
    case AlertSettle::Kind::kFailed:
      // batch_upto is kept, so the next claim retries the same rows from parts_done. next_try
      // drives kBackingOff until it passes.
      changed = connection_->Run(
          R"(UPDATE qinghe_alert_ledger SET parts_done = $3::integer, claim = NULL,
               claim_until = NULL, failures = failures + 1,
               next_try = now() + make_interval(secs => $4::double precision), last_error = $5,
               time = now()
             WHERE channel = $1 AND claim = $2 RETURNING 1)",
          {settle.channel, settle.claim, parts, std::to_string(settle.retry_after_seconds),
           settle.reason});
      break;
  }
  if (!changed.Ok()) {
    if (error != nullptr) *error = Trouble(changed.Error());
    return false;
  }
  // No row matched: this claim no longer holds the ledger row.
  if (changed.Rows() == 0) {
    if (error != nullptr) *error = "发送权已被其他进程接管";
    return false;
  }
  return true;
}

bool PostgresStore::SkipAlertChannel(std::string_view channel, std::string* error) {
  std::string failure;
  const bool done = connection_->InTransaction([&](const PgConnection::Runner& run) {
    Steps step(run);
    // && short-circuits, so the upsert runs only after the lock. greatest never moves the position
    // backwards. The conditional DO UPDATE leaves a channel with a live lease unchanged, and the
    // call still reports success.
    const bool ok = step(kSettleItemOrder, {}) &&
                    step(R"(INSERT INTO qinghe_alert_ledger (channel, alerted_upto, time)
                SELECT $1, coalesce(max(qinghe_row), 0), now() FROM dpjk_cp
                ON CONFLICT (channel) DO UPDATE SET
                  alerted_upto = greatest(qinghe_alert_ledger.alerted_upto, excluded.alerted_upto),
                  batch_upto = NULL, parts_done = 0, failures = 0, next_try = NULL,
                  last_error = NULL
                WHERE qinghe_alert_ledger.claim IS NULL OR qinghe_alert_ledger.claim_until <= now())",
                         {channel});
    failure = step.Error();
    return ok;
  });
  if (!done && error != nullptr) *error = Trouble(failure);
  return done;
}

DigestClaim PostgresStore::ClaimDigest(std::string_view channel, std::string_view day,
                                       std::string_view claim_token, int lease_seconds) {
  DigestClaim claim;
  std::string failure;
  const std::string from = std::string(day) + " 00:00:00";
  const std::string to = std::string(day) + " 23:59:59";
  const bool committed = connection_->InTransaction([&](const PgConnection::Runner& run) {
    Steps step(run);
    if (!step(kSettleItemOrder, {})) return false;
    const auto last = step(kLastRow, {});
    // Columns: 0 state, 1 upto_row, 2 parts_done, 3 live lease held, 4 failures, 5 back-off
    // pending, 6 back-off seconds left rounded up.
    const auto row = step(R"(SELECT state, upto_row, parts_done,
                                    claim IS NOT NULL AND claim_until > now(), failures,
                                    next_try > now(),
                                    greatest(0, ceil(extract(epoch FROM next_try - now())))::bigint
                             FROM qinghe_alert_digest WHERE channel = $1 AND day = $2
                             FOR UPDATE)",
                          {channel, day});
    // The day before is computed by the server, so month and year boundaries come out right.
    const auto day_before = step("SELECT to_char($1::date - 1, 'YYYY-MM-DD')", {day});
    if (!last || !row || !day_before) return false;
    std::int64_t upto = NumberAt(*last, 0, 0);
    const std::string previous = day_before->Text(0, 0);
    if (row->Rows() > 0) {
      // A digest already sent for this day is never sent again.
      if (row->Text(0, 0) == "sent") {
        claim.outcome = AlertClaimOutcome::kNothingNew;
        return true;
      }
      claim.parts_done = static_cast<int>(NumberAt(*row, 0, 2));
      claim.failures = static_cast<int>(NumberAt(*row, 0, 4));
      if (row->Text(0, 3) == "t") {
        claim.outcome = AlertClaimOutcome::kHeldByOther;
        return true;
      }
      if (claim.failures > 0 && row->Text(0, 5) == "t") {
        claim.outcome = AlertClaimOutcome::kBackingOff;
        claim.retry_in_seconds = NumberAt(*row, 0, 6);
        return true;
      }
      // A retried digest reuses the end fixed by its first claim, so it covers the same rows; a
      // first claim fixes the current end.
      if (!row->IsNull(0, 1)) upto = NumberAt(*row, 0, 1);
    }
    // On conflict only the end, claim and lease are set, so state, parts_done and failures carry
    // over from earlier tries.
    if (!step(R"(INSERT INTO qinghe_alert_digest (channel, day, state, upto_row, claim,
                                                 claim_until, time)
                 VALUES ($1, $2, 'sending', $3::bigint, $4,
                         now() + make_interval(secs => $5::integer), now())
                 ON CONFLICT (channel, day) DO UPDATE SET upto_row = excluded.upto_row,
                   claim = excluded.claim, claim_until = excluded.claim_until, time = now())",
              {channel, day, std::to_string(upto), claim_token, std::to_string(lease_seconds)})) {
      return false;
    }
    // Items of the day stored after the fixed end are left out here; they show up as late items in
    // the next day's digest.
    const auto items =
        step(ItemsSql(R"("tjtime" >= $1 AND "tjtime" <= $2 AND qinghe_row <= $3::bigint)"),
             {from, to, std::to_string(upto)});
    const auto before = step(R"(SELECT upto_row FROM qinghe_alert_digest
                                WHERE channel = $1 AND day = $2 AND state = 'sent')",
                             {channel, previous});
    if (!items || !before) return false;
    // Late items are gathered only when yesterday's digest was sent: they are yesterday's items
    // stored after that digest fixed its end, up to today's end.
    if (before->Rows() > 0) {
      const auto late =
          step(ItemsSql(R"("tjtime" >= $1 AND "tjtime" <= $2 AND qinghe_row > $3::bigint
                           AND qinghe_row <= $4::bigint)"),
               {previous + " 00:00:00", previous + " 23:59:59", before->Text(0, 0),
                std::to_string(upto)});
      if (!late) return false;
      claim.late_items = ItemsOf(*late);
    }
    claim.outcome = AlertClaimOutcome::kClaimed;
    claim.upto_row = upto;
    claim.items = ItemsOf(*items);
    return true;
  });
  if (!committed) {
    DigestClaim failed;
    failed.outcome = AlertClaimOutcome::kStoreFailed;
    failed.error = Trouble(failure);
    return failed;
  }
  return claim;
}

bool PostgresStore::SettleDigest(const AlertSettle& settle, std::string* error) {
  PgResult changed;
  const std::string parts = std::to_string(settle.parts_done);
  switch (settle.kind) {
    case AlertSettle::Kind::kParts:
      changed = connection_->Run(R"(UPDATE qinghe_alert_digest SET parts_done = $4::integer
                                    WHERE channel = $1 AND day = $2 AND claim = $3 RETURNING 1)",
                                 {settle.channel, settle.day, settle.claim, parts});
      break;
    case AlertSettle::Kind::kDone:
      changed = connection_->Run(
          R"(UPDATE qinghe_alert_digest SET state = 'sent', claim = NULL, claim_until = NULL,
               next_try = NULL, last_error = NULL, time = now()
             WHERE channel = $1 AND day = $2 AND claim = $3 RETURNING 1)",
          {settle.channel, settle.day, settle.claim});
      break;
    case AlertSettle::Kind::kFailed:
      changed = connection_->Run(
          R"(UPDATE qinghe_alert_digest SET parts_done = $4::integer, claim = NULL,
               claim_until = NULL, failures = failures + 1,
               next_try = now() + make_interval(secs => $5::double precision), last_error = $6,
               time = now()
             WHERE channel = $1 AND day = $2 AND claim = $3 RETURNING 1)",
          {settle.channel, settle.day, settle.claim, parts,
           std::to_string(settle.retry_after_seconds), settle.reason});
      break;
  }
  if (!changed.Ok()) {
    if (error != nullptr) *error = Trouble(changed.Error());
    return false;
  }
  // No row matched: this claim no longer holds the digest row.
  if (changed.Rows() == 0) {
    if (error != nullptr) *error = "发送权已被其他进程接管";
    return false;
  }
  return true;
}

}  // namespace qinghe
