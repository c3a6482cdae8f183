/*
 * Keeps SqliteStore's alert bookkeeping in sj.db. Per channel, a ledger row records how far
 * dpjk_cp's _ROWID_ has been alerted, and a digest row per channel and day records whether that
 * day's summary went out. A sender claims a batch or a digest with a token and a lease inside one
 * write transaction, and gets the items back. Later it settles with progress, done or failed. Each
 * settle UPDATE matches only while its token is still stored, so a sender whose lease was taken
 * over fails to settle. Items listed in qinghe_item_baseline are left out when that table exists.
 */
#include "store/sqlite_store.h"

#include "base/clock.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>

#include "base/date_time.h"
#include "store/local_db.h"
#include "store/record_reader.h"
#include "store/write_transaction.h"

namespace qinghe {
namespace {

// Our own tables; plain types only, so SQLite 3.7 reads them.
constexpr std::string_view kCreateLedger =
    "CREATE TABLE IF NOT EXISTS qinghe_alert_ledger(channel TEXT PRIMARY KEY, "
    "alerted_upto INTEGER NOT NULL, batch_upto INTEGER, parts_done INTEGER NOT NULL DEFAULT 0, "
    "claim TEXT, claim_until TEXT, failures INTEGER NOT NULL DEFAULT 0, next_try TEXT, "
    "last_error TEXT, time TEXT)";
// Keyed by (channel, day). state is 'sending' while claimed and 'sent' once settled done, and
// upto_row caps which dpjk_cp rows belong to the digest.
constexpr std::string_view kCreateDigest =
    "CREATE TABLE IF NOT EXISTS qinghe_alert_digest(channel TEXT NOT NULL, day TEXT NOT NULL, "
    "state TEXT NOT NULL, upto_row INTEGER, parts_done INTEGER NOT NULL DEFAULT 0, claim TEXT, "
    "claim_until TEXT, failures INTEGER NOT NULL DEFAULT 0, next_try TEXT, last_error TEXT, "
    "time TEXT, PRIMARY KEY(channel, day))";

using Row = std::vector<std::optional<std::string>>;

// Statements on sj.db's connection that report SQLite's own reason when they fail.
class Sql {
 public:
  // The connection may be null. Open() is then false, and every Rows call fails with the "not
  // open" message.
  explicit Sql(LocalDb& db) : connection_(db.Connection()) {}

  bool Open() const { return connection_ != nullptr; }

  // The rows are thrown away. True means the statement prepared and stepped to SQLITE_DONE.
  bool Run(std::string_view sql, std::initializer_list<std::string_view> values) {
    return Rows(sql, values).has_value();
  }

  // Buffers the whole answer, with each column as text and NULL as nullopt. Any failed prepare or
  // step drops the rows read so far and keeps SQLite's message in error_.
  std::optional<std::vector<Row>> Rows(std::string_view sql,
                                       std::initializer_list<std::string_view> values) {
    if (!connection_) {
      error_ = "sj.db 未打开";
      return std::nullopt;
    }
    CachedStatement statement = PrepareBound(*connection_, sql, values);
    if (!statement) {
      error_ = sqlite3_errmsg(connection_->Handle());
      return std::nullopt;
    }
    std::vector<Row> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      Row row;
      const int columns = sqlite3_column_count(statement.get());
      for (int c = 0; c < columns; ++c) {
        const unsigned char* text = sqlite3_column_text(statement.get(), c);
        if (text == nullptr) {
          row.emplace_back();
        } else {
          // Built from a C string, so the text ends at its first NUL byte.
          row.emplace_back(reinterpret_cast<const char*>(text));
        }
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      error_ = sqlite3_errmsg(connection_->Handle());
      return std::nullopt;
    }
    return rows;
  }

  // A whole statement's answer read as items (the columns of SELECT *).
  std::optional<std::vector<ItemRecord>> Items(std::string_view sql,
                                               std::initializer_list<std::string_view> values,
                                               LocalDb& db) {
    // Prepares through LocalDb's Query, while errors are read from this object's connection.
    ResultSet rows = db.Query(sql, values);
    if (!rows.IsValid()) {
      error_ = connection_ ? sqlite3_errmsg(connection_->Handle()) : "sj.db 未打开";
      return std::nullopt;
    }
    std::vector<ItemRecord> items;
    while (rows.Next()) items.push_back(ReadItemRecord(rows));
    return items;
  }

  const std::string& Error() const { return error_; }

 private:
  std::shared_ptr<StoreConnection> connection_;
  std::string error_;
};

std::string Text(const std::optional<std::string>& value) {
  return value.value_or(std::string());
}

// A missing or empty value gives 0. strtoll reads leading digits, so "12abc" gives 12, and text
// with no leading number gives 0.
std::int64_t Number(const std::optional<std::string>& value) {
  if (!value || value->empty()) return 0;
  return std::strtoll(value->c_str(), nullptr, 10);
}

std::string Now(const Clock& clock) {
  return FullTimestamp(clock.Now());
}

// Converts seconds to a fraction of a day for AddDays. For example, 300 seconds adds 300/86400 of
// a day, giving five minutes later.
std::string Later(const Clock& clock, std::int64_t seconds) {
  return FullTimestamp(clock.Now().AddDays(static_cast<double>(seconds) / 86400.0));
}

// Seconds from now until the stored time `until` (0 when passed or unreadable).
std::int64_t SecondsUntil(const Clock& clock, const std::string& until) {
  // A time that cannot be parsed or converted gives 0, and so does a time already passed, through
  // the max with 0.
  const std::optional<DateTime> then = DateTime::Parse(until);
  if (!then) return 0;
  const auto a = then->ToUnixSeconds();
  const auto b = clock.Now().ToUnixSeconds();
  if (!a || !b) return 0;
  return std::max<std::int64_t>(0, *a - *b);
}

void SetError(std::string* out, const std::string& text) {
  if (out != nullptr) *out = text;
}

// Both statements are CREATE IF NOT EXISTS, so every entry point can run this first.
bool EnsureTables(Sql& sql) {
  return sql.Run(kCreateLedger, {}) && sql.Run(kCreateDigest, {});
}

// The newest row of dpjk_cp (0 for none).
std::optional<std::int64_t> LastRow(Sql& sql) {
  // coalesce turns an empty dpjk_cp into 0 rather than NULL. If dpjk_cp cannot be read, the
  // statement fails and this gives nullopt.
  const auto rows = sql.Rows("SELECT coalesce(max(_ROWID_), 0) FROM dpjk_cp", {});
  if (!rows || rows->empty()) return std::nullopt;
  return Number(rows->front()[0]);
}

// The condition that leaves out a shop's first-walk items, when sj.db lists any.
std::string NotBaseline(LocalDb& db) {
  // The text is appended to a WHERE clause, so it starts with " AND". It is empty when the
  // baseline table is absent, and then nothing is left out.
  if (!db.HasTable(kItemBaselineTable)) return {};
  return " AND itemId NOT IN (SELECT itemId FROM qinghe_item_baseline)";
}

// INSERT OR IGNORE leaves a known channel's position as it is. A new channel starts at the given
// row, so items stored before it started are never alerted on it.
bool InsertStart(Sql& sql, const Clock& clock, std::string_view channel, std::int64_t at) {
  return sql.Run(
      "INSERT OR IGNORE INTO qinghe_alert_ledger(channel, alerted_upto, time) "
      "VALUES(?, cast(? as integer), ?)",
      {channel, std::to_string(at), Now(clock)});
}

AlertClaim Failed(const std::string& error) {
  AlertClaim claim;
  claim.outcome = AlertClaimOutcome::kStoreFailed;
  // The fallback text is used when SQLite left no message.
  claim.error = error.empty() ? std::string("sj.db 拒绝写入") : error;
  return claim;
}

std::string BusyReason(Sql& sql) {
  // The lock text is used when no statement recorded an error, as when only the begin or commit
  // failed.
  return sql.Error().empty() ? std::string("sj.db 被其他程序锁定") : sql.Error();
}

// Runs `write` in one write transaction on sj.db. False, with `error` set, when the transaction
// cannot begin or commit (another process holds the file) or `write` fails: then its `reason`,
// or SQLite's words when it gave none. A failed write is rolled back whole.
bool InWriteTransaction(LocalDb& db, std::string* error,
                        const std::function<bool(Sql&, std::string& reason)>& write) {
  Sql sql(db);
  WriteTransaction transaction(db);
  if (!transaction.Begun()) {
    SetError(error, BusyReason(sql));
    return false;
  }
  std::string reason;
  if (!write(sql, reason)) {
    SetError(error, reason.empty() ? sql.Error() : reason);
    return false;
  }
  if (!transaction.Commit()) {
    SetError(error, BusyReason(sql));
    return false;
  }
  return true;
}

// Runs the settle's one UPDATE in its own write transaction. The UPDATE returns a row only when
// the claim is still this sender's; none means another process took the batch over.
bool SettleClaim(LocalDb& db, std::string* error,
                 const std::function<std::optional<std::vector<Row>>(Sql&)>& update) {
  // An empty answer means no row matched: the token is no longer stored, or, for kDone, no batch
  // is open. Returning false with a reason makes InWriteTransaction roll back.
  return InWriteTransaction(db, error, [&update](Sql& sql, std::string& reason) {
    const std::optional<std::vector<Row>> changed = update(sql);
    if (!changed) return false;
    if (changed->empty()) {
      reason = "发送权已被其他进程接管";
      return false;
    }
    return true;
  });
}

bool SettleLedger(LocalDb& db, const Clock& clock, const AlertSettle& settle, std::string* error) {
  const std::string parts = std::to_string(settle.parts_done);
  return SettleClaim(db, error, [&](Sql& sql) -> std::optional<std::vector<Row>> {
    switch (settle.kind) {
      // Records how many parts of the batch went out, and keeps the claim.
      case AlertSettle::Kind::kParts:
        return sql.Rows(
            "UPDATE qinghe_alert_ledger SET parts_done=cast(? as integer) "
            "WHERE channel=? AND claim=? RETURNING 1",
            {parts, settle.channel, settle.claim});
      case AlertSettle::Kind::kDone:
        // Moves the position to the end of the batch and clears the claim and all failure state.
        // For example, alerted_upto 100 with batch_upto 150 becomes alerted_upto 150 with no
        // batch.
        return sql.Rows(
            "UPDATE qinghe_alert_ledger SET alerted_upto=batch_upto, batch_upto=NULL, "
            "parts_done=0, claim=NULL, claim_until=NULL, failures=0, next_try=NULL, "
            "last_error=NULL, time=? WHERE channel=? AND claim=? AND batch_upto IS NOT NULL "
            "RETURNING 1",
            {Now(clock), settle.channel, settle.claim});
      case AlertSettle::Kind::kFailed:
        // Gives up the claim but keeps batch_upto, so the next claim resends the same rows from
        // parts_done. failures goes up by one, and next_try is now plus retry_after_seconds.
        return sql.Rows(
            "UPDATE qinghe_alert_ledger SET parts_done=cast(? as integer), claim=NULL, "
            "claim_until=NULL, failures=failures+1, next_try=?, last_error=?, time=? "
            "WHERE channel=? AND claim=? RETURNING 1",
            {parts, Later(clock, settle.retry_after_seconds), settle.reason, Now(clock),
             settle.channel, settle.claim});
    }
    // A kind not handled above gives nullopt, so the settle fails.
    return std::nullopt;
  });
}

bool SettleDigestRow(LocalDb& db, const Clock& clock, const AlertSettle& settle,
                     std::string* error) {
  const std::string parts = std::to_string(settle.parts_done);
  return SettleClaim(db, error, [&](Sql& sql) -> std::optional<std::vector<Row>> {
    switch (settle.kind) {
      case AlertSettle::Kind::kParts:
        return sql.Rows(
            "UPDATE qinghe_alert_digest SET parts_done=cast(? as integer) "
            "WHERE channel=? AND day=? AND claim=? RETURNING 1",
            {parts, settle.channel, settle.day, settle.claim});
      case AlertSettle::Kind::kDone:
        // Marks the day as sent. Unlike the ledger, failures is left as it was.
        return sql.Rows(
            "UPDATE qinghe_alert_digest SET state='sent', claim=NULL, claim_until=NULL, "
            "next_try=NULL, last_error=NULL, time=? WHERE channel=? AND day=? AND claim=? "
            "RETURNING 1",
            {Now(clock), settle.channel, settle.day, settle.claim});
      case AlertSettle::Kind::kFailed:
        // The same back-off as the ledger's kFailed, applied to the digest row for this day.
        return sql.Rows(
            "UPDATE qinghe_alert_digest SET parts_done=cast(? as integer), claim=NULL, "
            "claim_until=NULL, failures=failures+1, next_try=?, last_error=?, time=? "
            "WHERE channel=? AND day=? AND claim=? RETURNING 1",
            {parts, Later(clock, settle.retry_after_seconds), settle.reason, Now(clock),
             settle.channel, settle.day, settle.claim});
    }
    return std::nullopt;
  });
}

// Takes the rows after the position up to and including the batch end. For example, after 100 up
// to 150 gives rows 101 to 150.
constexpr std::string_view kItemsOfRows =
    "SELECT * FROM dpjk_cp WHERE _ROWID_>cast(? as integer) AND _ROWID_<=cast(? as integer)";

}  // namespace

bool SqliteStore::StartAlertChannels(const std::vector<std::string>& channels, std::string* error) {
  const Clock& clock = *clock_;
  // An empty list returns before even the tables are created.
  if (channels.empty()) return true;
  // The tables are created outside the write transaction, in their own statements.
  if (Sql setup(db_); !EnsureTables(setup)) {
    SetError(error, setup.Error());
    return false;
  }
  return InWriteTransaction(db_, error, [&](Sql& sql, std::string& /*reason*/) {
    // All channels start at the same last row. If any insert fails, the transaction is rolled back
    // and no channel is started.
    const std::optional<std::int64_t> last = LastRow(sql);
    if (!last) return false;
    for (const std::string& channel : channels) {
      if (!InsertStart(sql, clock, channel, *last)) return false;
    }
    return true;
  });
}

AlertClaim SqliteStore::ClaimAlertBatch(const AlertClaimRequest& request) {
  const Clock& clock = *clock_;
  Sql sql(db_);
  // The order is: make the tables, begin the write transaction, read the newest row, read the
  // channel's ledger row. The claim is written and the items read in that same transaction.
  if (!EnsureTables(sql)) return Failed(sql.Error());
  WriteTransaction transaction(db_);
  if (!transaction.Begun()) return Failed(BusyReason(sql));
  const std::string now = Now(clock);
  const std::optional<std::int64_t> last = LastRow(sql);
  if (!last) return Failed(sql.Error());
  const auto rows = sql.Rows(
      "SELECT alerted_upto, batch_upto, parts_done, claim, claim_until, failures, next_try, "
      "last_error FROM qinghe_alert_ledger WHERE channel=?",
      {request.channel});
  if (!rows) return Failed(sql.Error());
  AlertClaim claim;
  // A channel seen for the first time is started at the current newest row and reports nothing
  // new, so its first claim never returns older items.
  if (rows->empty()) {
    if (!InsertStart(sql, clock, request.channel, *last) || !transaction.Commit()) {
      return Failed(sql.Error());
    }
    claim.outcome = AlertClaimOutcome::kNothingNew;
    return claim;
  }
  const Row& row = rows->front();
  // The indexes follow the SELECT's column order: 0 alerted_upto, 1 batch_upto, 2 parts_done, 3
  // claim, 4 claim_until, 5 failures, 6 next_try, 7 last_error.
  claim.after_row = Number(row[0]);
  claim.parts_done = static_cast<int>(Number(row[2]));
  claim.failures = static_cast<int>(Number(row[5]));
  claim.last_error = Text(row[7]);
  // A live claim has a token and a claim_until later than now. The times are compared as
  // "yyyy-MM-dd HH:mm:ss" text, which sorts in time order.
  if (!Text(row[3]).empty() && Text(row[4]) > now) {
    claim.outcome = AlertClaimOutcome::kHeldByOther;
    return claim;
  }
  // Back-off holds only while failures is above 0 and next_try is still ahead.
  if (claim.failures > 0 && Text(row[6]) > now) {
    claim.outcome = AlertClaimOutcome::kBackingOff;
    claim.retry_in_seconds = SecondsUntil(clock, Text(row[6]));
    return claim;
  }
  std::int64_t upto = *last;
  // An open batch, left by a failure or an expired lease, is resent with the same end row, so the
  // rows it covers do not grow.
  if (row[1]) {
    upto = Number(row[1]);
  } else {
    // At most max_items rows per batch: the end is the max_items-th row after the position.
    const auto nth = sql.Rows(
        "SELECT _ROWID_ FROM dpjk_cp WHERE _ROWID_>cast(? as integer) ORDER BY _ROWID_ "
        "LIMIT 1 OFFSET cast(? as integer)",
        {std::to_string(claim.after_row), std::to_string(request.max_items - 1)});
    if (!nth) return Failed(sql.Error());
    // For example, with after_row 100 and max_items 50, OFFSET 49 picks the 50th row after 100.
    // With fewer rows left, no row comes back and upto stays at the newest row.
    if (!nth->empty()) upto = Number(nth->front()[0]);
  }
  // Also covers the case of no rows after the position: upto then equals after_row.
  if (upto <= claim.after_row) {
    claim.outcome = AlertClaimOutcome::kNothingNew;
    return claim;
  }
  // The token and lease (now plus lease_seconds) are written before the items are read, in the
  // same transaction.
  if (!sql.Run("UPDATE qinghe_alert_ledger SET batch_upto=cast(? as integer), claim=?, "
               "claim_until=?, time=? WHERE channel=?",
               {std::to_string(upto), request.claim, Later(clock, request.lease_seconds), now,
                request.channel})) {
    return Failed(sql.Error());
  }
  // The batch can come back empty when all its rows are baseline items. The outcome is still
  // kClaimed, so settling advances past them.
  std::optional<std::vector<ItemRecord>> items =
      sql.Items(std::string(kItemsOfRows) + NotBaseline(db_) + " ORDER BY _ROWID_",
                {std::to_string(claim.after_row), std::to_string(upto)}, db_);
  if (!items) return Failed(sql.Error());
  if (!transaction.Commit()) return Failed(BusyReason(sql));
  claim.outcome = AlertClaimOutcome::kClaimed;
  claim.upto_row = upto;
  claim.items = std::move(*items);
  return claim;
}

bool SqliteStore::SettleAlertBatch(const AlertSettle& settle, std::string* error) {
  return SettleLedger(db_, *clock_, settle, error);
}

bool SqliteStore::SkipAlertChannel(std::string_view channel, std::string* error) {
  const Clock& clock = *clock_;
  if (Sql setup(db_); !EnsureTables(setup)) {
    SetError(error, setup.Error());
    return false;
  }
  return InWriteTransaction(db_, error, [&](Sql& sql, std::string& /*reason*/) {
    const std::optional<std::int64_t> last = LastRow(sql);
    // Moves the position to the current newest row, never backwards because of max, and drops any
    // open batch and failure state. This happens only when no claim is live. If a claim is live,
    // the UPDATE matches nothing and the call still returns true.
    return last && InsertStart(sql, clock, channel, *last) &&
           sql.Run(
               "UPDATE qinghe_alert_ledger SET alerted_upto=max(alerted_upto, cast(? as "
               "integer)), batch_upto=NULL, parts_done=0, failures=0, next_try=NULL, "
               "last_error=NULL WHERE channel=? AND (claim IS NULL OR claim_until<=?)",
               {std::to_string(*last), channel, Now(clock)});
  });
}

DigestClaim SqliteStore::ClaimDigest(std::string_view channel, std::string_view day,
                                     std::string_view claim_token, int lease_seconds) {
  const Clock& clock = *clock_;
  DigestClaim claim;
  Sql sql(db_);
  const auto failed = [&claim, &sql](const std::string& reason) {
    claim.outcome = AlertClaimOutcome::kStoreFailed;
    claim.error = reason.empty() ? sql.Error() : reason;
    return claim;
  };
  if (!EnsureTables(sql)) return failed({});
  const std::optional<DateTime> day_start = DateTime::Parse(day);
  if (!day_start) return failed("日期无效");
  // The day before, as "yyyy-MM-dd": the first ten characters of the day start minus one day.
  const std::string previous = FullTimestamp(day_start->AddDays(-1)).substr(0, 10);
  WriteTransaction transaction(db_);
  if (!transaction.Begun()) return failed(BusyReason(sql));
  const std::string now = Now(clock);
  const std::optional<std::int64_t> last = LastRow(sql);
  if (!last) return failed({});
  const auto rows = sql.Rows(
      "SELECT state, upto_row, parts_done, claim, claim_until, failures, next_try "
      "FROM qinghe_alert_digest WHERE channel=? AND day=?",
      {channel, day});
  if (!rows) return failed({});
  // A new digest covers rows up to the current newest row. An unsent one keeps its stored
  // upto_row, so a retry covers the same rows.
  std::int64_t upto = *last;
  if (!rows->empty()) {
    const Row& row = rows->front();
    // A digest already sent is never claimed again.
    if (Text(row[0]) == "sent") {
      claim.outcome = AlertClaimOutcome::kNothingNew;
      return claim;
    }
    claim.parts_done = static_cast<int>(Number(row[2]));
    claim.failures = static_cast<int>(Number(row[5]));
    if (!Text(row[3]).empty() && Text(row[4]) > now) {
      claim.outcome = AlertClaimOutcome::kHeldByOther;
      return claim;
    }
    if (claim.failures > 0 && Text(row[6]) > now) {
      claim.outcome = AlertClaimOutcome::kBackingOff;
      claim.retry_in_seconds = SecondsUntil(clock, Text(row[6]));
      return claim;
    }
    if (row[1]) upto = Number(row[1]);
  }
  if (!sql.Run(
          "INSERT INTO qinghe_alert_digest(channel, day, state, upto_row, claim, "
          "claim_until, time) VALUES(?, ?, 'sending', cast(? as integer), ?, ?, ?) "
          "ON CONFLICT(channel, day) DO UPDATE SET upto_row=excluded.upto_row, "
          "claim=excluded.claim, claim_until=excluded.claim_until, time=excluded.time",
          {channel, day, std::to_string(upto), claim_token, Later(clock, lease_seconds), now})) {
    return failed({});
  }
  const std::string not_baseline = NotBaseline(db_);
  // The day's items are selected by tjtime as text, from 00:00:00 to 23:59:59, and only up to
  // upto.
  const std::string from = std::string(day) + " 00:00:00";
  const std::string to = std::string(day) + " 23:59:59";
  auto items = sql.Items(
      "SELECT * FROM dpjk_cp WHERE tjtime>=? AND tjtime<=? AND _ROWID_<=cast(? as integer)" +
          not_baseline + " ORDER BY _ROWID_",
      {from, to, std::to_string(upto)}, db_);
  if (!items) return failed({});
  // The day before's items that came after its digest was sent.
  const auto before = sql.Rows(
      "SELECT upto_row FROM qinghe_alert_digest WHERE channel=? AND day=? AND state='sent'",
      {channel, previous});
  if (!before) return failed({});
  // Late items are looked for only when the day before's digest was sent. They are rows after that
  // digest's upto_row, up to this upto, whose tjtime falls on the day before.
  if (!before->empty()) {
    auto late = sql.Items(
        "SELECT * FROM dpjk_cp WHERE tjtime>=? AND tjtime<=? AND _ROWID_>cast(? as integer) "
        "AND _ROWID_<=cast(? as integer)" +
            not_baseline + " ORDER BY _ROWID_",
        {previous + " 00:00:00", previous + " 23:59:59", Text(before->front()[0]),
         std::to_string(upto)},
        db_);
    if (!late) return failed({});
    claim.late_items = std::move(*late);
  }
  if (!transaction.Commit()) return failed(BusyReason(sql));
  claim.outcome = AlertClaimOutcome::kClaimed;
  claim.upto_row = upto;
  claim.items = std::move(*items);
  return claim;
}

bool SqliteStore::SettleDigest(const AlertSettle& settle, std::string* error) {
  return SettleDigestRow(db_, *clock_, settle, error);
}

}  // namespace qinghe
