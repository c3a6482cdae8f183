#include "market/mtop_sign.h"

#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace qinghe {

std::string CurrentTimestamp(bool ten_digits) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::string t =
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  const std::size_t width = ten_digits ? 10 : 13;
  if (t.size() > width && ten_digits) t.resize(width);
  if (t.size() < width) t.append(width - t.size(), '0');
  return t;
}

std::string MtopSign(std::string_view token, std::string_view data, std::string_view t) {
  std::string text;
  text.reserve(token.size() + t.size() + kMtopAppKey.size() + data.size() + 3);
  text.append(token).append("&").append(t).append("&").append(kMtopAppKey).append("&").append(data);

  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    // MD5 is part of every OpenSSL build we link; failing here means a broken installation.
    throw std::runtime_error("OpenSSL MD5 digest unavailable");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(std::size_t{2} * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace qinghe
