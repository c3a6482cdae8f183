/*
 * Sorts one input line into empty, a shop name, or a marketplace link, pulling digit-only ids out
 * of links. Parsing is done by hand. The scheme is matched without regard to case, the host is
 * lowered and stripped of user-info and port, and the fragment is dropped before the path and
 * query are split. Item page, seller-id query field and shop host are tried in that order, and the
 * first match wins.
 */
#include "market/shop_input.h"

#include <algorithm>
#include <cctype>

#include "base/text_helpers.h"

namespace qinghe {
namespace {

constexpr std::string_view kNotMarketLink = "不是淘宝或天猫的链接";
constexpr std::string_view kNoShopInLink = "链接中没有店铺或宝贝编号";

// Empty text is not all digits, so a missing query field never counts as an id.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The match must start at a label boundary: "shop1.taobao.com" matches, "faketaobao.com" does not,
// because the preceding character must be '.'.
bool EndsWithDomain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool IsMarketHost(std::string_view host) {
  return EndsWithDomain(host, "taobao.com") || EndsWithDomain(host, "tmall.com");
}

// The value of query field `name` (exact name, first occurrence), or empty.
std::string QueryField(std::string_view query, std::string_view name) {
  // Names are compared exactly, with no percent-decoding, and a pair without '=' is skipped. E.g.
  // "a=1&id=42&id=7" for "id" gives "42".
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      return std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// The digits of a shop host "shopNNN.taobao.com" (also "shopNNN.m.taobao.com"), or empty.
std::string ShopIdOfHost(std::string_view host) {
  // "shop123.m.taobao.com" leaves "123.m.taobao.com", whose first label "123" is the id;
  // "shop.taobao.com" yields empty.
  if (!host.starts_with("shop") || !EndsWithDomain(host, "taobao.com")) return {};
  const std::string_view rest = host.substr(4);
  const std::string_view digits = rest.substr(0, rest.find('.'));
  return AllDigits(digits) ? std::string(digits) : std::string();
}

ShopInput BadLink(ShopInput input, std::string_view reason) {
  input.kind = ShopInputKind::kBadLink;
  input.reason = std::string(reason);
  return input;
}

}  // namespace

ShopInput ParseShopInput(std::string_view line) {
  ShopInput input;
  input.text = TrimText(line);
  if (input.text.empty()) return input;

  // `rest` views the original text, and `lower` is used only for the scheme test. Per-character
  // tolower keeps the length, so the prefix sizes agree.
  std::string_view rest = input.text;
  const std::string lower = Lower(rest);
  bool with_scheme = false;
  for (const std::string_view scheme : {"https://", "http://", "//"}) {
    if (lower.starts_with(scheme)) {
      rest.remove_prefix(scheme.size());
      with_scheme = true;
      break;
    }
  }
  const size_t host_end = rest.find_first_of("/?#");
  std::string host = Lower(rest.substr(0, host_end));
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (const size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
  // Without a scheme, only a marketplace host makes a link, so "taobao.com/x" is a link but "Foo
  // Shop" is a name.
  if (!with_scheme && !IsMarketHost(host)) {
    input.kind = ShopInputKind::kName;
    return input;
  }
  // With a scheme, a foreign host is a bad link rather than a name.
  if (!IsMarketHost(host)) return BadLink(std::move(input), kNotMarketLink);

  std::string_view after_host =
      host_end == std::string_view::npos ? std::string_view() : rest.substr(host_end);
  after_host = after_host.substr(0, after_host.find('#'));
  const size_t question = after_host.find('?');
  const std::string_view path = after_host.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : after_host.substr(question + 1);

  // The path keeps its case, so "/Item.htm" does not match.
  if ((host == "item.taobao.com" || host == "detail.tmall.com") && path == "/item.htm") {
    std::string id = QueryField(query, "id");
    if (AllDigits(id)) {
      input.kind = ShopInputKind::kItemLink;
      input.item_id = std::move(id);
      return input;
    }
  }
  // user_number_id is tried before user_id.
  for (const std::string_view field : {"user_number_id", "user_id"}) {
    std::string id = QueryField(query, field);
    if (AllDigits(id)) {
      input.kind = ShopInputKind::kSellerLink;
      input.seller_id = std::move(id);
      return input;
    }
  }
  if (std::string id = ShopIdOfHost(host); !id.empty()) {
    input.kind = ShopInputKind::kShopLink;
    input.shop_id = std::move(id);
    return input;
  }
  // A marketplace host with no recognisable id falls through to a bad link.
  return BadLink(std::move(input), kNoShopInLink);
}

}  // namespace qinghe
