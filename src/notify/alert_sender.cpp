/*
 * Drives one channel's alerts through the store's ledger. Each round claims a batch under a fresh
 * token and a lease, and turns the claimed rows into a NotifyBatch whose ids derive from the
 * claimed row range. SendClaimed sends it and settles the claim as parts sent, failed with a retry
 * wait, or done. SendNewItems repeats this until a claim yields nothing to send, a batch fails, a
 * stop is requested or twenty rounds pass; SendDigest claims once for its day. ReportIdle turns a
 * claim that sends nothing into a log line and decides whether it counts as a failure, and every
 * log line passes through RedactSecrets first.
 */
#include "notify/alert_sender.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "base/clock.h"
#include "base/date_time.h"
#include "notify/alert_id.h"
#include "notify/channel_kinds.h"
#include "notify/notify_texts.h"
#include "store/alert_ledger.h"
#include "store/store.h"

namespace qinghe {
namespace {

// Batches one call sends at most; more waits for the next run.
constexpr int kMaxBatches = 20;
// Upper bound of RetryAfterSeconds, one hour; it also ends the doubling there, so the millisecond
// wait stays bounded.
constexpr std::int64_t kLongestRetrySeconds = 3600;

// The prefix of each log line: the channel's name in corner brackets, then its kind's name in
// parentheses.
std::string ChannelLabel(const ChannelConfig& channel) {
  return "通知「" + channel.name + "」(" + std::string(ChannelKindName(channel.kind)) + ")";
}

// A claim token unique to this process and call.
std::string NewClaimToken() {
  // The atomic counter keeps tokens of concurrent calls in one process apart; the seed, drawn once
  // per process, keeps apart processes that happen to get the same pid.
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" +
         std::to_string(counter.fetch_add(1));
}

// The claim's lease: the channel's sending bound in whole seconds (its count divided by 1000) plus
// 30 seconds of slack.
int LeaseSeconds(const ChannelConfig& channel) {
  return static_cast<int>(SendingBound(channel).count() / 1000) + 30;
}

// The log callback may be empty; when set, it only sees the line with the channel's secret texts
// replaced by ***.
void Say(const AlertLogLine& log, const ChannelConfig& channel, const std::string& line) {
  if (log) log(RedactSecrets(line, channel));
}

// What a claim that sends nothing means for the caller; true when it is no failure.
bool ReportIdle(AlertClaimOutcome outcome, std::int64_t retry_in, const std::string& last_error,
                const std::string& store_error, const ChannelConfig& channel,
                const AlertLogLine& log) {
  // Held by another claimant and backing off are expected and only logged; only a store failure
  // makes the caller's result not ok, and nothing new stays silent.
  switch (outcome) {
    case AlertClaimOutcome::kHeldByOther:
      Say(log, channel, ChannelLabel(channel) + std::string(kAlertHeldByOtherText));
      return true;
    case AlertClaimOutcome::kBackingOff:
      Say(log, channel,
          ChannelLabel(channel) + "：上次发送失败（" + last_error + "），" +
              std::to_string(retry_in) + " 秒后再试，本次暂缓");
      return true;
    case AlertClaimOutcome::kStoreFailed:
      Say(log, channel, ChannelLabel(channel) + "：提醒记录无法读写：" + store_error);
      return false;
    case AlertClaimOutcome::kNothingNew:
    case AlertClaimOutcome::kClaimed:
      break;
  }
  return true;
}

// Sends a claimed batch and settles it in the ledger through `settle`. Folds the outcome into
// `total`; false when the batch did not go out or its mark could not be written.
template <typename Settle>
bool SendClaimed(const ChannelConfig& channel, const NotifyBatch& batch, int parts_done,
                 int failures, const SendOptions& options, const AlertLogLine& log,
                 const Settle& settle, ChannelResult& total) {
  // A copy, so the caller's options stay untouched; first_part starts the send after the parts an
  // earlier try of this batch already delivered.
  SendOptions send = options;
  send.first_part = static_cast<std::size_t>(parts_done);
  send.on_part = [&settle](std::size_t done) {
    // A lost parts mark only means those messages go again, with the same ids.
    settle(AlertSettle::Kind::kParts, static_cast<int>(done), 0, std::string(), nullptr);
  };
  const ChannelResult result = SendToChannel(channel, batch, send);
  // An empty batch logs no result line.
  if (!batch.items.empty()) Say(log, channel, ResultLine(channel, result));
  total.items += result.items;
  total.messages += result.messages;
  total.left_out += result.left_out;
  total.attempts += result.attempts;
  total.maybe_delivered = total.maybe_delivered || result.maybe_delivered;
  std::string error;
  if (!result.ok) {
    total.ok = false;
    total.detail = result.detail;
    // failures + 1 counts this failure: with retry_after_ms 60000 and one earlier failure the
    // stored wait is 120 s.
    const std::int64_t wait = RetryAfterSeconds(channel, failures + 1);
    // Parts delivered over all tries so far, so the next try resumes after them; a failed mark
    // write is only logged, and the batch still counts as not sent.
    const int done = static_cast<int>(std::max(send.first_part, result.messages + send.first_part));
    if (!settle(AlertSettle::Kind::kFailed, done, wait, result.detail, &error)) {
      Say(log, channel, ChannelLabel(channel) + "：提醒记录无法写入：" + error);
    }
    return false;
  }
  // The messages went out here, so a failed done mark leaves the claim unsettled and the result
  // not ok.
  if (!settle(AlertSettle::Kind::kDone, 0, 0, std::string(), &error)) {
    total.ok = false;
    total.detail = error;
    Say(log, channel,
        ChannelLabel(channel) + "：已发送，但提醒记录无法写入（" + error +
            "），下次可能重发（消息编号相同）");
    return false;
  }
  return true;
}

}  // namespace

std::int64_t RetryAfterSeconds(const ChannelConfig& channel, int failures) {
  // Example: retry_after_ms 60000 with failures 3 doubles twice to 240000 ms, giving 240; failures
  // 0 or 1 give 60. Doubling stops once an hour is reached, and a zero retry_after_ms stays 0.
  std::int64_t wait_ms = channel.retry_after_ms;
  for (int i = 1; i < failures && wait_ms < kLongestRetrySeconds * 1000; ++i) wait_ms *= 2;
  return std::min(kLongestRetrySeconds, (wait_ms + 999) / 1000);
}

ChannelResult SendNewItems(Store& db, const ChannelConfig& channel, std::string_view item_page,
                           const SendOptions& options, const AlertLogLine& log) {
  ChannelResult total;
  total.ok = true;
  // The stop token is checked only between rounds, before each claim.
  for (int round = 0; round < kMaxBatches && !options.stop.stop_requested(); ++round) {
    AlertClaimRequest request;
    request.channel = channel.name;
    // A fresh token per round, so the settle calls of this round name exactly this claim.
    request.claim = NewClaimToken();
    request.lease_seconds = LeaseSeconds(channel);
    AlertClaim claim = db.ClaimAlertBatch(request);
    // Any outcome but a claim ends the loop; kNothingNew ends it silently with the totals so far.
    if (claim.outcome != AlertClaimOutcome::kClaimed) {
      if (!ReportIdle(claim.outcome, claim.retry_in_seconds, claim.last_error, claim.error, channel,
                      log)) {
        total.ok = false;
        total.detail = claim.error;
      }
      break;
    }
    NotifyBatch batch;
    batch.kind = BatchKind::kRun;
    batch.run_time = FullTimestamp(SystemClock().Now());
    batch.items = NotifyItemsOf(std::move(claim.items), item_page);
    // The batch's rows name it: a retry of the same rows builds the same ids.
    batch.alert_base = AlertIdBase(BatchKind::kRun, channel.name, std::to_string(claim.after_row),
                                   std::to_string(claim.upto_row));
    // Captures request by reference; settle is only called within this round, while request lives.
    const auto settle = [&db, &channel, &request](AlertSettle::Kind kind, int parts,
                                                  std::int64_t wait, const std::string& reason,
                                                  std::string* error) {
      AlertSettle s;
      s.kind = kind;
      s.channel = channel.name;
      s.claim = request.claim;
      s.parts_done = parts;
      s.retry_after_seconds = wait;
      s.reason = reason;
      return db.SettleAlertBatch(s, error);
    };
    // A failed batch ends the loop, so later items wait for the next run and its back-off.
    if (!SendClaimed(channel, batch, claim.parts_done, claim.failures, options, log, settle,
                     total)) {
      break;
    }
  }
  return total;
}

ChannelResult SendDigest(Store& db, const ChannelConfig& channel, std::string_view day,
                         std::string_view item_page, const SendOptions& options,
                         const AlertLogLine& log) {
  ChannelResult total;
  total.ok = true;
  // One token for the whole digest, used by the claim and by every settle.
  const std::string claim_token = NewClaimToken();
  DigestClaim claim = db.ClaimDigest(channel.name, day, claim_token, LeaseSeconds(channel));
  if (claim.outcome != AlertClaimOutcome::kClaimed) {
    if (!ReportIdle(claim.outcome, claim.retry_in_seconds, std::string(), claim.error, channel,
                    log)) {
      total.ok = false;
      total.detail = claim.error;
    }
    return total;
  }
  NotifyBatch batch;
  batch.kind = BatchKind::kDigest;
  // The digest's run time is midnight of its day, not the time of sending.
  batch.run_time = std::string(day) + " 00:00:00";
  // Counted before the move: the late items from the day before come first in the batch, then the
  // day's own items.
  batch.late_items = claim.late_items.size();
  batch.items = NotifyItemsOf(std::move(claim.late_items), item_page);
  for (NotifyItem& item : NotifyItemsOf(std::move(claim.items), item_page)) {
    batch.items.push_back(std::move(item));
  }
  // No first item: the digest's ids are named by its day and the last row it covers.
  batch.alert_base =
      AlertIdBase(BatchKind::kDigest, channel.name, {}, std::to_string(claim.upto_row), day);
  // day is copied into the lambda, so settle keeps no view into the caller's text.
  const auto settle = [&db, &channel, day = std::string(day), &claim_token](
                          AlertSettle::Kind kind, int parts, std::int64_t wait,
                          const std::string& reason, std::string* error) {
    AlertSettle s;
    s.kind = kind;
    s.channel = channel.name;
    s.day = day;
    s.claim = claim_token;
    s.parts_done = parts;
    s.retry_after_seconds = wait;
    s.reason = reason;
    return db.SettleDigest(s, error);
  };
  if (batch.items.empty()) {
    // Nothing stored that day: the digest is done without a message.
    Say(log, channel,
        ChannelLabel(channel) + "：" + std::string(day) + " " + std::string(kNoDigestItemsText) +
            "，未发送汇总");
    std::string error;
    // A failed done mark makes the result not ok.
    if (!settle(AlertSettle::Kind::kDone, 0, 0, std::string(), &error)) {
      total.ok = false;
      Say(log, channel, ChannelLabel(channel) + "：提醒记录无法写入：" + error);
    }
    return total;
  }
  // SendClaimed's return value is not needed here: total already holds the outcome.
  SendClaimed(channel, batch, claim.parts_done, claim.failures, options, log, settle, total);
  return total;
}

}  // namespace qinghe
