/*
 * Builds the time stamp and the MD5 signature that a gateway call carries. CurrentTimestamp gives
 * the t value, and MtopSign hashes the token, that same t, the key and the data joined by "&". The
 * t that is signed must therefore also be the one sent in the URL, which is how MtopGet uses them.
 */
#include "market/mtop_sign.h"

#include <openssl/evp.h>

#include <chrono>
#include <memory>

namespace qinghe {

std::string CurrentTimestamp(bool ten_digits) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::string t =
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const std::size_t width = ten_digits ? 10 : 13;
  // Ten-digit mode keeps the leading seconds, so "1700000000123" becomes "1700000000".
  if (t.size() > width && ten_digits) t.resize(width);
  // Short text is padded with trailing zeros; in 13-digit mode longer text is kept whole.
  if (t.size() < width) t.append(width - t.size(), '0');
  return t;
}

std::optional<std::string> MtopSign(std::string_view token, std::string_view data,
                                    std::string_view t, std::string_view app_key) {
  std::string text;
  text.reserve(token.size() + t.size() + app_key.size() + data.size() + 3);
  text.append(token).append("&").append(t).append("&").append(app_key).append("&").append(data);

  // The context is freed on every return path, the failing ones included.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const EVP_MD* md5 = EVP_md5();
  // A missing MD5 or any failing digest step gives nothing rather than a partial digest.
  if (!ctx || md5 == nullptr || EVP_DigestInit_ex(ctx.get(), md5, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(std::size_t{2} * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so byte 0xA5 becomes "a5".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace qinghe
