/*
 * Turns each outcome of sending a claimed alert batch or digest (some messages accepted, the whole
 * batch or digest done, or a failed try with a back-off) into one AlertSettle value. It hands that
 * value to the store's settle call and returns that call's result. The batch helpers set fields by
 * name and go through SettleAlertBatch. The digest helpers also carry the day, fill the struct by
 * position and go through SettleDigest. Nothing is kept here between calls.
 */
#include "store/alert_ledger.h"

#include "store/store.h"

namespace qinghe {

bool RecordAlertParts(Store& store, std::string_view channel, std::string_view claim,
                      int parts_done, std::string* error) {
  // Members not assigned here keep whatever AlertSettle initializes them to, so a batch never sets
  // the day.
  AlertSettle settle;
  settle.kind = AlertSettle::Kind::kParts;
  settle.channel = channel;
  settle.claim = claim;
  settle.parts_done = parts_done;
  return store.SettleAlertBatch(settle, error);
}

// Done carries no part count, back-off or reason, so only kind, channel and claim are set.
bool FinishAlertBatch(Store& store, std::string_view channel, std::string_view claim,
                      std::string* error) {
  AlertSettle settle;
  settle.kind = AlertSettle::Kind::kDone;
  settle.channel = channel;
  settle.claim = claim;
  return store.SettleAlertBatch(settle, error);
}

bool FailAlertBatch(Store& store, std::string_view channel, std::string_view claim, int parts_done,
                    std::int64_t retry_after_seconds, std::string_view reason, std::string* error) {
  AlertSettle settle;
  settle.kind = AlertSettle::Kind::kFailed;
  settle.channel = channel;
  settle.claim = claim;
  settle.parts_done = parts_done;
  settle.retry_after_seconds = retry_after_seconds;
  settle.reason = reason;
  return store.SettleAlertBatch(settle, error);
}

bool RecordDigestParts(Store& store, std::string_view channel, std::string_view day,
                       std::string_view claim, int parts_done, std::string* error) {
  // Aggregate initialization by position: kind, channel, day, claim, parts done, back-off, reason.
  // Reordering AlertSettle's members would silently put these values in the wrong fields.
  AlertSettle settle{AlertSettle::Kind::kParts,
                     std::string(channel),
                     std::string(day),
                     std::string(claim),
                     parts_done,
                     0,
                     {}};
  return store.SettleDigest(settle, error);
}

bool FinishDigest(Store& store, std::string_view channel, std::string_view day,
                  std::string_view claim, std::string* error) {
  // A finished digest gives zero parts and zero back-off explicitly, so that the positional list
  // reaches the claim in its place.
  AlertSettle settle{AlertSettle::Kind::kDone,
                     std::string(channel),
                     std::string(day),
                     std::string(claim),
                     0,
                     0,
                     {}};
  return store.SettleDigest(settle, error);
}

bool FailDigest(Store& store, std::string_view channel, std::string_view day,
                std::string_view claim, int parts_done, std::int64_t retry_after_seconds,
                std::string_view reason, std::string* error) {
  AlertSettle settle{AlertSettle::Kind::kFailed, std::string(channel), std::string(day),
                     std::string(claim),         parts_done,           retry_after_seconds,
                     std::string(reason)};
  return store.SettleDigest(settle, error);
}

}  // namespace qinghe
