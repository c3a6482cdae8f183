/*
 * Records, per run and channel, whether an alert is being sent or has been sent. The records go
 * through the server engine when LocalDb has one, otherwise into the qinghe_notify_marks table of
 * sj.db. A sender calls ClaimSend with a token from NewClaimToken, then MarkSent after success or
 * ReleaseClaim after failure, passing the same token; WasSent checks for the finished state. Every
 * write is conditioned on the token, so a sender whose claim was taken over cannot mark or release
 * the new holder's claim.
 */
#include "notify/sent_marks.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

#include "base/date_time.h"
#include "store/local_db.h"
#include "store/store_engine.h"

namespace qinghe {
namespace {

bool EnsureTable(LocalDb& db) {
  return db.Execute(
      "create table if not exists qinghe_notify_marks(run TEXT, channel TEXT, state TEXT, "
      "claim TEXT, time TEXT, primary key(run, channel))");
}

std::string Now() {
  return FullTimestamp(DateTime::Now());
}

std::string StaleBefore() {
  // kStaleClaimMinutes expressed as a fraction of a day: 10 / 1440 ≈ 0.00694 days back from now.
  return FullTimestamp(DateTime::Now().AddDays(-kStaleClaimMinutes / (24.0 * 60.0)));
}

}  // namespace

bool ClaimSend(LocalDb& db, std::string_view run, std::string_view channel,
               std::string_view claim) {
  const std::string now = Now();
  const std::string stale = StaleBefore();
  if (const auto engine = db.Engine())
    return engine->ClaimSendMark(run, channel, claim, now, stale);
  if (!EnsureTable(db)) return false;
  // The insert lands when no row exists. An existing 'sending' row is taken over only when its
  // time is older than `stale`, and a 'sent' row is never touched. For example, a claim made at
  // 10:00 blocks others at 10:05 and is taken over at 10:11. The insert's result is not checked;
  // the select below decides.
  db.Execute(
      "insert into qinghe_notify_marks(run, channel, state, claim, time) "
      "values(?, ?, 'sending', ?, ?) on conflict(run, channel) do update set "
      "claim=excluded.claim, time=excluded.time where state='sending' and time<?",
      {run, channel, claim, now, stale});
  ResultSet rows = db.Query(
      "select claim from qinghe_notify_marks where run=? and channel=? and state='sending'",
      {run, channel});
  // True only when the stored claim is this caller's; a 'sent' row or another sender's live claim
  // gives false.
  return rows.IsValid() && rows.Next() && rows.ReadText(1) == claim;
}

void MarkSent(LocalDb& db, std::string_view run, std::string_view channel, std::string_view claim) {
  const std::string now = Now();
  if (const auto engine = db.Engine()) return engine->MarkSendDone(run, channel, claim, now);
  db.Execute(
      "update qinghe_notify_marks set state='sent', time=? where run=? and channel=? and claim=?",
      {now, run, channel, claim});
}

void ReleaseClaim(LocalDb& db, std::string_view run, std::string_view channel,
                  std::string_view claim) {
  if (const auto engine = db.Engine()) return engine->ReleaseSendMark(run, channel, claim);
  // The state condition keeps a finished mark from ever being deleted.
  db.Execute(
      "delete from qinghe_notify_marks where run=? and channel=? and claim=? and "
      "state='sending'",
      {run, channel, claim});
}

bool WasSent(LocalDb& db, std::string_view run, std::string_view channel) {
  if (const auto engine = db.Engine()) return engine->SendMarkDone(run, channel);
  ResultSet rows =
      db.Query("select 1 from qinghe_notify_marks where run=? and channel=? and state='sent'",
               {run, channel});
  return rows.IsValid() && rows.Next();
}

std::string NewClaimToken() {
  static std::atomic<unsigned> counter{0};
  // The seed tells apart processes that share a pid, and the counter tells apart calls within one
  // process.
  static const unsigned seed = std::random_device{}();
  return std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
         std::to_string(counter.fetch_add(1));
}

}  // namespace qinghe
