/*
 * Sends one alert to one channel. A channel with a settings problem is refused, and items are
 * narrowed by the channel's filter unless the batch is a test. After that, either one mail goes
 * out through the mail sender, or the kind's message bodies are posted in order over HTTP.
 * PostMessage posts each body, retrying with back-off and building a freshly signed request for
 * every try. Progress goes out through on_part, so an interrupted alert can resume at first_part.
 * SendingBound and ResultLine give the time limit and the log line for the same channel.
 */
#include "notify/channel_send.h"

#include <chrono>

#include "base/stoppable_wait.h"
#include "notify/back_off.h"
#include "notify/channel_kinds.h"
#include "notify/email_message.h"
#include "notify/item_filter.h"
#include "notify/reply_check.h"
#include "notify/smtp_send.h"
#include "web/http_transport.h"

namespace qinghe {
namespace {

// When the options carry a clock, it replaces the system clock for signature times.
std::int64_t NowMs(const SendOptions& options) {
  if (options.clock_ms) return options.clock_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The address and body of one try: the robots' signatures carry the time of the try.
TransportRequest RequestFor(const ChannelConfig& channel, const std::string& body,
                            const SendOptions& options) {
  TransportRequest request;
  request.method = "POST";
  request.url = channel.url;
  request.body = body;
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  // Redirects are not followed, so the post only goes to the configured address.
  request.follow_redirects = false;
  const std::chrono::milliseconds limit(channel.timeout_ms);
  request.timeouts = TransportTimeouts::All(limit);
  // The channel's time-out caps each phase and also the transfer as a whole, so one try is bounded
  // by timeout_ms.
  request.timeouts.total = limit;
  request.extra_ca_file = options.extra_ca_file;
  request.stop = options.stop;
  request.max_body_bytes = std::size_t{1024} * 1024;
  const auto sign = KindInfo(channel.kind).sign;
  // A request is signed per try because the signature carries the time: a retry after back-off
  // gets a new timestamp. Unsigned kinds, and channels without a secret, go out unsigned.
  if (!channel.secret.empty() && sign != nullptr) sign(request, channel, NowMs(options));
  return request;
}

std::string TransportProblem(const TransportResponse& response) {
  switch (response.error) {
    case TransportError::kStopped:
      return "已停止";
    case TransportError::kBadUrl:
      return "地址无效";
    case TransportError::kNoResponse:
      return "没有应答（超时）";
    default:
      break;
  }
  return "网络错误：" + response.error_detail;
}

// The request reached the server but its answer did not come back: it may have been received.
bool MayHaveArrived(TransportError error) {
  // kNoResponse and kReadFailed mean the request was written. kSendFailed is retryable but
  // excluded here, because the request may not have left.
  return error == TransportError::kNoResponse || error == TransportError::kReadFailed;
}

bool Retryable(TransportError error) {
  return error == TransportError::kSendFailed || error == TransportError::kNoResponse ||
         error == TransportError::kReadFailed;
}

// Posts one message, with the channel's tries and back-off. Adds the tries to `attempts`;
// `maybe_arrived` tells whether a try that failed may still have reached the server.
ReplyVerdict PostMessage(HttpTransport& transport, const ChannelConfig& channel,
                         const std::string& body, const SendOptions& options, int& attempts,
                         bool& maybe_arrived) {
  // This verdict is returned unchanged when attempts is 0 or less, since the loop then never runs.
  ReplyVerdict verdict{false, false, "未发送"};
  maybe_arrived = false;
  for (int attempt = 1; attempt <= channel.attempts; ++attempt) {
    // There is no wait before the first try. A stop during a back-off ends the message at once,
    // with retry false.
    if (attempt > 1 &&
        !StoppableWait(BackOffBefore(attempt, std::chrono::milliseconds(channel.backoff_ms)),
                       options.stop)) {
      return {false, false, "已停止"};
    }
    ++attempts;
    const TransportResponse response = transport.Perform(RequestFor(channel, body, options));
    if (!response.ok()) {
      verdict = {false, Retryable(response.error), TransportProblem(response)};
      // Once any try may have arrived, the flag stays set even if a later try fails in another
      // way.
      if (MayHaveArrived(response.error)) maybe_arrived = true;
    } else {
      verdict = ReadReply(channel.kind, response.status, response.body);
    }
    // The loop ends on success, on a verdict without retry, or on a requested stop; otherwise the
    // next try follows, up to channel.attempts.
    if (verdict.ok || !verdict.retry || options.stop.stop_requested()) break;
  }
  return verdict;
}

}  // namespace

ChannelResult SendToChannel(const ChannelConfig& channel, const NotifyBatch& batch,
                            const SendOptions& options) {
  ChannelResult result;
  if (const std::string problem = ChannelProblem(channel); !problem.empty()) {
    result.detail = "设置不完整：" + problem;
    return result;
  }
  NotifyBatch chosen = batch;
  // Test batches skip the filter, so a test message reaches the channel with all its items.
  if (batch.kind != BatchKind::kTest) chosen.items = FilterItems(batch.items, channel.filter);
  result.items = chosen.items.size();
  // When no item passed, the result is a success with zero messages, and ResultLine reports that
  // nothing was sent.
  if (chosen.items.empty()) {
    result.ok = true;
    return result;
  }

  const ChannelKindInfo& kind = KindInfo(channel.kind);
  if (kind.mail) {
    std::string error;
    const std::optional<MailContent> mail = BuildMail(chosen, &error);
    if (!mail) {
      result.detail = error;
      return result;
    }
    // A mail alert has exactly one part, so any first_part of 1 or more means the mail was
    // accepted already.
    if (options.first_part >= 1) {
      // This alert's mail was accepted by an earlier try.
      result.ok = true;
      result.messages = 0;
      result.parts = 1;
      return result;
    }
    ChannelResult sent = SendMail(channel, *mail, options);
    sent.parts = 1;
    if (sent.ok && options.on_part) options.on_part(1);
    sent.items = result.items;
    sent.left_out = 0;  // the attachment holds every item
    return sent;
  }

  // Every non-mail row in the kind table has a message builder, and only non-mail kinds reach this
  // line.
  const ChannelMessages messages = kind.messages(chosen);
  result.left_out = messages.items_left_out;
  result.parts = messages.bodies.size();
  HttpTransport transport;
  // The loop starts at first_part and skips bodies an earlier try delivered. For example,
  // first_part 2 with 4 bodies posts bodies 2 and 3 and reports 3, then 4, to on_part.
  for (std::size_t part = options.first_part; part < messages.bodies.size(); ++part) {
    bool maybe_arrived = false;
    const ReplyVerdict verdict = PostMessage(transport, channel, messages.bodies[part], options,
                                             result.attempts, maybe_arrived);
    if (!verdict.ok) {
      // A failure that may have arrived is treated as sent, and the loop moves on. A definite
      // failure or a stop ends the alert here, with messages counting only the bodies before it.
      if (!maybe_arrived || options.stop.stop_requested()) {
        result.detail = RedactSecrets(verdict.detail, channel);
        return result;
      }
      // Sent, unanswered: counted as sent, said so in the log line.
      result.maybe_delivered = true;
      result.detail = RedactSecrets(verdict.detail, channel);
    }
    ++result.messages;
    if (options.on_part) options.on_part(part + 1);
  }
  result.ok = true;
  return result;
}

// Adds each try's time-out, plus back-offs that start at backoff_ms on the second try and double.
// Attempts 3, timeout 10000 and backoff 2000 give 10000 + 12000 + 14000 = 36000; that is
// multiplied by the kind's max_messages and 2000 is added, so email gets 38000 ms.
std::chrono::milliseconds SendingBound(const ChannelConfig& c) {
  long long total = 0;
  long long wait = c.backoff_ms;
  for (int attempt = 1; attempt <= c.attempts; ++attempt) {
    total += c.timeout_ms;
    if (attempt > 1) {
      total += wait;
      wait *= 2;
    }
  }
  const auto messages = static_cast<long long>(KindInfo(c.kind).max_messages);
  return std::chrono::milliseconds(total * messages + 2000);
}

std::string ResultLine(const ChannelConfig& channel, const ChannelResult& result) {
  std::string line =
      "通知「" + channel.name + "」(" + std::string(ChannelKindName(channel.kind)) + ")";
  // This is tested first because a maybe-delivered result has ok set and also a detail; it must
  // not read as a plain success.
  if (result.ok && result.maybe_delivered) {
    line += "：可能已送达（" + result.detail + "），" + std::to_string(result.messages) +
            " 条消息，" + std::to_string(result.items) + " 件宝贝；消息编号不变，对方可据此去重";
  } else if (!result.ok) {
    line += " 发送失败";
    if (result.attempts > 1) line += "（尝试 " + std::to_string(result.attempts) + " 次）";
    line += "：" + result.detail;
  } else if (result.items == 0) {
    line += "：没有符合筛选条件的宝贝，未发送";
  } else {
    line += "：已发送 " + std::to_string(result.messages) + " 条消息，" +
            std::to_string(result.items) + " 件宝贝";
    if (result.left_out > 0) line += "，另有 " + std::to_string(result.left_out) + " 件未列出";
  }
  // The whole line is redacted, so the channel name and the detail both go through the same secret
  // removal.
  return RedactSecrets(std::move(line), channel);
}

}  // namespace qinghe
