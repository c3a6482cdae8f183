/*
 * Computes the webhook signatures that the DingTalk and Feishu robots check, and puts them on an
 * outgoing request. HmacSha256 is the shared primitive. DingTalkSign and FeishuSign base64 its raw
 * output. The two Sign*Request functions stamp one try with the time they are given: DingTalk's
 * signature goes into the query string, Feishu's into fields added to the JSON body. A try signed
 * at another time carries a different signature, so each try is signed with its own time.
 */
#include "notify/robot_sign.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include "base/text_helpers.h"

namespace qinghe {

std::string HmacSha256(std::string_view key, std::string_view message) {
  // Sized for the largest digest OpenSSL can produce; `length` reports how many bytes were
  // written, which is 32 for SHA-256.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // HMAC() takes a null data pointer for an empty message as long as the length is zero.
  static const unsigned char kEmpty = 0;
  const auto* data =
      message.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(message.data());
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, message.size(), digest,
           &length) == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string DingTalkSign(std::int64_t timestamp_ms, std::string_view secret) {
  const std::string to_sign = std::to_string(timestamp_ms) + "\n" + std::string(secret);
  return Base64Encode(HmacSha256(secret, to_sign));
}

std::string DingTalkSignedUrl(std::string_view url, std::int64_t timestamp_ms,
                              std::string_view secret) {
  std::string out(url);
  // An address that already has a query, such as ".../send?access_token=x", gets "&timestamp=..."
  // appended. The sign is URL-encoded because base64 output can contain '+', '/' and '='.
  out += url.find('?') == std::string_view::npos ? '?' : '&';
  out += "timestamp=" + std::to_string(timestamp_ms) +
         "&sign=" + UrlEncodeComponent(DingTalkSign(timestamp_ms, secret));
  return out;
}

std::string FeishuSign(std::int64_t timestamp_s, std::string_view secret) {
  const std::string key = std::to_string(timestamp_s) + "\n" + std::string(secret);
  // Unlike DingTalk, the time and secret form the key and the message is empty.
  return Base64Encode(HmacSha256(key, {}));
}

void SignDingTalkRequest(TransportRequest& request, const ChannelConfig& channel,
                         std::int64_t now_ms) {
  request.url = DingTalkSignedUrl(channel.url, now_ms, channel.secret);
}

void SignFeishuRequest(TransportRequest& request, const ChannelConfig& channel,
                       std::int64_t now_ms) {
  // Passing nullptr and false makes parsing not throw: a body that is not JSON yields a discarded
  // value, fails the object test, and is sent unsigned.
  nlohmann::json signed_body = nlohmann::json::parse(request.body, nullptr, false);
  if (!signed_body.is_object()) return;
  // Feishu uses seconds, so milliseconds are truncated, e.g. 12999 ms gives 12 s.
  const std::int64_t now_s = now_ms / 1000;
  signed_body["timestamp"] = std::to_string(now_s);
  signed_body["sign"] = FeishuSign(now_s, channel.secret);
  // The replace handler substitutes invalid UTF-8 instead of throwing during the dump.
  request.body = signed_body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qinghe
