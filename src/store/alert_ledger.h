#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace qinghe {

class LocalDb;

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

// Gives every channel without a position one at the current end of the item order, so a new
// channel starts with the items stored from now on rather than with the whole store. False with
// `error` set when the store refuses.
bool StartAlertChannels(LocalDb& db, const std::vector<std::string>& channels, std::string* error);

// Claims the next batch of the channel (see above). A channel without a position gets one at
// the current end and nothing to send.
AlertClaim ClaimAlertBatch(LocalDb& db, const AlertClaimRequest& request);

// Records how a claimed batch moved on; the forms below are its common uses.
bool SettleAlertBatch(LocalDb& db, const AlertSettle& settle, std::string* error);

// Notes that the first `parts_done` messages of the claimed batch were accepted.
bool RecordAlertParts(LocalDb& db, std::string_view channel, std::string_view claim, int parts_done,
                      std::string* error);

// The batch is sent: the position moves past it, the claim and the failures end. False, with
// `error` set, when the store refused or the claim was no longer this sender's.
bool FinishAlertBatch(LocalDb& db, std::string_view channel, std::string_view claim,
                      std::string* error);

// The batch failed: it stays the channel's next batch, with `parts_done` messages accepted and
// its failures counted; no sender takes it before `retry_after_seconds` have passed.
bool FailAlertBatch(LocalDb& db, std::string_view channel, std::string_view claim, int parts_done,
                    std::int64_t retry_after_seconds, std::string_view reason, std::string* error);

// Moves the channel's position to the current end without sending: a switched-off channel
// misses what is stored meanwhile.
bool SkipAlertChannel(LocalDb& db, std::string_view channel, std::string* error);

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

DigestClaim ClaimDigest(LocalDb& db, std::string_view channel, std::string_view day,
                        std::string_view claim, int lease_seconds);
bool SettleDigest(LocalDb& db, const AlertSettle& settle, std::string* error);
bool RecordDigestParts(LocalDb& db, std::string_view channel, std::string_view day,
                       std::string_view claim, int parts_done, std::string* error);
bool FinishDigest(LocalDb& db, std::string_view channel, std::string_view day,
                  std::string_view claim, std::string* error);
bool FailDigest(LocalDb& db, std::string_view channel, std::string_view day, std::string_view claim,
                int parts_done, std::int64_t retry_after_seconds, std::string_view reason,
                std::string* error);

}  // namespace qinghe
