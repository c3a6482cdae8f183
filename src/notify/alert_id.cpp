#include "notify/alert_id.h"

#include <openssl/evp.h>

#include <array>

namespace qinghe {

std::string AlertIdBase(BatchKind kind, std::string_view channel, std::string_view first_item,
                        std::string_view last_item, std::string_view day) {
  const char kind_letter = kind == BatchKind::kDigest ? 'd' : kind == BatchKind::kTest ? 't' : 'r';
  // NUL between the fields: no two different field lists give the same text.
  std::string text(1, kind_letter);
  for (const std::string_view field : {channel, first_item, last_item, day}) {
    text.push_back('\0');
    text.append(field);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  constexpr char kHex[] = "0123456789abcdef";
  std::string id = "qh-";
  id.push_back(kind_letter);
  id.push_back('-');
  // 80 bits: no two alerts of one store meet by chance.
  for (unsigned int i = 0; i < 10 && i < length; ++i) {
    id.push_back(kHex[digest[i] >> 4]);
    id.push_back(kHex[digest[i] & 0x0F]);
  }
  return id;
}

std::string AlertId(std::string_view base, std::size_t part) {
  return std::string(base) + "-" + std::to_string(part);
}

}  // namespace qinghe
