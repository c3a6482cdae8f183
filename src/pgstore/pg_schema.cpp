#include "pgstore/pg_schema.h"

#include <array>
#include <string_view>

#include "pgstore/pg_connection.h"

namespace qinghe {

namespace {

// The tables and columns of sj.db, with the same names, keys and indexes. Two differences the
// server needs: every text compares byte by byte (COLLATE "C"), as SQLite compares texts, so
// date ranges and sort orders agree whatever the server's locale; and each of the two main
// tables carries qinghe_row, numbered in insertion order, where sj.db has its row ids ("table
// order").
//
// Migrations only ever go forward: a released entry is never changed, a new one is appended.
constexpr std::array<std::string_view, 5> kMigrations = {
    // 1: the store as sj.db has it, plus the shop leases of shared updates.
    R"sql(
CREATE TABLE dpjk_dp (
  qinghe_row bigint GENERATED ALWAYS AS IDENTITY UNIQUE,
  "name" text COLLATE "C" NOT NULL, "area" text COLLATE "C", "totalSold" text COLLATE "C",
  "id" text COLLATE "C" NOT NULL, "logo" text COLLATE "C", "time" text COLLATE "C",
  "zdxz" text COLLATE "C", "sxtime" text COLLATE "C",
  PRIMARY KEY ("name", "id"));
CREATE TABLE dpjk_cp (
  qinghe_row bigint GENERATED ALWAYS AS IDENTITY UNIQUE,
  "itemId" text COLLATE "C" NOT NULL PRIMARY KEY, "itemPic" text COLLATE "C",
  "name" text COLLATE "C", "id" text COLLATE "C", "title" text COLLATE "C",
  "time" text COLLATE "C", "sjtime" text COLLATE "C", "price" text COLLATE "C",
  "tjtime" text COLLATE "C", "priceText" text COLLATE "C", "vagueSellCount" text COLLATE "C",
  "totalCount" text COLLATE "C", "favcount" text COLLATE "C", "sxtime" text COLLATE "C");
CREATE INDEX qinghe_cp_id_time ON dpjk_cp ("id", "time");
CREATE INDEX qinghe_cp_time ON dpjk_cp ("time");
CREATE INDEX qinghe_dp_id ON dpjk_dp ("id");
CREATE TABLE qinghe_settings (key text COLLATE "C" PRIMARY KEY, value text COLLATE "C");
CREATE TABLE qinghe_item_state (
  "itemId" text COLLATE "C" PRIMARY KEY, gone integer NOT NULL DEFAULT 0,
  gone_time text COLLATE "C", reason text COLLATE "C");
CREATE TABLE qinghe_shop_lease (
  id text COLLATE "C" PRIMARY KEY, owner text NOT NULL, until timestamptz NOT NULL);
)sql",
    // 2: the item history (its columns as sj.db has them) and the alerts' sent-marks.
    R"sql(
CREATE TABLE qinghe_item_history (
  "itemId" text COLLATE "C" NOT NULL, time text COLLATE "C" NOT NULL,
  "priceText" text COLLATE "C", "salesText" text COLLATE "C", sales double precision,
  reviews bigint, favs bigint, gone integer NOT NULL DEFAULT 0,
  PRIMARY KEY ("itemId", time));
CREATE TABLE qinghe_notify_marks (
  run text COLLATE "C" NOT NULL, channel text COLLATE "C" NOT NULL, state text COLLATE "C",
  claim text COLLATE "C", time text COLLATE "C", PRIMARY KEY (run, channel));
)sql",
    // 3: the alert ledger: per channel how far through the item order every item was alerted,
    // and the daily digests sent. (qinghe_notify_marks stays, unused, for older programs.)
    R"sql(
CREATE TABLE qinghe_alert_ledger (
  channel text COLLATE "C" PRIMARY KEY, alerted_upto bigint NOT NULL, batch_upto bigint,
  parts_done integer NOT NULL DEFAULT 0, claim text COLLATE "C", claim_until timestamptz,
  failures integer NOT NULL DEFAULT 0, next_try timestamptz, last_error text,
  time timestamptz);
CREATE TABLE qinghe_alert_digest (
  channel text COLLATE "C" NOT NULL, day text COLLATE "C" NOT NULL, state text NOT NULL,
  upto_row bigint, parts_done integer NOT NULL DEFAULT 0, claim text COLLATE "C",
  claim_until timestamptz, failures integer NOT NULL DEFAULT 0, next_try timestamptz,
  last_error text, time timestamptz, PRIMARY KEY (channel, day));
CREATE INDEX qinghe_cp_tjtime ON dpjk_cp ("tjtime");
)sql",
    // 4: which claim took each lease, so a claim sent again after its answer was lost finds the
    // leases it already took; and the server's time of each shop's last complete walk, which
    // decides when the shop is due again whatever the workers' own clocks and time zones say.
    R"sql(
ALTER TABLE qinghe_shop_lease ADD COLUMN claim text COLLATE "C";
CREATE TABLE qinghe_shop_walked (id text COLLATE "C" PRIMARY KEY, walked_at timestamptz NOT NULL);
)sql",
    // 5: for lists that give no listing time, each shop's baseline items (found on its first walk
    // of such a list, no news) and per shop its marketplace shop id and the route set of its last
    // complete walk; the columns as sj.db has them.
    R"sql(
CREATE TABLE qinghe_item_baseline (
  "itemId" text COLLATE "C" PRIMARY KEY, "shopId" text COLLATE "C", time text COLLATE "C");
CREATE TABLE qinghe_shop_route (
  id text COLLATE "C" PRIMARY KEY, "shopId" text COLLATE "C", list_route text COLLATE "C");
)sql",
};

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

int LatestPgSchemaVersion() {
  return static_cast<int>(kMigrations.size());
}

bool MigratePgSchema(PgConnection& connection, std::string* error) {
  bool ok = true;
  const auto failed = [&](const PgResult& step) {
    SetError(error, step.Error());
    ok = false;
    return false;
  };
  const bool committed = connection.InTransaction([&](const PgConnection::Runner& run) {
    // Taken before anything is created and held to the end of this transaction: processes
    // starting at once on a fresh database take turns, so no two create the same table (the
    // second would fail on the server's catalogue), and a later one finds the work done.
    const PgResult locked = run("SELECT pg_advisory_xact_lock(7355608)", {});
    if (!locked.Ok()) return failed(locked);
    const PgResult created =
        run("CREATE TABLE IF NOT EXISTS qinghe_schema_version (version integer NOT NULL)", {});
    if (!created.Ok()) return failed(created);
    const PgResult stored = run("SELECT max(version) FROM qinghe_schema_version", {});
    if (!stored.Ok()) return failed(stored);
    const int version = stored.IsNull(0, 0) ? 0 : std::stoi(stored.Text(0, 0));
    if (version > LatestPgSchemaVersion()) {
      SetError(error, "the database has schema version " + std::to_string(version) +
                          ", newer than this program's " + std::to_string(LatestPgSchemaVersion()));
      ok = false;
      return false;
    }
    for (int next = version + 1; next <= LatestPgSchemaVersion(); ++next) {
      const PgResult step = run(kMigrations[static_cast<std::size_t>(next - 1)], {});
      if (!step.Ok()) return failed(step);
    }
    if (version == LatestPgSchemaVersion()) return true;
    const std::string latest = std::to_string(LatestPgSchemaVersion());
    const PgValue latest_value[] = {latest};
    return run("DELETE FROM qinghe_schema_version", {}).Ok() &&
           run("INSERT INTO qinghe_schema_version (version) VALUES ($1::integer)", latest_value)
               .Ok();
  });
  if (ok && !committed) SetError(error, "the schema could not be brought up to date");
  return ok && committed;
}

}  // namespace qinghe
