/*
 * Sends one alert mail through libcurl's SMTP support and retries transient failures. SendMail
 * loops up to channel.attempts, waits BackOffBefore between tries through a stoppable wait, and
 * calls SendOnce. SendOnce builds a fresh curl handle for every try, setting the URL, TLS mode,
 * login, time-outs, envelope, headers and a two-part MIME body. A stop request is seen by
 * libcurl's progress callback during a transfer and by the wait between tries. Error text passes
 * through RedactSecrets before it is stored in the result.
 */
#include "notify/smtp_send.h"

#include <chrono>
#include <ctime>
#include <memory>

#include <curl/curl.h>

#include "base/stoppable_wait.h"
#include "base/text_helpers.h"
#include "notify/back_off.h"
#include "notify/robot_sign.h"
#include "web/http_transport.h"

namespace qinghe {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// curl_slist_append returns the list head, or null on failure with the old list left intact, so
// ownership is replaced only on success. The release comes first so that reset does not free nodes
// that the grown list still holds.
void Append(ListPtr& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown) {
    (void)list.release();
    list.reset(grown);
  }
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. That code is not Retryable,
// so SendMail stops trying.
int StopCheck(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

int DefaultPort(MailSecurity security) {
  switch (security) {
    case MailSecurity::kImplicitTls:
      return 465;
    case MailSecurity::kPlain:
      return 25;
    case MailSecurity::kStartTls:
      break;
  }
  // STARTTLS, and any value not listed above, uses 587.
  return 587;
}

std::string MailDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

// An address for the envelope: "<a@b>" (angle brackets added when missing).
std::string Envelope(const std::string& address) {
  // Only the first character is checked.
  if (address.starts_with("<")) return address;
  return "<" + address + ">";
}

bool Retryable(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT ||
         code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

// One try. Returns libcurl's code; `detail` gets its explanation.
CURLcode SendOnce(const ChannelConfig& channel, const MailContent& mail, const SendOptions& options,
                  std::string& detail) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    detail = "libcurl 无法初始化";
    return CURLE_FAILED_INIT;
  }
  CURL* c = curl.get();
  // A port of zero or less means the default for the security mode.
  const int port = channel.smtp_port > 0 ? channel.smtp_port : DefaultPort(channel.security);
  const std::string scheme = channel.security == MailSecurity::kImplicitTls ? "smtps" : "smtp";
  const std::string url = scheme + "://" + channel.smtp_host + ":" + std::to_string(port);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which matters when sends run on worker
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (channel.security == MailSecurity::kStartTls) {
    // With CURLUSESSL_ALL the send fails when the server cannot upgrade, rather than continuing in
    // plain text.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  if (!options.extra_ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, options.extra_ca_file.c_str());
  }
  if (!channel.username.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, channel.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, channel.password.c_str());
  }
  // The same limit bounds both connecting and the whole transfer.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(channel.timeout_ms));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(channel.timeout_ms));
  // Progress has to be enabled, otherwise the stop callback never runs.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &StopCheck);
  // This local copy lives until curl_easy_perform returns, so the callback's pointer stays valid.
  std::stop_token stop = options.stop;
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);

  const std::string from = Envelope(channel.mail_from);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  ListPtr recipients;
  for (const std::string& to : channel.mail_to) Append(recipients, Envelope(to));
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

  // The visible To header lists every recipient; the actual delivery targets are the RCPT list set
  // above.
  std::string to_line = "To: ";
  for (std::size_t i = 0; i < channel.mail_to.size(); ++i) {
    if (i > 0) to_line += ", ";
    to_line += Envelope(channel.mail_to[i]);
  }
  ListPtr headers;
  Append(headers, "Date: " + MailDate());
  // The sender's display name contains non-ASCII text, so it is encoded.
  Append(headers, "From: " + EncodedHeaderWord("青禾店铺上新监控") + " " + from);
  Append(headers, to_line);
  Append(headers, "Subject: " + EncodedHeaderWord(mail.subject));
  if (!mail.alert_id.empty()) {
    Append(headers, "Message-ID: " + MessageIdFor(mail.alert_id, channel.mail_from));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  curl_mimepart* body = curl_mime_addpart(mime.get());
  curl_mime_data(body, mail.html.data(), mail.html.size());
  curl_mime_type(body, "text/html; charset=UTF-8");
  // Base64 keeps long HTML lines and non-ASCII bytes within SMTP line limits.
  curl_mime_encoder(body, "base64");
  curl_mimepart* attachment = curl_mime_addpart(mime.get());
  curl_mime_data(attachment, mail.attachment.data(), mail.attachment.size());
  curl_mime_type(attachment, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
  curl_mime_filename(attachment, mail.attachment_name.c_str());
  curl_mime_encoder(attachment, "base64");
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    detail = curl_easy_strerror(code);
    if (error_text[0] != '\0') detail += std::string("：") + error_text;
  }
  return code;
}

}  // namespace

std::string EncodedHeaderWord(std::string_view text) {
  bool ascii = true;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) ascii = false;
  }
  if (ascii) return std::string(text);
  // One encoded word holds at most 75 characters; longer texts become several words, each cut
  // at a character boundary.
  std::string out;
  std::size_t at = 0;
  // 56 characters plus the 12 of "=?UTF-8?B?" and "?=" gives 68, under the limit of 75.
  constexpr std::size_t kBytesPerWord = 42;  // base64 of 42 bytes is 56 characters
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + kBytesPerWord);
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so no character is split. For example, a
    // three-byte character starting at at+41 makes text[at+42] a continuation byte, so end moves
    // back to at+41 and this word carries 41 bytes.
    while (end < text.size() && end > at &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    if (!out.empty()) out += " ";
    out += "=?UTF-8?B?" + Base64Encode(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

ChannelResult SendMail(const ChannelConfig& channel, const MailContent& mail,
                       const SendOptions& options) {
  EnsureCurlInitialised();
  ChannelResult result;
  // With attempts of zero or less, nothing is tried and the result stays not ok with zero
  // attempts.
  for (int attempt = 1; attempt <= channel.attempts; ++attempt) {
    if (attempt > 1 &&
        !StoppableWait(BackOffBefore(attempt, std::chrono::milliseconds(channel.backoff_ms)),
                       options.stop)) {
      result.detail = "已停止";
      break;
    }
    ++result.attempts;
    std::string detail;
    const CURLcode code = SendOnce(channel, mail, options, detail);
    if (code == CURLE_OK) {
      result.ok = true;
      result.messages = 1;
      result.detail.clear();
      break;
    }
    // Overwritten on each try, so the last failure's reason is the one kept.
    result.detail = RedactSecrets(detail, channel);
    // Stops on a non-retryable code, or when a stop was requested during the try.
    if (!Retryable(code) || options.stop.stop_requested()) break;
  }
  return result;
}

}  // namespace qinghe
